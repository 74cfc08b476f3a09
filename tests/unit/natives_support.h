// Calling natives from C++ as the interpreter does: arguments in a native
// frame, one integer per refinement, the result read from cell 0.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/base/print_hooks.h"
#include "runtime/base/series.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/integer.h"
#include "runtime/eval/natives.h"
#include "tests/unit/eval_fixture.h"
#include "tests/unit/text_support.h"

namespace zef::test_support {

// Runs the native over the arguments and answers its result; refinement
// integers left out are -1.
inline cell call_native(natives::entry_fn fn, std::initializer_list<cell> args,
                        std::vector<int32_t> refs = {}, bool check = false) {
    static const cell name{TYPE_WORD, 0, 1, 0};
    refs.resize(12, -1);
    stack::mark_native(&name);
    for (const cell& a : args) stack::push(&a);
    fn(check, refs.data());
    cell result = *stack::arguments();
    stack::pop_frame();
    return result;
}

// A refinement given with its argument.
struct refined {
    int refinement;
    const cell* value;
};

// Runs the native over one argument; the refinements in `given` take no
// argument, those in `with` push theirs in the order listed.
inline cell call_refined(natives::entry_fn fn, const cell& first, std::initializer_list<int> given,
                         const std::vector<refined>& with = {}, bool check = false) {
    static const cell name{TYPE_WORD, 0, 1, 0};
    std::vector<int32_t> refs(12, -1);
    for (int r : given) refs[size_t(r)] = 0;
    stack::mark_native(&name);
    stack::push(&first);
    int32_t at = 1;
    for (const refined& r : with) {
        refs[size_t(r.refinement)] = at++;
        stack::push(r.value);
    }
    fn(check, refs.data());
    cell result = *stack::arguments();
    stack::pop_frame();
    return result;
}

inline cell double_cell(uint32_t type, double d) {
    cell c{type, 0, 0, 0};
    cell_ops::set_double(&c, d);
    return c;
}

// Collects what print and prin hand to the value printers instead of
// writing it out, for the capture's lifetime.
class print_capture {
public:
    print_capture() : saved(print_hooks::hooks.printers[0]) {
        text().clear();
        print_hooks::hooks.printers[0] = &collect;
    }
    ~print_capture() { print_hooks::hooks.printers[0] = saved; }
    static std::string& text() {
        static std::string t;
        return t;
    }

private:
    static void collect(const cell* s, bool line_end) {
        text() += utf8_of(*s);
        if (line_end) text() += '\n';
    }
    print_hooks::printer_fn saved;
};

}  // namespace zef::test_support
