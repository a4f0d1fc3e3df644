/*
 * Opens libraries by file name and looks up functions in them, checking that each error names what
 * was missing.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "orrin/base/shared_library.hpp"

namespace orrin {
namespace {

TEST(SharedLibrary, OpensByFileNameAndNamesWhatIsMissing) {
    const auto missing = SharedLibrary::open("liborrin-no-such-library.so.1");
    ASSERT_FALSE(missing);
    // Only the start is compared; the reason after the colon is left open.
    EXPECT_TRUE(missing.error().starts_with("cannot open liborrin-no-such-library.so.1: ")) << missing.error();

    const auto libc = SharedLibrary::open("libc.so.6");
    ASSERT_TRUE(libc) << libc.error();
    // The symbol's name carries no type, so the caller must state the right one.
    const auto length = libc->function<decltype(&std::strlen)>("strlen");
    ASSERT_TRUE(length) << length.error();
    EXPECT_EQ((*length)("four"), 4u);
    const auto absent = libc->function<void (*)()>("orrin_no_such_function");
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error(), "libc.so.6 lacks orrin_no_such_function");
}

}  // namespace
}  // namespace orrin
