// The boot code defines each native from its row in natives.def: the same
// word under the same number, with the same argument block. The rows are
// the one source of the tables, the names and the index constants, so a
// row and boot/natives.zef that part ways would give a word the body of
// another native or an argument block its entry does not read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "boot/names.h"
#include "boot/sources.h"
#include "runtime/eval/natives.h"
#include "tests/unit/eval_driver.h"
#include "tests/unit/eval_fixture.h"
#include "tests/unit/mold_helpers.h"

using namespace zef;
using namespace zef::test_support;

namespace {

using boot_lists_test = eval_test;

// The molded argument block of each `word: #kind [...]` definition in
// boot/natives.zef, by kind and word; a word defined twice shows both.
std::map<std::string, std::map<std::string, std::string>> boot_definitions() {
    std::string_view text;
    for (uint32_t i = 0; i < boot::SOURCE_COUNT; i++)
        if (std::string_view(boot::SOURCES[i].name) == "boot/natives.zef") text = boot::SOURCES[i].text;
    EXPECT_FALSE(text.empty());
    cell code = load_source(std::string(text).c_str());
    std::map<std::string, std::map<std::string, std::string>> found;
    for (int32_t i = 0; i + 2 < block::zs_length(&code); i++) {
        const cell* c = block::zs_abs_at(&code, uint32_t(i));
        if (type_of(c) != TYPE_SET_WORD || type_of(c + 1) != TYPE_ISSUE) continue;
        std::string& spec = found[symbol::c_text(c[1].data2)][symbol::c_text(c->data2)];
        spec += (spec.empty() ? "" : " and ") + molded(c[2]);
    }
    return found;
}

std::string molded_spec(const char* text) {
    cell outer = load_source(text);
    return molded(*block::zs_abs_at(&outer, 0));
}

TEST_F(boot_lists_test, boot_code_defines_each_native_as_its_row) {
    std::map<std::string, std::string> defined = boot_definitions()["native"];
    for (uint32_t index = 1; index <= natives::NATIVE_COUNT; index++) {
        const natives::definition& row = natives::DEFINITIONS[index - 1];
        EXPECT_EQ(boot::native_number(row.word), index) << row.word;
        EXPECT_EQ(defined[row.word], molded_spec(row.spec)) << "native " << index << " " << row.word;
        defined.erase(row.word);
    }
    for (const auto& [word, spec] : defined) ADD_FAILURE() << "no row in natives.def for " << word;
}

}  // namespace
