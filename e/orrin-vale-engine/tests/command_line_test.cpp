/*
 * Checks three small pieces behind the command line: the strict decimal reader, the dispatcher's
 * refusal of argument lists it does not handle, and the hex form of a digest. The first two run
 * over tables of inputs, and the digest is held against one known value.
 */
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/service/cli/dispatch.hpp"
#include "orrin/service/timed_input/digest.hpp"

namespace orrin::service {
namespace {

TEST(ReadU32Decimal, AcceptsDigitsWithOneOptionalPlusUpToTheLimit) {
    using K = NumberError::Kind;
    struct Case {
        std::string_view text;
        std::uint32_t value;
        bool ok;
        // Compared only in rows that must fail; accepted rows carry Empty as a filler.
        K kind;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"48000", 48000, true, K::Empty},
        {"+48000", 48000, true, K::Empty},
        {"0", 0, true, K::Empty},
        {"0004294967295", 4294967295u, true, K::Empty},
        {"", 0, false, K::Empty},
        {"+", 0, false, K::InvalidDigit},
        {"++1", 0, false, K::InvalidDigit},
        {"-0", 0, false, K::InvalidDigit},
        {" 1", 0, false, K::InvalidDigit},
        {"1 ", 0, false, K::InvalidDigit},
        {"48k", 0, false, K::InvalidDigit},
        {"99999999999x", 0, false, K::InvalidDigit},
        {"4294967296", 0, false, K::TooLarge},
        {"184467440737095516160", 0, false, K::TooLarge},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Leading zeros do not count towards the limit, and a bad character wins over size:
        // 99999999999x is already too large before its x, yet reports InvalidDigit.
        const auto r = read_u32_decimal(c.text);
        // Stops the test on a mismatch, since the lines below read a value or an error that would
        // not be there.
        ASSERT_EQ(r.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(*r, c.value) << c.text;
        } else {
            EXPECT_EQ(r.error().kind(), c.kind) << c.text;
        }
    }
}

TEST(DispatchCommandLine, DeclinesListsThatAreNotItsForms) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"help"}, {"--help", "--help"}, {"--acceptance-replay", "x"}, {"--acceptance-midi-timed-create"}}) {
        // A fresh file for each list, so the position read afterwards counts only what this one
        // call wrote.
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(dispatch_command_line(args, out).kind, DispatchOutcome::Kind::Declined);
        EXPECT_EQ(std::ftell(out), 0) << "only --help writes";
        std::fclose(out);
    }
}

TEST(Sha256Hex, IsLowerCaseHex) {
    EXPECT_EQ(sha256_hex(std::string_view("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace orrin::service
