// The state that start-up leaves, where a script cannot read it: the
// whole boot sequence runs once in this process, then each case reads the
// runtime's own records. What scripts see of that state is a language case
// (tests/lang/boot).
#include <gtest/gtest.h>

#include "boot/entry.h"
#include "runtime/base/init.h"
#include "runtime/core/block.h"
#include "runtime/eval/support.h"
#include "tests/boot/boot_support.h"

namespace zef {
namespace {

class boot_environment : public ::testing::Environment {
public:
    void SetUp() override { boot::start_runtime(); }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new boot_environment);

uint32_t members(const char* typeset) {
    const cell* ts = test_support::global_value(typeset);
    uint32_t n = 0;
    for (uint32_t t = 0; t < 96; t++) n += typeset_has(ts, t) ? 1 : 0;
    return n;
}

// The sizes of the named typesets as their definitions give them;
// series! names the typeset of the language, not the datatype that the
// series types share.
TEST(boot, named_typesets) {
    EXPECT_EQ(members("any-type!"), 50u);
    EXPECT_EQ(members("default!"), 49u);
    EXPECT_EQ(members("immediate!"), 22u);
    EXPECT_EQ(members("series!"), 16u);
    EXPECT_FALSE(typeset_has(test_support::global_value("series!"), TYPE_SERIES));
}

// What start-up keeps in the root block fits the room it was made with, so
// the block never moves under the cells that hold on to it.
TEST(boot, the_root_block_keeps_its_room) {
    EXPECT_LT(block::zs_length(&root_cell), int32_t(runtime::ROOT_CELLS));
}

}  // namespace
}  // namespace zef
