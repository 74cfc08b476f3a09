// What the language cannot hand the zefbin writer: symbol! and context!
// cells, which the runtime keeps inside blocks of its own. A writer that
// skipped them while counting them would write a block whose length
// disagrees with its records; they are refused with access/no-codec.
#include <gtest/gtest.h>

#include "runtime/block.h"
#include "runtime/codecs/zefbin.h"
#include "runtime/context.h"
#include "runtime/error_state.h"
#include "runtime/eval/stack.h"
#include "runtime/symbol.h"
#include "runtime/unwind.h"
#include "tests/unit/eval_fixture.h"

using namespace zef;
using namespace zef::test_support;

namespace {

class zefbin_test : public eval_test {
protected:
    // Encoding a block of 1 and the cell raises access/no-codec, in both
    // forms.
    void expect_refused(const cell& inner) {
        for (bool compact : {true, false}) {
            cell* b = block::push_only_star(2);
            cell one{TYPE_INTEGER, 0, 1, 0};
            block::append_copy(b, &one);
            block::append_copy(b, &inner);
            bool refused = false;
            try {
                zefbin::encode(b, compact);
            } catch (const unwind& u) {
                refused = u.code == THROW_ERROR && last_error.id == err::access_no_codec;
            }
            EXPECT_TRUE(refused) << "compact: " << compact;
            reset_stacks();
        }
    }
};

}  // namespace

TEST_F(zefbin_test, symbol_and_context_cells_are_refused_not_skipped) {
    expect_refused(*symbol::at(symbol::make("anything")));
    expect_refused(*_context::context_cell(_context::ctx.global));
}
