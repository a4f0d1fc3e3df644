/*
 * Feeds altered patches to the two validation entry points and compares the exact refusal text.
 * The table cases start from a fresh valid patch, and those with two faults pin the order of the
 * checks, since only the first failure is reported. On success validate_precision yields a tuning
 * table, while validate_schema_gates yields a patch whose schema version may have been raised. A
 * new check placed between existing ones can therefore change the expected message of a case that
 * seems unrelated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "node_fixture.hpp"
#include "orrin/synth/modular/compile/validate.hpp"

namespace orrin::synth::compile {
namespace {

using C = NodeKindCode;

using fixture::node;

// The smallest accepted patch: an oscillator with id 1, an Output with id 2 and no cables. The
// cases rely on this layout when they edit nodes[0] or add a second node with id 1 or 2. Version
// 46 is the newest accepted, as 47 is refused.
Patch valid_patch(std::uint32_t version = 46) {
    Patch p;
    p.schema_version = version;
    p.name = "valid";
    p.nodes.push_back(node(1, NodeKind::oscillator(OscillatorWaveform{})));
    p.nodes.push_back(node(2, NodeKind(C::Output)));
    p.output = NodeId{2};
    return p;
}

// Folds success and refusal into one string, so that "ok" can stand in the same column as the
// messages.
std::string validate_outcome(const Patch& p) {
    auto r = validate_precision(p);
    return r ? std::string("ok") : r.error().message();
}

struct Case {
    const char* name;
    std::function<void(Patch&)> mutate;
    std::string expected;
};

TEST(ValidatePrecision, FirstFailingCheckInStageOrder) {
    // Adds the prefix that most refusals share. The tuning case is written out in full because its
    // message begins differently.
    const auto invalid = [](std::string_view s) { return "invalid modular patch: " + std::string(s); };
    const std::vector<Case> cases = {
        {"newest schema", [](Patch&) {}, "ok"},
        {"schema 47", [](Patch& p) { p.schema_version = 47; }, invalid("unsupported schema 47")},
        {"no nodes", [](Patch& p) { p.nodes.clear(); }, invalid("expected 1..=128 nodes and at most 512 cables")},
        {"129 nodes",
         [](Patch& p) {
             // Ids 3 to 129 add 127 nodes to the two already there, which makes 129, one over the
             // limit.
             for (std::uint32_t i = 3; i <= 129; ++i) p.nodes.push_back(node(i, NodeKind(C::Mixer)));
         },
         invalid("expected 1..=128 nodes and at most 512 cables")},
        {"513 cables", [](Patch& p) { p.cables.resize(513); },
         invalid("expected 1..=128 nodes and at most 512 cables")},
        {"long name", [](Patch& p) { p.name.assign(129, 'n'); }, invalid("name exceeds 128 bytes")},
        {"nine macros",
         [](Patch& p) {
             // Nine distinct ids, one macro over the limit, so the count is what gets refused.
             for (std::uint32_t i = 0; i < 9; ++i)
                 p.macros.push_back(
                     MacroSpec{.id = i, .name = "", .value = MappingValue::binary32(0.0f), .routes = {}});
         },
         invalid("at most 8 macros")},
        {"moment source at 32",
         [](Patch& p) {
             // Schema 32 already admits reconstructed sources, but the moment law came later. The
             // wording differs from the one that validate_schema_gates gives for the same law.
             p.schema_version = 32;
             p.nodes.push_back(node(3, NodeKind::wavetable(0)));
             p.nodes.back().phase_source_law = PhaseSourceLaw::Moment20;
         },
         invalid("patch schema predates its phase-source reconstruction law")},
        {"reconstructed source at 31",
         [](Patch& p) {
             // One version below the first schema that admits reconstruction.
             p.schema_version = 31;
             p.nodes[0].phase_source_law = PhaseSourceLaw::Reconstructed20;
         },
         invalid("schema before 32 cannot contain phase-source reconstruction semantics")},
        {"wide macro ids at 28",
         [](Patch& p) {
             p.schema_version = 28;
             // Two macros are well within the limit of 8, so it is the id 9 that schema 28 cannot
             // hold.
             p.macros = {MacroSpec{.id = 0, .name = "", .value = MappingValue::binary32(0.0f), .routes = {}},
                         MacroSpec{.id = 9, .name = "", .value = MappingValue::binary32(0.0f), .routes = {}}};
         },
         invalid("schema before 29 cannot contain wide macro identities")},
        {"memory and source filter at 30",
         [](Patch& p) {
             // Both features are too new for schema 30: the filter needs 31 and the memory needs
             // 34. The message names the filter, so that gate is checked first.
             p.schema_version = 30;
             p.control_memory = ControlMemory{};
             p.nodes[0].sync_filter = SyncFilter::Cubic;
         },
         invalid("schema before 31 cannot contain source-filter semantics")},
        {"memory at 33", [](Patch& p) { p.schema_version = 33, p.control_memory = ControlMemory{}; },
         invalid("schema before 34 cannot contain global control memory")},
        {"invalid memory",
         [](Patch& p) {
             // The memory is validated even while it is inactive, so a reference of 0 Hz is
             // refused.
             p.control_memory = ControlMemory{};
             p.control_memory->reference_hz = 0.0;
         },
         invalid("invalid inactive global control memory")},
        {"signal before wide parameters",
         [](Patch& p) {
             // Only the parameters are widened. The refusal names the signals that were left
             // narrow, not schema 40.
             p.schema_version = 40;
             p.parameter_precision = ParameterPrecision::Binary64;
         },
         invalid("binary64 parameter precision requires binary64 graph signals")},
        {"voice attack", [](Patch& p) { p.voice.envelope.attack_ms = 0.25f; },
         invalid("invalid voice envelope Attack: 0.25")},
        {"voice gain", [](Patch& p) { p.voice.gain = 5.0f; }, invalid("invalid voice velocity amount or gain")},
        {"mono glide",
         [](Patch& p) {
             MonoConfig mono;
             mono.glide.law = ExponentialGlideControls{0.0f, 10.0f};
             p.play_mode.mono = mono;
         },
         invalid("invalid monophonic glide controls")},
        {"transpose", [](Patch& p) { p.tuning_controls.transpose_semitones = 97.0f; },
         "invalid tuning: master controls require finite transpose +/-96, fine +/-1200 cents and valid reference Hz"},
        {"duplicate ids", [](Patch& p) { p.nodes.push_back(node(1, NodeKind(C::Mixer))); },
         invalid("duplicate node identity")},
        // Identities are the last check: the voice refusal wins over them.
        {"duplicate ids after voice",
         [](Patch& p) {
             p.nodes.push_back(node(2, NodeKind(C::Mixer)));
             p.voice.velocity_amount = 2.0f;
         },
         invalid("invalid voice velocity amount or gain")},
    };
    for (const Case& c : cases) {
        Patch p = valid_patch();
        c.mutate(p);
        // The copy is compared after the call, because validation must judge the patch as it
        // stands and not correct it in place.
        const Patch before = p;
        EXPECT_EQ(validate_outcome(p), c.expected) << c.name;
        EXPECT_EQ(p, before) << c.name;
    }
}

TEST(ValidatePrecision, ResolvesTheTuning) {
    auto table = validate_precision(valid_patch());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->reference_hz, 440.0);
    // Key 69 is the MIDI number of the A at 440 Hz, so the default tuning must put the reference
    // pitch there. The comparison allows a few units of rounding, unlike the exact one for
    // reference_hz.
    EXPECT_DOUBLE_EQ(table->key_hz[69], 440.0);
}

// The gates return a patch rather than changing their argument: a comb at schema 27 keeps its
// version, while an old patch with no newer features is raised to 27.
TEST(ValidateSchemaGates, LegacyEntryRestampsOldPatches) {
    // The comb needs schema 27, so version 26 is refused and 27 is accepted with the same nodes.
    Patch comb = valid_patch(26);
    comb.nodes.push_back(node(3, NodeKind::comb_resonator(100, CombMode{})));
    EXPECT_EQ(validate_schema_gates(comb).error().message(),
              "invalid modular patch: schema before 27 cannot contain comb-resonator semantics");
    comb.schema_version = 27;
    EXPECT_EQ(validate_schema_gates(comb)->schema_version, 27u);

    Patch moment = valid_patch(26);
    moment.nodes[0].phase_source_law = PhaseSourceLaw::Moment20;
    EXPECT_EQ(validate_schema_gates(moment).error().message(),
              "invalid modular patch: schema before 33 cannot contain moment-source semantics");

    Patch old = valid_patch(1);
    old.nodes[0] = node(1, NodeKind(C::Mixer));
    auto restamped = validate_schema_gates(old);
    ASSERT_TRUE(restamped);
    EXPECT_EQ(restamped->schema_version, 27u);
    // The earlier call left old at schema 1, since the raised version exists only in the returned
    // patch. That is why this refusal still names schema 1, now because of the render quality.
    old.quality = RenderQuality::X2;
    EXPECT_EQ(validate_schema_gates(old).error().message(),
              "invalid modular patch: schema 1 cannot contain newer nodes, assets or render quality");
}

}  // namespace
}  // namespace orrin::synth::compile
