#include <gtest/gtest.h>

#include <string>

#include "orrin/base/function_ref.hpp"

namespace orrin {
namespace {

int apply(FunctionRef<int(int)> f, int x) { return f(x); }

TEST(FunctionRef, CallsTheReferencedCallableInPlace) {
    int calls = 0;
    auto add = [&calls](int x) { return x + ++calls; };
    EXPECT_EQ(apply(add, 10), 11);
    EXPECT_EQ(apply(add, 10), 12);
    EXPECT_EQ(calls, 2);  // the lambda itself was called, not a copy

    // A plain function, and a conversion of the result type.
    EXPECT_EQ(apply(
                  +[](int x) { return x * 2; }, 4),
              8);
    const auto text = [](const char* s) { return s; };
    const FunctionRef<std::string(const char*)> make = text;
    EXPECT_EQ(make("text"), "text");
}

}  // namespace
}  // namespace orrin
