/*
 * Checks that a sound survives the trip through the editor wire format and back. Each factory
 * patch is compiled and paired with a small effect graph, turned into wire text, sent through the
 * request codec, then rebuilt and compared by digest. The same patch also travels inside a host
 * state through the result codec. The remaining tests pin the patch size limit and which error a
 * damaged patch or effects text gives.
 */
#include <gtest/gtest.h>

#include <string>

#include "orrin/fx/graph/document_json.hpp"
#include "orrin/service/editor/wire/codec/request.hpp"
#include "orrin/service/editor/wire/codec/result.hpp"
#include "orrin/service/editor/wire/codec/sound.hpp"
#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth_host/state/state.hpp"

namespace orrin::service::editor {
namespace {

// The effect graph is one echo node with id 1, fed from input 0 at 1.0 and named as the output.
// EXPECT is used because gtest's ASSERT macros need a void function, so a failed check is reported
// but value() still runs.
sound_design::SoundDocument factory_sound(const synth::Patch& patch) {
    auto program = synth::compile::compile_patch(patch, nullptr, nullptr);
    EXPECT_TRUE(program) << patch.name;
    fx::EffectDocument effects;
    effects.nodes.push_back(fx::EffectNodeSpec(1, fx::EffectKind::echo(350.0f)).with_input(0, 1.0));
    effects.output = 1;
    auto sound = sound_design::document_digest(std::move(program).value(), std::move(effects));
    EXPECT_TRUE(sound) << patch.name;
    return std::move(sound).value();
}

// The two revisions differ in kind and in their last number, so swapping them inside a
// DocumentWire would not give an equal value.
const RevisionDto kSoundAuthoring{1, synth_host::RevisionKind::Authoring, 3, 9};
const RevisionDto kSoundSession{1, synth_host::RevisionKind::Session, 3, 7};

TEST(SoundWireConversions, FactorySoundsTravelAndComeBackEqual) {
    for (const auto& factory : synth::presets::factory_patches()) {
        SCOPED_TRACE(factory.identifier);
        const synth::Patch patch = factory.build();
        const auto sound = factory_sound(patch);
        const auto wire = SoundWire::from_sound(sound);
        // A failed ASSERT leaves the whole test, so later presets are not tried; the trace above
        // names the one that failed.
        ASSERT_TRUE(wire);
        // The patch keeps the patch writer's pretty layout inside the payload.
        EXPECT_EQ(wire->patch, synth::patch_to_json(patch).value());

        const RequestWire admit{RequestWire::Admit{kSoundAuthoring, *wire, *wire, {}, BindingsWire{}}};
        const auto request_bytes = write_request_payload(admit);
        ASSERT_TRUE(request_bytes);
        const auto request = read_request_payload(*request_bytes);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->request, admit);
        // The payload carries the version its sound needs, not a fixed one.
        EXPECT_EQ(request->version, wire->required_version().value());

        const auto& candidate = std::get<RequestWire::Admit>(request->request.value).candidate;
        const auto back = candidate.into_sound(std::nullopt);
        ASSERT_TRUE(back) << back.error().message();
        // Digests stand in for comparing the compiled program and effects piece by piece.
        EXPECT_EQ(back->digest(), sound.digest());

        // The host state holding the same patch, as a result's document.
        synth_host::State state;
        state.version = 10;
        state.patch = patch;
        const auto state_text = state.write_json();
        ASSERT_TRUE(state_text);
        const ResultWire admitted{ResultWire::Admitted{DocumentWire{*state_text, kSoundSession, kSoundAuthoring}}};
        const auto result_bytes = write_result_payload(admitted);
        ASSERT_TRUE(result_bytes);
        const auto result = read_result_payload(*result_bytes);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->result, admitted);
        // State version 10 needs at least wire version 5, and the patch can raise that: a patch
        // needing 1 gives 5, one needing 8 gives 8.
        EXPECT_EQ(result->version, std::max<std::uint8_t>(5, wire->required_version().value()));
    }
}

TEST(SoundWireConversions, PatchTextIsCappedAtItsLimit) {
    const synth::Patch patch = synth::presets::warm_poly();
    const std::string text = synth::patch_to_json(patch).value();
    // The limit is inclusive: a text of exactly the limit passes, and one byte less room refuses
    // it.
    EXPECT_EQ(sound_patch_text(patch, text.size()), text);
    const auto over = sound_patch_text(patch, text.size() - 1);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message(), "invalid editor transport payload");
}

TEST(SoundWireConversions, BrokenPatchKeepsTheDecodersErrorAndBrokenEffectsAreRefused) {
    const auto wire = SoundWire::from_sound(factory_sound(synth::presets::warm_poly()));
    ASSERT_TRUE(wire);

    SoundWire broken_patch = *wire;
    // This is well-formed JSON with a string where the nodes belong, so the failure comes from
    // decoding the patch, and its error stays reachable through the authoring error.
    broken_patch.patch = R"({"version":27,"nodes":"none"})";
    const auto patch_error = broken_patch.into_sound(std::nullopt);
    ASSERT_FALSE(patch_error);
    EXPECT_EQ(patch_error.error().kind(), EditorSessionError::Kind::Authoring);
    ASSERT_NE(patch_error.error().authoring_error(), nullptr);
    EXPECT_NE(patch_error.error().authoring_error()->patch_error(), nullptr);

    // Wrong type, unfinished JSON, and an output of 99 with no nodes all collapse into the same
    // general payload error, unlike a broken patch.
    for (const std::string_view effects : {R"({"nodes":"none"})", "[", R"({"nodes":[],"output":99})"}) {
        SoundWire broken_effects = *wire;
        broken_effects.effects = std::string(effects);
        const auto refused = broken_effects.into_sound(std::nullopt);
        ASSERT_FALSE(refused) << effects;
        EXPECT_EQ(refused.error().message(), "invalid editor transport payload") << effects;
    }
}

}  // namespace
}  // namespace orrin::service::editor
