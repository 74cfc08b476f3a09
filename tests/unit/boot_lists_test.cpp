// The boot code defines each native and action from its row in natives.def
// or actions.def: the same word under the same number, with the same
// argument block. The rows are the one source of the tables, the names and
// the numbers, so a row and boot/natives.zef that part ways would give a
// word the body of another native or an argument block its entry does not
// read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "boot/names.h"
#include "boot/sources.h"
#include "runtime/base/actions.h"
#include "runtime/eval/natives.h"
#include "tests/unit/eval_driver.h"
#include "tests/unit/eval_fixture.h"
#include "tests/unit/mold_helpers.h"

using namespace zef;
using namespace zef::test_support;

namespace {

using boot_lists_test = eval_test;

// The molded argument block of each `word: #kind [...]` definition in
// boot/natives.zef, by kind and word, without its doc strings: a row
// and a definition agree on the words and type blocks that the entry
// reads, and the doc strings are the boot code's to give. A word defined twice shows both.
// The molded block with each string and one space beside it taken out; a
// doc string molds in quotes or, when it is long, in braces, and holds
// neither quotes nor braces itself.
std::string without_doc_strings(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        char open = text[i];
        if (open != '"' && open != '{') {
            out += open;
            continue;
        }
        size_t end = text.find(open == '"' ? '"' : '}', i + 1);
        i = end == std::string::npos ? text.size() : end;
        if (!out.empty() && out.back() == ' ')
            out.pop_back();
        else if (i + 1 < text.size() && text[i + 1] == ' ')
            i++;
    }
    return out;
}

std::map<std::string, std::map<std::string, std::string>> boot_definitions() {
    std::string_view text;
    for (uint32_t i = 0; i < boot::SOURCE_COUNT; i++)
        if (std::string_view(boot::SOURCES[i].name) == "boot/natives.zef")
            text = boot::SOURCES[i].text;
    EXPECT_FALSE(text.empty());
    cell code = load_source(std::string(text).c_str());
    std::map<std::string, std::map<std::string, std::string>> found;
    for (int32_t i = 0; i + 2 < block::zs_length(&code); i++) {
        const cell* c = block::zs_abs_at(&code, uint32_t(i));
        if (type_of(c) != TYPE_SET_WORD || type_of(c + 1) != TYPE_ISSUE) continue;
        std::string& spec = found[symbol::c_text(word_symbol(c + 1))][symbol::c_text(word_symbol(c))];
        spec += (spec.empty() ? "" : " and ") + without_doc_strings(molded(c[2]));
    }
    return found;
}

std::string molded_spec(const char* text) {
    return text ? without_doc_strings(molded(spec_block(text))) : "";
}

// Each row's word has the row's number and, when the row has a spec, the
// definition of that word has it as its argument block; every word the
// boot code defines has a row. An action without a word in the boot code
// (eval-path, set-path, compare) has no spec in its row.
template <typename Row, size_t N>
void check_rows(const std::string& kind, const Row (&rows)[N],
                uint32_t (*number_of)(std::string_view)) {
    std::map<std::string, std::string> defined = boot_definitions()[kind];
    for (uint32_t number = 1; number <= N; number++) {
        const Row& row = rows[number - 1];
        EXPECT_EQ(number_of(row.word), number) << kind << " " << row.word;
        EXPECT_EQ(defined[row.word], molded_spec(row.spec))
            << kind << " " << number << " " << row.word;
        defined.erase(row.word);
    }
    for (const auto& [word, spec] : defined)
        ADD_FAILURE() << "no row for the " << kind << " " << word;
}

TEST_F(boot_lists_test, boot_code_defines_each_native_and_action_as_its_row) {
    check_rows("native", natives::DEFINITIONS, boot::native_number);
    check_rows("action", ACTION_DEFINITIONS, boot::action_number);
}

}  // namespace
