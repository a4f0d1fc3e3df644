/*
 * Checks the numeric markers that tell whether a node or parameter runs under its wide-precision
 * law, first on hand-built PlannedNode values and then through lookups by node id in a
 * CompiledPatch. The later tests put other queries to such a program: payload sizes, an ownership
 * status, and admission to a SynthesisBudget. The programs are filled in field by field, not
 * compiled, and several tests change one program step by step, so the order of their statements
 * matters.
 */
#include "orrin/synth/modular/compile/plan/law_marker.hpp"

#include <gtest/gtest.h>

#include "orrin/synth/modular/compile/storage/queries.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth::compile {
namespace {

// The two flags are independent, so a case can request the law while its signals stay at the
// legacy level. In the expected markers the request appears as the first field and the signal
// level as the second: a mixer gives {1, 0, ...} with legacy signals and {0, 1, ...} with the
// request clear.
PlannedNode node(NodeKind kind, bool requested, bool wide_signals = true) {
    PlannedNode n;
    n.kind = kind;
    n.parameter_precision = requested ? ParameterPrecision::Binary64 : ParameterPrecision::LegacyF32;
    n.signal_precision = wide_signals ? PrecisionLaw::Binary64 : PrecisionLaw::LegacyF32;
    return n;
}

// Both precisions are wide here, so differences between oscillator rows come from the mode alone.
PlannedNode oscillator(OscillatorMode mode) {
    PlannedNode n = node(NodeKind::oscillator(OscillatorWaveform::Sine), true);
    n.oscillator_mode = mode;
    return n;
}

PlannedNode ladder(bool binary64) {
    PlannedNode n = node(NodeKind::ladder_filter(LadderMode{}), true);
    n.filter_numerics = binary64 ? FilterNumerics::Binary64 : FilterNumerics::Original;
    return n;
}

// The third field needs both the request and a law that applies to the kind, while the fifth also
// needs wide signals. The mixer shows the difference: with legacy signals it keeps 1 in the third
// field but drops to 0 in the fifth, and with the request clear both are 0.
TEST(LawMarker, NodeMarkers) {
    struct Case {
        const char* name;
        PlannedNode node;
        NodeLawMarker want;
    };
    // The last field is 1 for an oscillator in Binary64 mode, 0 for the other two oscillator
    // modes, and 2 for the kinds that are not oscillators.
    const Case cases[] = {
        {"oscillator law 1 does not apply", oscillator(OscillatorMode::AccuratePhase), {1, 1, 0, 0, 0, 0}},
        {"oscillator law 2 applies", oscillator(OscillatorMode::WideTuning), {1, 1, 1, 1, 1, 0}},
        {"oscillator law 3 applies and is flagged", oscillator(OscillatorMode::Binary64), {1, 1, 1, 1, 1, 1}},
        {"mixer always applies", node(NodeKind(NodeKindCode::Mixer), true), {1, 1, 1, 1, 1, 2}},
        {"mixer level 0", node(NodeKind(NodeKindCode::Mixer), true, false), {1, 0, 1, 1, 0, 2}},
        {"request clear", node(NodeKind(NodeKindCode::Mixer), false), {0, 1, 0, 0, 0, 2}},
        {"ladder needs binary64 numerics", ladder(false), {1, 1, 0, 0, 0, 2}},
        {"ladder with binary64 numerics", ladder(true), {1, 1, 1, 1, 1, 2}},
        {"lfo never applies", node(NodeKind::lfo(LfoShape::Sine), true), {1, 1, 0, 0, 0, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(node_law_marker(c.node), c.want) << c.name;
}

// The class, the last field, depends on the node's law as well as on the parameter. Phase is class
// 1 under AccuratePhase and WideTuning but class 2 under Binary64, and Vca gain falls from 2 to 0
// when the request is clear. A parameter the node does not have gives {2, 0, 0}.
TEST(LawMarker, ParameterClasses) {
    using Code = ParameterCode;
    struct Case {
        const char* name;
        PlannedNode node;
        ParameterId parameter;
        ParameterLawMarker want;
    };
    // Two lanes make indices 0 and 1 valid, so index 1 is the last one found and index 2 the first
    // one missing.
    const PlannedNode bank = node(NodeKind::sample_hold_bank(2), true);
    const Case cases[] = {
        {"oscillator law 1 phase is fixed", oscillator(OscillatorMode::AccuratePhase), Code::Phase, {1, 1, 1}},
        {"oscillator law 1 ratio", oscillator(OscillatorMode::AccuratePhase), Code::Ratio, {1, 1, 0}},
        {"oscillator law 3 phase", oscillator(OscillatorMode::Binary64), Code::Phase, {1, 1, 2}},
        {"oscillator law 2 phase is fixed", oscillator(OscillatorMode::WideTuning), Code::Phase, {1, 1, 1}},
        {"vca gain", node(NodeKind(NodeKindCode::Vca), true), Code::Gain, {1, 1, 2}},
        {"vca curve", node(NodeKind(NodeKindCode::Vca), true), Code::Curve, {1, 1, 1}},
        {"vca gain, request clear", node(NodeKind(NodeKindCode::Vca), false), Code::Gain, {0, 1, 0}},
        {"second lane capture gain", bank, ParameterId(Code::CaptureGain, 1), {1, 1, 1}},
        {"third lane of a two-lane bank", bank, ParameterId(Code::CaptureGain, 2), {2, 0, 0}},
        {"parameter the kind lacks", node(NodeKind(NodeKindCode::Vca), true), Code::RiseTime, {2, 0, 0}},
        {"lfo parameter", node(NodeKind::lfo(LfoShape::Sine), true), Code::Rate, {1, 1, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(parameter_law_marker(c.node, c.parameter), c.want) << c.name;
}

// The parameters come from the catalog rather than from a fixed list, so a discrete descriptor
// added to one of these kinds is checked without editing the test.
TEST(LawMarker, DiscreteParametersAreClassThree) {
    int seen = 0;
    for (const NodeKind& kind :
         {NodeKind::oscillator(OscillatorWaveform::Sine), NodeKind(NodeKindCode::Vca), NodeKind::slew(SlewMode::Linear),
          NodeKind(NodeKindCode::SampleHold), NodeKind::lfo(LfoShape::Sine), NodeKind::filter(FilterMode::Lowpass),
          NodeKind::sequential_switch(2), NodeKind::sample_hold_bank(2), NodeKind(NodeKindCode::MusicalClock),
          NodeKind(NodeKindCode::StepSequencer)}) {
        const PlannedNode n = node(kind, true);
        for (const ParameterDescriptor& d : parameter_catalog::descriptors(parameter_catalog::key_of(n.kind))) {
            if (d.scale != ParameterScale::Discrete) continue;
            EXPECT_EQ(parameter_law_marker(n, d.parameter).parameter_class, 3) << d.label;
            ++seen;
        }
    }
    // Without this the test would pass having checked nothing if the catalog returned no discrete
    // descriptors.
    EXPECT_GT(seen, 0);
}

// The ids are sparse, so position and id differ: id 5 sits at position 1. This shows that the
// lookup goes by id.
TEST(ProgramQueries, NodesAreFoundById) {
    CompiledPatch program;
    for (std::uint32_t id : {2u, 5u, 9u}) {
        ExecutableNode n;
        n.planned = node(NodeKind(NodeKindCode::Vca), true);
        n.planned.id = NodeId{id};
        program.nodes.push_back(std::move(n));
    }
    EXPECT_EQ(node_law_marker(program, 5), (NodeLawMarker{1, 1, 1, 1, 1, 2}));
    EXPECT_EQ(node_law_marker(program, 9), (NodeLawMarker{1, 1, 1, 1, 1, 2}));
    // Id 0 would be a valid position but is no node's id, 3 falls in a gap, and 10 lies past the
    // last id.
    for (std::uint32_t missing : {0u, 3u, 10u}) {
        EXPECT_EQ(node_law_marker(program, missing), NodeLawMarker::not_found()) << missing;
        EXPECT_EQ(parameter_law_marker(program, missing, std::uint8_t(ParameterCode::Gain), 0).node_flag, 2);
    }
    EXPECT_EQ(parameter_law_marker(program, 2, std::uint8_t(ParameterCode::Curve), 0), (ParameterLawMarker{1, 1, 1}));
    // Node 2 exists, so the 2 here is caused by the parameter code and not by the node lookup.
    EXPECT_EQ(parameter_law_marker(program, 2, 255, 0).node_flag, 2);  // no such code
    EXPECT_EQ(sample_payload_size(program), 0u);
    EXPECT_EQ(spectrum_payload_size(program), 0u);
    EXPECT_EQ(wavetable_bank_size(program), 0u);
}

TEST(ProgramQueries, AssetSizes) {
    CompiledPatch program;
    auto data = SampleData::from_channels(std::vector<float>(8, 0.25f), std::vector<float>(8, 0.25f), 48000);
    ASSERT_TRUE(data.has_value());
    auto sample = PreparedSample::create(*data, SampleEdge::Clamp, SampleReduction::OrderedF64);
    ASSERT_TRUE(sample.has_value());
    // The expected size is 64 bytes for the source plus 56 for the reduced levels, 120 in all.
    program.assets.sources.prepared_samples = {{*sample, std::nullopt}};
    // The source's 8 frames and levels of 4, 2 and 1 frames, two binary32 channels each.
    EXPECT_EQ(sample_payload_size(program), 8u * 8 + 8u * (4 + 2 + 1));

    // Three lists of five partials make 15, counted below at 48 bytes each, so 720 bytes.
    const SpectrumSpec spectrum{1, std::vector(3, std::vector<SpectralPartial>(5))};
    program.assets.sources.spectrum_banks.push_back(
        {SpectrumBankHandle(std::nullopt, SpectrumBank::build(spectrum)), std::nullopt});
    EXPECT_EQ(spectrum_payload_size(program), 3u * 5 * 48);
}

// Status 5 needs a reservation from the budget asked about and a true flag; otherwise a program
// without sources gives 4. Sources not charged to that budget give 3, even when the reservation is
// in order.
TEST(ProgramQueries, OwnershipStatus) {
    const dsp::SynthesisBudget owner(dsp::kEngineResourceLimits);
    const dsp::SynthesisBudget stranger(dsp::kEngineResourceLimits);
    CompiledPatch program;
    EXPECT_EQ(ownership_status(program, owner, true), 4);  // nothing prepared, nothing reserved
    program.reservation = owner.reserve(64, 1).value();
    EXPECT_EQ(ownership_status(program, owner, true), 5);
    EXPECT_EQ(ownership_status(program, owner, false), 4);
    EXPECT_EQ(ownership_status(program, stranger, true), 4);

    const SpectrumSpec spectrum{1, std::vector(1, std::vector<SpectralPartial>(2))};
    program.assets.sources.spectrum_banks.push_back(
        {SpectrumBankHandle(std::nullopt, SpectrumBank::build(spectrum)), std::nullopt});
    EXPECT_EQ(ownership_status(program, owner, true), 3);  // charged to no budget
    // Sources charged to another budget rank the same as sources charged to none.
    program.assets.budget = stranger;
    EXPECT_EQ(ownership_status(program, owner, true), 3);
    program.assets.budget = owner;
    EXPECT_EQ(ownership_status(program, owner, true), 5);
}

// Admission demands that the reservation and the sources both belong to the given budget. The
// account check tolerates either being absent and refuses just what belongs to another budget.
TEST(ProgramQueries, AdmissionNeedsTheBudgetsOwnAccount) {
    using Admission = SynthesisStorageError::Admission;
    const dsp::SynthesisBudget owner(dsp::kEngineResourceLimits);
    // Same limits, another account; and the same account's limits elsewhere.
    const dsp::SynthesisBudget twin(dsp::kEngineResourceLimits);
    const dsp::SynthesisBudget smaller(dsp::ResourceLimits{1u << 20, 1000});
    // Success becomes nullopt and a refusal becomes its reason, so both checks can be compared
    // with a plain EXPECT_EQ.
    const auto refusal = [](const Status<SynthesisStorageError>& checked) {
        return checked ? std::optional<Admission>() : checked.error().admission();
    };
    const auto admission = [&](const CompiledPatch& program, const dsp::SynthesisBudget& budget) {
        return refusal(check_program_admission(program, budget));
    };
    // The account check alone lets an unreserved program through.
    const auto account = [&](const CompiledPatch& program, const dsp::SynthesisBudget& budget) {
        return refusal(check_program_account(program, budget));
    };
    CompiledPatch program;
    EXPECT_EQ(admission(program, owner), Admission::PatchNotAdmitted);  // compiled without a budget
    EXPECT_EQ(account(program, owner), std::nullopt);
    program.reservation = owner.reserve(64, 1).value();
    EXPECT_EQ(admission(program, owner), std::nullopt);
    EXPECT_EQ(account(program, owner), std::nullopt);
    // The twin has the same limits as the owner and is still refused, so it is the account that
    // counts, not its size.
    for (const dsp::SynthesisBudget* other : {&twin, &smaller}) {
        EXPECT_EQ(admission(program, *other), Admission::PatchNotAdmitted);
        EXPECT_EQ(account(program, *other), Admission::PatchNotAdmitted);
    }
    const SpectrumSpec spectrum{1, std::vector(1, std::vector<SpectralPartial>(2))};
    program.assets.sources.spectrum_banks.push_back(
        {SpectrumBankHandle(std::nullopt, SpectrumBank::build(spectrum)), std::nullopt});
    program.assets.budget = twin;
    EXPECT_EQ(admission(program, owner), Admission::SourcesNotAdmitted);
    // With the reservation gone the account check still refuses, because the sources belong to the
    // twin.
    program.reservation.reset();
    EXPECT_EQ(account(program, owner), Admission::SourcesNotAdmitted);
    program.assets.budget = owner;
    EXPECT_EQ(account(program, owner), std::nullopt);
    EXPECT_EQ(admission(program, owner), Admission::PatchNotAdmitted);
    // Sources prepared with no budget are no other account's.
    program.assets.budget.reset();
    EXPECT_EQ(account(program, owner), std::nullopt);
    // Both the reservation and the sources' budget are missing now, and the sources are the reason
    // reported, so they take precedence over the patch.
    EXPECT_EQ(admission(program, owner), Admission::SourcesNotAdmitted);
}

}  // namespace
}  // namespace orrin::synth::compile
