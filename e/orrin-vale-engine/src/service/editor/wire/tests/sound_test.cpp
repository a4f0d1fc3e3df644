/*
 * Pins how the wire version is worked out from JSON text alone, without building a patch or
 * compiling it. Precision settings in the patch decide its version, and a host state adds a
 * minimum from its own version number. Text that does not fit the expected shape gives an error
 * instead of a default version.
 */
#include "orrin/service/editor/wire/codec/sound.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orrin::service::editor {
namespace {

TEST(SoundWireVersions, FirstMatchingPrecisionRuleDecides) {
    // The newest setting wins wherever it sits in the text: filter (3) with function (4) gives 4,
    // and mapping (5) with oscillator (7) gives 7. Absent settings, and the "original" values
    // shown here, leave the version at 1. Unrelated keys such as x are skipped, and the last row
    // shows that an array is accepted in place of an object.
    const struct {
        std::string_view patch;
        std::uint8_t version;
    } cases[] = {
        {R"({"name":"Pad","nodes":[{"id":1,"kind":{"type":"oscillator"}}],"cables":[]})", 1},
        {R"({})", 1},
        {R"({"target_precision":"binary64"})", 2},
        {R"({"nodes":[{"filter_numerics":"binary64"}],"target_precision":"binary64"})", 3},
        {R"({"nodes":[{"filter_numerics":"binary64"},{"function_numerics":"binary64"}]})", 4},
        {R"({"mapping_precision":"binary64","nodes":[{"function_numerics":"binary64"}]})", 5},
        {R"({"mapping_precision":"binary64","nodes":[{"oscillator_precision":"binary64"}]})", 7},
        {R"({"nodes":[{"x":[1,{"y":2}],"fm_numerics":"binary64"}],"mapping_precision":"binary64"})", 8},
        {R"({"nodes":[{"fm_numerics":"original","oscillator_precision":"original"}]})", 1},
        {R"(["legacy_f32","binary64",[["original","binary64"]]])", 5},
    };
    for (const auto& c : cases) {
        const auto version = patch_required_version(c.patch);
        ASSERT_TRUE(version) << c.patch;
        EXPECT_EQ(*version, c.version) << c.patch;
    }
    // The patch alone accounts for the 8; a binary64 key in the effects text does not change it.
    const SoundWire sound{R"({"nodes":[{"fm_numerics":"binary64"}]})", R"({"binary64":true})"};
    EXPECT_EQ(sound.required_version(), 8);
}

TEST(SoundWireVersions, UnreadablePatchesAreRefused) {
    // An unknown precision name, a repeated key, nodes that are not an array of objects, a bare
    // string and cut-off text are errors, so none of them falls back to version 1.
    for (const std::string_view patch : {
             R"({"target_precision":"binary32"})",
             R"({"nodes":[{"fm_numerics":"binary64","fm_numerics":"original"}]})",
             R"({"nodes":{}})",
             R"({"nodes":[1]})",
             R"("binary64")",
             R"({"nodes":[)",
             "",
         }) {
        const auto version = patch_required_version(patch);
        ASSERT_FALSE(version) << patch;
        EXPECT_EQ(version.error().message(), "invalid editor transport payload");
    }
}

TEST(SoundWireVersions, StateVersionAndItsPatchBothCount) {
    // The result is the larger of two needs. State version 9 asks for 2 and 10 or 11 for 5, while
    // 1 and 8 add nothing. So state 9 with a filter setting (3) gives 3, and state 11 with a
    // target setting (2) stays at 5.
    const struct {
        std::string_view state;
        std::uint8_t version;
    } cases[] = {
        {R"({"version":8,"patch":{"nodes":[]},"bindings":[]})", 1},
        {R"({"bindings":[],"version":9,"patch":{}})", 2},
        {R"({"version":10,"patch":{}})", 5},
        {R"({"version":11,"patch":{"target_precision":"binary64"}})", 5},
        {R"({"version":9,"patch":{"nodes":[{"filter_numerics":"binary64"}]}})", 3},
        {R"({"version":1,"patch":{"nodes":[{"fm_numerics":"binary64"}]}})", 8},
    };
    for (const auto& c : cases) {
        const auto version = state_required_version(c.state);
        ASSERT_TRUE(version) << c.state;
        EXPECT_EQ(*version, c.version) << c.state;
    }
    // Both version and patch must be present, and the version must be non-negative and appear
    // once, even if a repeat has the same value.
    for (const std::string_view state : {R"({"patch":{}})", R"({"version":10})", R"({"version":-1,"patch":{}})",
                                         R"({"version":10,"version":10,"patch":{}})"}) {
        EXPECT_FALSE(state_required_version(state)) << state;
    }
}

}  // namespace
}  // namespace orrin::service::editor
