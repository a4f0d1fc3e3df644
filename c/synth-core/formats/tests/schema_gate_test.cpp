/*
 * Checks the rules that decide which schema version may hold which patch content. A table pairs a
 * version and a change to a minimal patch with the expected refusal, and one test runs each row
 * through the gate check and, where the patch can be written, through the JSON reader. The table
 * is ordered like the checks themselves, so rows that break two rules fix which message wins.
 * Further tests cover the version handed back on success, the newest feature a patch needs, and
 * the predicates behind the contour gate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/synth/modular/patch/schema_gate.hpp"

namespace orrin::synth {
namespace {

using C = NodeKindCode;

// Leaves the precision and law fields at their defaults, so a node trips no rule except through
// its kind or through what a row sets afterwards.
NodeSpec node(std::uint32_t id, NodeKind kind) {
    NodeSpec n;
    n.id = NodeId{id};
    n.kind = kind;
    return n;
}

// Smallest patch the rows build on: one output node with id 1. It passes the gates at versions 1
// to 46, so a refusal at those versions comes from the row's change.
Patch base_patch(std::uint32_t version) {
    Patch p;
    p.schema_version = version;
    p.name = "gate";
    p.nodes.push_back(node(1, NodeKind(C::Output)));
    p.output = NodeId{1};
    return p;
}

// Ids follow the node count, so the first node added to a base patch gets id 2. Rows that connect
// cables to it rely on that.
void add(Patch& p, NodeKind kind) { p.nodes.push_back(node(static_cast<std::uint32_t>(p.nodes.size()) + 1, kind)); }

// The reference points into the node vector and may dangle after the next add, so rows finish with
// one node before adding another.
NodeSpec& added(Patch& p, NodeKind kind) {
    add(p, kind);
    return p.nodes.back();
}

// The signal and parameter laws that the other binary64 features build on. Parameters need the
// signals too, so setting one without the other is a broken rule in itself.
void wide_laws(Patch& p) {
    p.signal_precision = PrecisionLaw::Binary64;
    p.parameter_precision = ParameterPrecision::Binary64;
}

void wide_target(Patch& p) {
    wide_laws(p);
    p.control_precision = ControlPrecision::Precise;
    p.target_precision = PrecisionLaw::Binary64;
    // Converts the stores of nodes present at this moment. A node added afterwards keeps its
    // default store and no longer matches the target precision, which one row uses on purpose.
    for (NodeSpec& n : p.nodes) n.parameters = ParameterValues(MapPrecision::Binary64);
}

// Changes the law but no scalars, so cables, macros and modulations added by a row must carry
// binary64 values to match.
void wide_mappings(Patch& p) {
    wide_laws(p);
    p.mapping_precision = PrecisionLaw::Binary64;
}

// Joins node 1 to itself. The gate check looks at the scalars and not at whether the connection
// makes sense, so this is enough for the mapping rows.
Cable cable(MappingValue scale, MappingValue offset) {
    return Cable{Endpoint{NodeId{1}, 0}, Endpoint{NodeId{1}, 0}, scale, offset};
}

// The precision is stored along with the number, so `f32(1)` and `f64(1)` differ to the gate even
// though their values are equal.
MappingValue f32(float v) { return MappingValue::binary32(v); }
MappingValue f64(double v) { return MappingValue::binary64(v); }

struct Row {
    // The version stamped on the patch before the change is applied.
    std::uint32_t version;
    // Runs on a second, fresh patch when `admitted_at` is set, so it must not depend on an earlier
    // call.
    std::function<void(Patch&)> mutate;
    // Empty when the patch should pass at `version`; otherwise the full text of the refusal.
    std::string message;
    // A version from which the same content reads, for the feature gates.
    std::optional<std::uint32_t> admitted_at = std::nullopt;
};

// One row per rule, in the order the rules are checked; rows that combine two
// broken rules show which one wins.
std::vector<Row> rows() {
    // Covers schema 40, a missing precise control law and legacy signals alike. Node stores have a
    // message of their own, given in both directions: a binary32 store under a binary64 target,
    // and a binary64 store under the default target.
    const std::string target = "binary64 targets require schema 41, precise controls, binary64 parameters and signals";
    const std::string mapping_law = "binary64 mappings require schema 44, binary64 signals and parameters";
    // One message serves two faults, a scalar of the wrong precision and one out of range. Scales
    // and offsets may reach 1000000 either way: that value passes as a float, while the next
    // float, 1000000.0625, is refused, and so is the double -1000000.0000001.
    const std::string scalar = "mapping scalar precision must match its saved mapping law";
    // The kind is checked before the laws: a mixer with binary64 filter numerics gets this message
    // although the graph and parameter laws are missing too.
    const std::string filter_kind = "binary64 filter numerics require LadderFilter or StateVariableFilter";
    const std::string filter_laws = "binary64 filter numerics require binary64 graph and parameter laws";
    // The three oscillator rules apply in this order: kind, then phase and tuning, then graph
    // laws. A noise node without wide laws reports its kind, and a legacy tuning law without wide
    // laws reports the tuning.
    const std::string osc_kind = "binary64 oscillator precision requires an ordinary Oscillator";
    const std::string osc_phase = "binary64 oscillator precision requires Accurate phase and binary64 tuning";
    const std::string osc_laws = "binary64 oscillator precision requires binary64 graph and parameter laws";
    // Meets the oscillator's own conditions but leaves the graph laws alone, so rows call
    // `wide_laws` beside it or omit that to provoke `osc_laws`. Rows capture it by value because
    // they run after `rows()` has returned.
    const auto accurate_osc = [](Patch& p) -> NodeSpec& {
        NodeSpec& n = added(p, NodeKind::oscillator(OscillatorWaveform::Sine));
        n.oscillator_precision = Numerics::Binary64;
        n.oscillator_phase_law = AccuracyLaw::Accurate;
        n.oscillator_tuning_law = PrecisionLaw::Binary64;
        return n;
    };
    // clang-format off
    return {
        // Target precision.
        {46, [](Patch& p) { wide_target(p); }, "", 41},
        {40, [](Patch& p) { wide_target(p); }, target},
        {46, [](Patch& p) { wide_target(p); p.control_precision = ControlPrecision::LegacyF32; }, target},
        {46, [](Patch& p) { wide_target(p); p.signal_precision = PrecisionLaw::LegacyF32; }, target},
        // Every store in the target's precision, also an empty one.
        {46, [](Patch& p) { wide_target(p); add(p, NodeKind(C::Vca)); },
         "parameter map precision does not match saved target precision"},
        {46, [](Patch& p) { p.nodes[0].parameters = ParameterValues(MapPrecision::Binary64); },
         "parameter map precision does not match saved target precision"},
        // Mapping precision and scalars: macros first, then cables, then modulations.
        {43, [](Patch& p) { wide_mappings(p); }, mapping_law},
        {46, [](Patch& p) { p.mapping_precision = PrecisionLaw::Binary64; p.signal_precision = PrecisionLaw::Binary64; },
         mapping_law},
        {46, [](Patch& p) { p.cables.push_back(cable(f64(1.0), f32(0.0f))); }, scalar},
        {46, [](Patch& p) { wide_mappings(p); p.cables.push_back(cable(f64(1.0), f32(0.0f))); }, scalar},
        {46, [](Patch& p) { p.cables.push_back(cable(f32(1'000'000.0f), f32(-1'000'000.0f))); }, "", 27},
        {46, [](Patch& p) { p.cables.push_back(cable(f32(1'000'000.0625f), f32(0.0f))); }, scalar},
        {46, [](Patch& p) { wide_mappings(p); p.cables.push_back(cable(f64(0.0), f64(-1'000'000.0000001))); }, scalar},
        {46, [](Patch& p) { p.cables.push_back(cable(f32(std::numeric_limits<float>::quiet_NaN()), f32(0))); },
         scalar},
        {46, [](Patch& p) { p.macros.push_back(MacroSpec{0, "m", f32(1.5f), {}}); }, scalar},
        {46, [](Patch& p) { p.macros.push_back(MacroSpec{0, "m", f32(-0.0f), {}}); }, "", 29},
        {46,
         [](Patch& p) {
             // The macro's own value, 0.5, is fine; the fault is in its route, whose -2000000
             // exceeds the mapping range.
             p.macros.push_back(MacroSpec{0, "m", f32(0.5f), {MacroRoute{{NodeId{1}, {}}, f32(-2e6f)}}});
         },
         scalar},
        {46,
         [](Patch& p) {
             // The second scalar is binary64 under the default mapping law. Its value, 0, is in
             // range, so the precision alone causes the refusal.
             p.modulations.push_back(ParameterModulation{{NodeId{1}, 0}, {NodeId{1}, {}}, f32(1), f64(0)});
         },
         scalar},
        {20,  // the mapping rules come before every version gate
         [](Patch& p) { p.macros.push_back(MacroSpec{9, "m", f32(2.0f), {}}); }, scalar},
        // Filter numerics.
        {41, [](Patch& p) { added(p, NodeKind::ladder_filter(LadderMode::Lowpass)).filter_numerics = FilterNumerics::Binary64; },
         "patch schema predates binary64 resonant filtering"},
        {42,
         [](Patch& p) {
             // With the laws in place, 42 is accepted. The row before lacks the laws as well as
             // the version and reports the version, which shows that the version is checked first.
             wide_laws(p);
             added(p, NodeKind(C::StateVariableFilter)).filter_numerics = FilterNumerics::Binary64;
         },
         "", 42},
        {46,
         [](Patch& p) {
             // The first filter is acceptable and the second is not, so the check must go on past
             // a node that passes.
             wide_laws(p);
             added(p, NodeKind(C::StateVariableFilter)).filter_numerics = FilterNumerics::Binary64;
             added(p, NodeKind::filter(FilterMode::Lowpass)).filter_numerics = FilterNumerics::Binary64;
         },
         filter_kind},
        {46, [](Patch& p) { added(p, NodeKind(C::StateVariableFilter)).filter_numerics = FilterNumerics::Binary64; },
         filter_laws},
        {46, [](Patch& p) { added(p, NodeKind(C::Mixer)).filter_numerics = FilterNumerics::Binary64; }, filter_kind},
        // Function and FM numerics.
        {42,
         [](Patch& p) {
             // The wide laws are missing here too, yet the version is what gets reported.
             added(p, NodeKind::function_generator(2, FunctionMode::Gated)).function_numerics = Numerics::Binary64;
         },
         "patch schema predates binary64 function generation"},
        {46, [](Patch& p) { wide_laws(p); added(p, NodeKind::lfo(LfoShape::Sine)).function_numerics = Numerics::Binary64; },
         "binary64 function numerics require FunctionGenerator"},
        {46,
         [](Patch& p) {
             // The same content as two rows earlier, now at a version that allows it, so the
             // missing laws come to light.
             added(p, NodeKind::function_generator(2, FunctionMode::Gated)).function_numerics = Numerics::Binary64;
         },
         "binary64 function numerics require binary64 graph and parameter laws"},
        {45, [](Patch& p) { wide_laws(p); added(p, NodeKind(C::FmOperator)).fm_numerics = FmNumerics::Binary64; },
         "patch schema predates binary64 FM operation"},
        {46, [](Patch& p) { wide_laws(p); added(p, NodeKind(C::FmOperator)).fm_numerics = FmNumerics::Binary64; }, "",
         46},
        {46, [](Patch& p) { wide_laws(p); added(p, NodeKind(C::Vca)).fm_numerics = FmNumerics::Binary64; },
         "binary64 FM numerics require FmOperator"},
        {46, [](Patch& p) { added(p, NodeKind(C::FmOperator)).fm_numerics = FmNumerics::Binary64; },
         "binary64 FM numerics require binary64 graph and parameter laws"},
        // Oscillator precision.
        {44, [=](Patch& p) { wide_laws(p); accurate_osc(p); }, "patch schema predates binary64 oscillator precision"},
        {45, [=](Patch& p) { wide_laws(p); accurate_osc(p); }, "", 45},
        {46, [=](Patch& p) { wide_laws(p); accurate_osc(p).oscillator_phase_law = AccuracyLaw::LegacyF32; },
         osc_phase},
        {46, [=](Patch& p) { wide_laws(p); accurate_osc(p).kind = NodeKind::sync_oscillator(OscillatorWaveform::Saw); },
         osc_kind},
        {46, [=](Patch& p) { accurate_osc(p); }, osc_laws},
        {46, [=](Patch& p) { accurate_osc(p).oscillator_tuning_law = PrecisionLaw::LegacyF32; }, osc_phase},
        {46, [=](Patch& p) { accurate_osc(p).kind = NodeKind(C::Noise); }, osc_kind},
        // Parameter precision.
        {39, [](Patch& p) { wide_laws(p); }, "schema before 40 cannot contain binary64 parameter semantics"},
        {40, [](Patch& p) { p.parameter_precision = ParameterPrecision::Binary64; },
         "binary64 parameter precision requires binary64 graph signals"},
        // Feature gates, newest first.
        {38, [](Patch& p) { p.signal_precision = PrecisionLaw::Binary64; },
         "schema before 39 cannot contain binary64 graph signal semantics", 39},
        {37, [](Patch& p) { added(p, NodeKind(C::Vca)).oscillator_tuning_law = PrecisionLaw::Binary64; },
         "schema before 38 cannot contain binary64 oscillator tuning semantics", 38},
        {36, [](Patch& p) { added(p, NodeKind(C::Vca)).oscillator_phase_law = AccuracyLaw::Accurate; },
         "schema before 37 cannot contain accurate oscillator phase semantics", 37},
        {35, [](Patch& p) { added(p, NodeKind(C::Envelope)).envelope_law = AccuracyLaw::Accurate; },
         "schema before 36 cannot contain accurate ADSR envelope semantics", 36},
        {35, [](Patch& p) { p.voice_envelope_law = AccuracyLaw::Accurate; },
         "schema before 36 cannot contain accurate ADSR envelope semantics", 36},
        {34, [](Patch& p) { added(p, NodeKind(C::Vca)).lfo_phase_law = AccuracyLaw::Accurate; },
         "schema before 35 cannot contain accurate LFO phase semantics", 35},
        {33, [](Patch& p) { p.control_memory = ControlMemory{}; },
         "schema before 34 cannot contain global control memory", 34},
        {32, [](Patch& p) { added(p, NodeKind(C::Vca)).phase_source_law = PhaseSourceLaw::Moment20; },
         "schema before 33 cannot contain moment-source semantics", 33},
        {31, [](Patch& p) { added(p, NodeKind(C::Vca)).phase_source_law = PhaseSourceLaw::Reconstructed20; },
         "schema before 32 cannot contain phase-source reconstruction semantics", 32},
        {31, [](Patch& p) { added(p, NodeKind(C::Vca)).phase_source_law = PhaseSourceLaw::Moment20; },
         "schema before 33 cannot contain moment-source semantics"},
        {30, [](Patch& p) { added(p, NodeKind(C::Vca)).sync_filter = SyncFilter::Triangle; },
         "schema before 31 cannot contain source-filter semantics", 31},
        {29,
         [](Patch& p) {
             // Samples alone are allowed from schema 9. The reduction mode is what raises the need
             // to 30.
             p.samples.emplace_back();
             p.samples.back().reduction = SampleReduction::BalancedF64;
         },
         "schema before 30 cannot contain balanced sample-reduction semantics", 30},
        {28, [](Patch& p) { p.macros.push_back(MacroSpec{8, "m", f32(0.0f), {}}); },
         "schema before 29 cannot contain wide macro identities", 29},
        {28, [](Patch& p) { p.macros.push_back(MacroSpec{7, "m", f32(0.0f), {}}); }, "", 28},
        {27, [](Patch& p) { added(p, NodeKind(C::Vca)).stochastic_identity = 0; },
         "schema before 28 cannot contain stochastic-origin semantics", 28},
        {26, [](Patch& p) { add(p, NodeKind::comb_resonator(20, CombMode::Feedback)); },
         "schema before 27 cannot contain comb-resonator semantics", 27},
        {25, [](Patch& p) { p.control_precision = ControlPrecision::Precise; },
         "schema before 26 cannot contain precise-control semantics", 26},
        {24, [](Patch& p) { add(p, NodeKind(C::Wavefolder)); }, "schema before 25 cannot contain wavefolder semantics",
         25},
        {23, [](Patch& p) { add(p, NodeKind(C::MultiWaveOscillator)); },
         "schema before 24 cannot contain multiwave-oscillator semantics", 24},
        {22, [](Patch& p) { add(p, NodeKind(C::StateVariableFilter)); },
         "schema before 23 cannot contain physical-Q multi-response SVF semantics", 23},
        {21, [](Patch& p) { add(p, NodeKind(C::MusicalClock)); },
         "schema before 22 cannot contain musical-clock semantics", 22},
        {20,
         [](Patch& p) {
             // Both scalars match the default mapping law; otherwise the mapping rule would answer
             // before this gate is reached.
             p.modulations.push_back(ParameterModulation{{NodeId{1}, 0}, {NodeId{1}, {}}, f32(1), f32(0)});
         },
         "schema before 21 cannot contain parameter modulation routes", 21},
        {20,  // the newer gate is reported
         [](Patch& p) {
             add(p, NodeKind::sync_oscillator(OscillatorWaveform::Sine));
             p.modulations.push_back(ParameterModulation{{NodeId{1}, 0}, {NodeId{1}, {}}, f32(1), f32(0)});
         },
         "schema before 21 cannot contain parameter modulation routes"},
        {19, [](Patch& p) { add(p, NodeKind::sync_oscillator(OscillatorWaveform::Sine)); },
         "schema before 20 cannot contain synchronized-oscillator semantics", 20},
        {18, [](Patch& p) { add(p, NodeKind::sample_hold_bank(2)); },
         "schema before 19 cannot contain sample/hold-bank semantics", 19},
        {17, [](Patch& p) { add(p, NodeKind::trigger_delay(2)); },
         "schema before 18 cannot contain trigger-delay semantics", 18},
        {16, [](Patch& p) { add(p, NodeKind::control_sequencer(4)); },
         "schema before 17 cannot contain control-sequencer semantics", 17},
        {15, [](Patch& p) { add(p, NodeKind::sequential_switch(2)); },
         "schema before 16 cannot contain sequential-switch semantics", 16},
        {14, [](Patch& p) { add(p, NodeKind::function_generator(2, FunctionMode::OneShot)); },
         "schema before 15 cannot contain multi-segment functions", 15},
        {13, [](Patch& p) { p.play_mode.mono = MonoConfig{}; },
         "schema before 14 cannot contain monophonic performance semantics", 14},
        {12, [](Patch& p) { add(p, NodeKind::physical_noise(2)); },
         "schema before 13 cannot contain physical-Hz noise semantics", 13},
        {11, [](Patch& p) { add(p, NodeKind::colored_noise(2)); },
         "schema before 12 cannot contain colored-noise semantics", 12},
        {10, [](Patch& p) { add(p, NodeKind::slew(SlewMode::Linear)); }, "schema before 11 cannot contain slew semantics",
         11},
        {9, [](Patch& p) { add(p, NodeKind::unison(OscillatorWaveform::Saw, 2)); },
         "schema before 10 cannot contain unison semantics", 10},
        {8, [](Patch& p) { p.samples.emplace_back(); }, "schema before 9 cannot contain sampled-source semantics", 9},
        {8, [](Patch& p) { add(p, NodeKind::sample_player(0)); },
         "schema before 9 cannot contain sampled-source semantics", 9},
        {8, [](Patch& p) { add(p, NodeKind::granular(0, 2)); },
         "schema before 9 cannot contain sampled-source semantics", 9},
        {7, [](Patch& p) { p.spectra.emplace_back(); }, "schema before 8 cannot contain spectral morph semantics", 8},
        {7, [](Patch& p) { add(p, NodeKind::spectral_morph(2, 0, MorphInterpolation::Polar)); },
         "schema before 8 cannot contain spectral morph semantics", 8},
        {6, [](Patch& p) { add(p, NodeKind(C::ContourEnvelope)); },
         "schema before 7 cannot contain DAHDSR contour semantics", 7},
        {5,  // the contour rule is checked before the additive one
         [](Patch& p) {
             // The additive node needs schema 6 and the release parameter needs 7. Schema 5 breaks
             // both, and the higher demand is reported.
             added(p, NodeKind::additive(4))
                 .parameters.set(ParameterId(ParameterCode::PartialRelease, 0), f32(0.5f));
         },
         "schema before 7 cannot contain DAHDSR contour semantics", 7},
        {6,
         [](Patch& p) {
             // The additive node becomes node 2. A cable into its port 4 counts as contour use,
             // although the node alone is allowed at schema 6.
             add(p, NodeKind::additive(4));
             p.cables.push_back(Cable{{NodeId{1}, 0}, {NodeId{2}, 4}, f32(1), f32(0)});
         },
         "schema before 7 cannot contain DAHDSR contour semantics", 7},
        {6,
         [](Patch& p) {
             // Port 3 lies just below the envelope gates, so the same patch passes at schema 6.
             add(p, NodeKind::additive(4));
             p.cables.push_back(Cable{{NodeId{1}, 0}, {NodeId{2}, 3}, f32(1), f32(0)});
         },
         "", 27},
        {5, [](Patch& p) { add(p, NodeKind::additive(4)); },
         "schema before 6 cannot contain additive source semantics", 6},
        {4, [](Patch& p) { p.tuning_controls.transpose_semitones = 1.0f; },
         "schema before 5 cannot contain tuning semantics", 5},
        {4, [](Patch& p) { p.tuning_controls.fine_cents = -0.0f; },
         "schema before 5 cannot contain tuning semantics", 5},
        {4, [](Patch& p) { p.tuning = tuning::KeyFrequencies{}; }, "schema before 5 cannot contain tuning semantics"},
        // The three oldest versions.
        {1, [](Patch& p) { p.quality = RenderQuality::X2; },
         "schema 1 cannot contain newer nodes, assets or render quality", 2},
        {1, [](Patch& p) { p.wavetables.emplace_back(); },
         "schema 1 cannot contain newer nodes, assets or render quality", 2},
        {1, [](Patch& p) { add(p, NodeKind(C::FilterBank)); },
         "schema 1 cannot contain newer nodes, assets or render quality"},
        {2, [](Patch& p) { add(p, NodeKind(C::FmOperator)); }, "", 2},
        {2, [](Patch& p) { add(p, NodeKind::ladder_filter(LadderMode::Highpass)); },
         "schema 2 cannot contain newer ladder filters or filter banks", 3},
        {3, [](Patch& p) { add(p, NodeKind(C::FilterBank)); }, "schema 3 cannot contain schema 4 filter banks", 4},
        // The version range is checked last.
        {0, [](Patch&) {}, "unsupported schema 0"},
        {47, [](Patch&) {}, "unsupported schema 47"},
        {4294967295u, [](Patch&) {}, "unsupported schema 4294967295"},
        {0, [](Patch& p) { add(p, NodeKind::comb_resonator(20, CombMode::Feedback)); },
         "schema before 27 cannot contain comb-resonator semantics"},
        {0, [](Patch& p) { add(p, NodeKind(C::FilterBank)); }, "unsupported schema 0"},
    };
    // clang-format on
}

TEST(PatchSchemaGate, RulesAndPrecedence) {
    for (const Row& row : rows()) {
        // A fresh patch for each row, so no change leaks into the next one.
        Patch p = base_patch(row.version);
        row.mutate(p);
        const auto checked = check_schema_gates(p);
        if (row.message.empty()) {
            EXPECT_TRUE(checked) << "version " << row.version << ": " << checked.error().message();
        } else {
            // Stops the test when a refusal is missing, since there would be no error to read on
            // the next line.
            ASSERT_FALSE(checked) << row.message;
            EXPECT_EQ(checked.error().message(), row.message) << "version " << row.version;
            // The same refusal when the document is read.
            if (auto text = patch_to_json(p)) {
                // Reached when the broken patch can still be written. The reader has to apply the
                // same gates, and it puts its own prefix in front of the message.
                const auto read = parse_patch_json(*text);
                ASSERT_FALSE(read) << row.message;
                EXPECT_EQ(read.error().kind(), PatchError::Kind::Invalid);
                EXPECT_EQ(read.error().message(), "invalid modular patch: " + row.message);
            }
        }
        // Shows that the version caused the refusal: the same change passes at the version the row
        // names.
        if (row.admitted_at) {
            Patch admitted = base_patch(*row.admitted_at);
            row.mutate(admitted);
            const auto ok = check_schema_gates(admitted);
            ASSERT_TRUE(ok) << row.message << " at " << *row.admitted_at << ": " << ok.error().message();
            // Success returns the version to stamp, never below 27. Content admitted at 9 comes
            // back as 27, and content admitted at 41 stays 41.
            EXPECT_EQ(*ok, std::max<std::uint32_t>(*row.admitted_at, 27));
        }
    }
}

TEST(PatchSchemaGate, VersionsAreRestamped) {
    // Covers the supported range in full; the table refuses 0 and 47 on either side of it.
    for (std::uint32_t v = 1; v <= 46; ++v) {
        // 26 becomes 27, while 27 and 28 stay as they are.
        EXPECT_EQ(check_schema_gates(base_patch(v)).value(), v < 27 ? 27u : v) << v;
    }
}

TEST(PatchSchemaGate, RequiredSchemaIsTheNewestFeatureHeld) {
    Patch p = base_patch(27);
    // Zero means that no gated feature is present. The result comes from the content and not from
    // the patch's own version, 27.
    EXPECT_EQ(required_schema(p), 0u);
    add(p, NodeKind::comb_resonator(20, CombMode::Feedback));
    EXPECT_EQ(required_schema(p), 27u);
    // Zero is a real identity here: having one set at all raises the need to 28, whatever its
    // value.
    p.nodes.back().stochastic_identity = 0;
    EXPECT_EQ(required_schema(p), 28u);
    MacroSpec macro;
    // Id 8 is the first wide one. The table accepts id 7 at schema 28.
    macro.id = 8;
    p.macros.push_back(macro);
    EXPECT_EQ(required_schema(p), 29u);
    // The result jumps to the highest need among the features held, while the older ones remain in
    // the patch.
    p.signal_precision = PrecisionLaw::Binary64;
    EXPECT_EQ(required_schema(p), 39u);
    // Precision rules beyond 39 are not feature gates.
    p.parameter_precision = ParameterPrecision::Binary64;
    // The gate check still refuses binary64 parameters before schema 40, so this result alone does
    // not prove that a version will be accepted.
    EXPECT_EQ(required_schema(p), 39u);
}

TEST(ContourGate, Predicates) {
    // Empty lists answer no instead of failing.
    EXPECT_FALSE(nodes_use_dahdsr_contours({}));
    EXPECT_FALSE(cables_reach_additive_envelope_gate({}, {}));

    // Builds one additive node with a single parameter chosen by its raw code. The code must be
    // one that `from_bytes` accepts with index 0, because `value()` is called without a check.
    const auto with_parameter = [](std::uint8_t code, MapPrecision precision) {
        NodeSpec n = node(1, NodeKind::additive(8));
        n.parameters = ParameterValues(precision);
        const auto id = ParameterId::from_bytes(code, 0).value();
        // The value is made in the same precision as the store that receives it.
        n.parameters.set(id, precision == MapPrecision::Binary64 ? f64(0.5) : f32(0.5f));
        return std::vector<NodeSpec>{n};
    };
    struct Case {
        std::uint8_t code;
        bool uses;
    };
    // Tries both edges of the contour codes: 174 and 184 count, while their neighbours 173 and 185
    // do not. The answer must be the same for either store precision.
    for (const Case c : {Case{173, false}, Case{174, true}, Case{180, true}, Case{184, true}, Case{185, false}}) {
        for (const MapPrecision precision : {MapPrecision::Binary32, MapPrecision::Binary64}) {
            EXPECT_EQ(nodes_use_dahdsr_contours(with_parameter(c.code, precision)), c.uses) << int(c.code);
        }
    }
    // The contour node comes second, so the scan has to look beyond the first node.
    const std::vector<NodeSpec> contour{node(1, NodeKind(C::Vca)), node(2, NodeKind(C::ContourEnvelope))};
    EXPECT_TRUE(nodes_use_dahdsr_contours(contour));

    // A second node with the same id but another kind neither hides nor stands in for the additive one.
    const std::vector<NodeSpec> nodes{node(5, NodeKind(C::Vca)), node(5, NodeKind::additive(2)),
                                      node(6, NodeKind(C::Vca))};
    // One cable from node 1 to the given port. Node 1 is not in `nodes`, which does not matter, as
    // the answer depends on the destination.
    const auto into = [](std::uint32_t id, std::uint8_t port) {
        return std::vector<Cable>{Cable{{NodeId{1}, 0}, {NodeId{id}, port}, f32(1), f32(0)}};
    };
    // Port 4 is the first that counts and there is no upper bound, so 255 counts too. The
    // threshold is the same for this two-partial node as for the four-partial ones in the table.
    EXPECT_FALSE(cables_reach_additive_envelope_gate(into(5, 3), nodes));
    EXPECT_TRUE(cables_reach_additive_envelope_gate(into(5, 4), nodes));
    EXPECT_TRUE(cables_reach_additive_envelope_gate(into(5, 255), nodes));
    // Node 6 exists but is not additive, and node 9 does not exist. Both answer no, so a dangling
    // cable is not an error here.
    EXPECT_FALSE(cables_reach_additive_envelope_gate(into(6, 4), nodes));
    EXPECT_FALSE(cables_reach_additive_envelope_gate(into(9, 4), nodes));
}

}  // namespace
}  // namespace orrin::synth
