/*
 * Exercises Result and Status: errors made with fail, passed up by the two macros, and turned from
 * a plain enum into a class with a payload on the way. The helpers are chained so that one call of
 * twice goes through both shapes. The last test reads the text that a failed check prints as the
 * process dies.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "orrin/base/assert.hpp"
#include "orrin/base/error.hpp"

namespace orrin {
namespace {

enum class PlainError : std::uint8_t { Empty, Full };

std::string message(PlainError error) { return error == PlainError::Empty ? "it is empty" : "it is full"; }

class PayloadError {
public:
    enum class Kind : std::uint8_t { Plain, Count };
    // Implicit, so that the plain errors forwarded in twice can become a PayloadError with no cast
    // there.
    PayloadError(PlainError plain) : kind_(Kind::Plain), plain_(plain) {}  // NOLINT: converts on purpose
    static PayloadError count(int n) {
        // The plain value is a filler: message() reads plain_ only while kind_ is Plain.
        PayloadError e(PlainError::Empty);
        e.kind_ = Kind::Count;
        e.count_ = n;
        return e;
    }
    Kind kind() const noexcept { return kind_; }
    int count() const noexcept { return count_; }
    std::string message() const {
        return kind_ == Kind::Plain ? orrin::error_message(plain_) : "count " + std::to_string(count_);
    }

private:
    Kind kind_;
    PlainError plain_;
    int count_ = 0;
};

Result<std::unique_ptr<int>, PlainError> make(int value) {
    if (value < 0) return fail(PlainError::Empty);
    return std::make_unique<int>(value);
}

Status<PlainError> ensure(bool ok) {
    if (!ok) return fail(PlainError::Full);
    return {};
}

// Forwards both shapes, converting the plain error into the payload one.
Result<int, PayloadError> twice(int value, bool ok) {
    ORRIN_TRY(ensure(ok));
    ORRIN_ASSIGN_OR_RETURN(auto owned, make(value));
    ORRIN_ASSIGN_OR_RETURN(const auto& again, make(*owned));
    const Result<std::unique_ptr<int>, PlainError> kept = make(1);
    // kept is const and a unique_ptr cannot be copied, so this compiles only if the value is
    // borrowed in place.
    ORRIN_ASSIGN_OR_RETURN(const auto& borrowed, kept);
    int sum = 0;
    ORRIN_ASSIGN_OR_RETURN(sum, Result<int, PayloadError>(*owned + *again - *borrowed));
    // For 60 the sum is 60 + 60 - 1 = 119 and goes out as a count; for 5 it is 9, and the result
    // is 10.
    if (sum > 100) return fail(PayloadError::count(sum));
    return sum + 1;
}

TEST(Error, ForwardsAndConvertsErrors) {
    EXPECT_EQ(twice(5, true), 10);
    struct Case {
        int value;
        bool ok;
        std::string text;
    };
    for (const Case& c : {Case{-1, true, "it is empty"}, Case{5, false, "it is full"}, Case{60, true, "count 119"}}) {
        const auto r = twice(c.value, c.ok);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(error_message(r.error()), c.text);
    }
    EXPECT_EQ(twice(-1, true).error().kind(), PayloadError::Kind::Plain);
}

TEST(Error, StopReportsTheCallersFileAndLine) {
    // Names the line of the check below, so the two lines must stay next to each other.
    const int line = __LINE__ + 1;
    EXPECT_DEATH(check(false, "broken invariant"), "error_test.cpp:" + std::to_string(line) + ": broken invariant");
    EXPECT_DEATH(stop("stopped here"), "error_test.cpp:[0-9]+: stopped here\n");
}

}  // namespace
}  // namespace orrin
