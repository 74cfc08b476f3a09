// Start-up from the boot image: the executable carries the library as
// zefbin, so the whole boot sequence that the environment ran lexed
// nothing.
#include <gtest/gtest.h>

#include "boot/image.h"
#include "runtime/lexer/lexer.h"

namespace zef {
namespace {

TEST(boot_image, start_up_lexes_no_source) {
    ASSERT_NE(boot::embedded_image().data, nullptr);
    EXPECT_EQ(lexer::scan_count(), 0u);
}

}  // namespace
}  // namespace zef
