// A symbol! compared with a string answers as the string of its name does,
// whether the symbol has its cached string yet or not, and allocates
// nothing on the way: comparisons run inside sorts and searches whose
// callers keep buffer addresses across them.
#include <gtest/gtest.h>

#include <string>

#include "runtime/base/actions.h"
#include "runtime/base/memory.h"
#include "runtime/core/names/symbol.h"
#include "runtime/datatypes/text/string.h"
#include "tests/unit/runtime_fixture.h"
#include "tests/unit/text_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

class symbol_text_compare_test : public ::testing::Test {
protected:
    void SetUp() override { ensure_runtime(); }
};

struct allocation_mark {
    uint8_t* series_free = memory::mem.current_series_frame->free;
    node node_free = memory::mem.current_node_frame->free_head;
    bool unchanged() const {
        return series_free == memory::mem.current_series_frame->free &&
               node_free == memory::mem.current_node_frame->free_head;
    }
};

TEST_F(symbol_text_compare_test, names_compare_as_their_strings_without_allocating) {
    in_child_process([] {
        // The first pass compares copies of the symbols' cells without their
        // cached strings, the second with them.
        const char* names[] = {"zq-plain", "ZQ-Plain", "zq-\xC3\xA9t\xC3\xA9", "zq-\xE6\x97\xA5\xF0\x9F\x98\x80",
                               "\xEF\xBB\xBFzq-mark"};
        const char* texts[] = {"zq-plain", "ZQ-PLAIN", "zq-pla", "zq-\xC3\x89T\xC3\x89", "zq-\xE6\x97\xA5",
                               "zq-mark", ""};
        const int ops[] = {COMP_EQUAL, COMP_STRICT_EQUAL, COMP_LESSER, COMP_SORT, COMP_CASE_SORT, COMP_FIND_KEY};
        for (int pass = 0; pass < 2; pass++) {
            for (const char* name : names) {
                uint32_t id = symbol::make_from_utf8(reinterpret_cast<const uint8_t*>(name),
                                                     uint32_t(std::char_traits<char>::length(name)));
                for (const char* text : texts) {
                    cell s = make_string(text);
                    for (int op : ops) {
                        for (bool match : {false, true}) {
                            cell cached{TYPE_STRING, 0, symbol::string_cache(symbol::at(id)), 0};
                            cell named = *symbol::at(id);
                            if (pass == 0) set_symbol_string(&named, 0);  // as a symbol before its cache
                            int expected_ab = string::compare_text(&cached, &s, op, match);
                            int expected_ba = string::compare_text(&s, &cached, op, match);
                            allocation_mark before;
                            EXPECT_EQ(string::compare_text(&named, &s, op, match), expected_ab)
                                << name << " / " << text << " op " << op << " match " << match;
                            EXPECT_EQ(string::compare_text(&s, &named, op, match), expected_ba)
                                << text << " / " << name << " op " << op << " match " << match;
                            EXPECT_TRUE(before.unchanged()) << name << " / " << text;
                        }
                    }
                }
            }
        }
    });
}

}  // namespace
