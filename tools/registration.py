#!/usr/bin/env python3
"""Prints the registration call of a datatype with its 62 action rows.

  tools/registration.py TYPE_INTEGER TYPE_INTEGER_PARENT integer! make=make add=add to=INHERIT

Actions not named are unsupported (nullptr); name=INHERIT takes the
parent's entry. The rows come out in action order with the action's name in
a comment, ready to paste at the end of the datatype's file.
"""
import sys

ACTIONS = ("make random reflect to form mold eval-path set-path compare absolute add divide "
           "multiply negate power remainder round subtract even? odd? and~ complement or~ xor~ "
           "append at back change clear copy find head head? index? insert length? move next "
           "pick poke put remove reverse select sort skip swap tail tail? take trim create close "
           "delete modify open open? query read rename update write").split()
assert len(ACTIONS) == 62


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    type_id, parent, name = argv[1:4]
    impl = dict(arg.split("=", 1) for arg in argv[4:])
    unknown = set(impl) - set(ACTIONS)
    if unknown:
        sys.exit("unknown actions: " + " ".join(sorted(unknown)))
    print(f'    datatype::register_type({type_id}, {parent}, "{name}", {{')
    for action in ACTIONS:
        entry = impl.get(action, "nullptr") + ","
        print(f"        {entry:<16}// {action}")
    print("    });")


if __name__ == "__main__":
    main(sys.argv)
