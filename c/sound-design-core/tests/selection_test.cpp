/*
 * Checks the edits that switch parts of a patch between binary32 and binary64 computing, for the
 * whole patch or for one node, and the conversion of mapping values to the precision the patch has
 * chosen. Switching a choice on also switches on the choices it builds on and raises the schema
 * version to the floor of that choice; a version already above the floor stays. Switching off
 * never lowers the version here, and how far it reaches depends on the choice: signal off clears
 * the node choices too, while target off leaves signal on. Refused edits must leave the patch
 * equal to what it was.
 */
#include <gtest/gtest.h>

#include "edit_fixtures.hpp"
#include "orrin/sound_design/edit/selection.hpp"

namespace orrin::sound_design {
namespace {

using namespace testing;
using edits::NumericLaw;
using edits::PrecisionChoice;
using synth::NodeKindCode;

// Output, a binary64 oscillator 1 with a stored value, a ladder filter 2 and a
// plain filter 3, in a patch computing in binary64 throughout.
Patch binary64_patch() {
    Patch p = small_patch("precise", 1);
    // 46 lies above the floors met in these tests, which run from 27 to 45, so a change of version
    // here could only come from a selection lowering it.
    p.schema_version = 46;
    p.control_precision = synth::ControlPrecision::Precise;
    p.signal_precision = synth::PrecisionLaw::Binary64;
    p.parameter_precision = synth::ParameterPrecision::Binary64;
    p.target_precision = synth::PrecisionLaw::Binary64;
    p.set_mapping_precision(true);
    // This reference points into p.nodes, and the push_back calls below may move the vector's
    // storage. Finish all work on osc before the first of them.
    synth::NodeSpec& osc = p.nodes[1];
    osc.oscillator_phase_law = synth::AccuracyLaw::Accurate;
    osc.oscillator_tuning_law = synth::PrecisionLaw::Binary64;
    osc.oscillator_precision = synth::Numerics::Binary64;
    osc.parameters.set(ParameterId(ParameterCode::Level), synth::MappingValue::binary64(0.1));
    synth::NodeSpec ladder = node(2, NodeKind::ladder_filter(synth::LadderMode::Lowpass));
    ladder.filter_numerics = synth::FilterNumerics::Binary64;
    p.nodes.push_back(ladder);
    p.nodes.push_back(node(3, NodeKind::filter(synth::FilterMode::Lowpass)));
    return p;
}

// The choice is a raw byte and not a bool because the choices read it differently: Target takes
// only 1 as on, while Mapping also takes 3.
Patch select(Patch patch, PrecisionChoice which, std::uint8_t choice) {
    return edited(std::move(patch), edits::SelectPrecision{which, choice});
}

TEST(PrecisionSelection, SignalOffClearsEveryNodeChoiceAndKeepsControl) {
    const Patch p = select(binary64_patch(), PrecisionChoice::Signal, 0);
    EXPECT_EQ(p.control_precision, synth::ControlPrecision::Precise);
    EXPECT_EQ(p.signal_precision, synth::PrecisionLaw::LegacyF32);
    // Parameter, target and mapping precision build on signal precision, so they fall with it.
    // Control does not, and stays precise.
    EXPECT_EQ(p.parameter_precision, synth::ParameterPrecision::LegacyF32);
    EXPECT_EQ(p.target_precision, synth::PrecisionLaw::LegacyF32);
    EXPECT_EQ(p.mapping_precision, synth::PrecisionLaw::LegacyF32);
    EXPECT_EQ(p.schema_version, 46u);
    // The loop covers the nodes that never had a choice set as well, so clearing must not put a
    // new value on them.
    for (const synth::NodeSpec& n : p.nodes) {
        EXPECT_EQ(n.oscillator_precision, synth::Numerics::Original);
        EXPECT_EQ(n.filter_numerics, synth::FilterNumerics::Original);
        EXPECT_EQ(n.function_numerics, synth::Numerics::Original);
        EXPECT_EQ(n.fm_numerics, synth::FmNumerics::Original);
        // The level stored as binary64 0.1 on the oscillator has to be converted along with the
        // flags.
        EXPECT_EQ(n.parameters.precision(), synth::MapPrecision::Binary32);
    }
    // 0.5 is exact in both formats, so the narrowed cable scale can be compared for equality.
    EXPECT_TRUE(p.cables[0].scale == synth::MappingValue::binary32(0.5f));
}

TEST(PrecisionSelection, TargetCountsOnlyOneAsOn) {
    Patch plain = small_patch();
    plain.nodes[1].parameters.set(ParameterId(ParameterCode::Level), synth::MappingValue::binary32(0.25f));
    const Patch on = select(plain, PrecisionChoice::Target, 1);
    // Target on pulls in control, signal and parameter precision, and lifts the version from 27 to
    // its floor of 41.
    EXPECT_EQ(on.target_precision, synth::PrecisionLaw::Binary64);
    EXPECT_EQ(on.control_precision, synth::ControlPrecision::Precise);
    EXPECT_EQ(on.signal_precision, synth::PrecisionLaw::Binary64);
    EXPECT_EQ(on.parameter_precision, synth::ParameterPrecision::Binary64);
    EXPECT_EQ(on.schema_version, 41u);
    EXPECT_EQ(on.nodes[1].parameters.precision(), synth::MapPrecision::Binary64);

    const Patch off = select(on, PrecisionChoice::Target, 0);
    // Off undoes only the target choice and the stored values that follow it; the signal precision
    // that was switched on along the way remains.
    EXPECT_EQ(off.target_precision, synth::PrecisionLaw::LegacyF32);
    EXPECT_EQ(off.signal_precision, synth::PrecisionLaw::Binary64);
    EXPECT_EQ(off.nodes[1].parameters.precision(), synth::MapPrecision::Binary32);

    // Any byte but 1 is off: the values stay binary32 and nothing is raised.
    for (std::uint8_t byte : {2, 7, 255}) {
        const Patch other = select(plain, PrecisionChoice::Target, byte);
        EXPECT_EQ(other.target_precision, synth::PrecisionLaw::LegacyF32);
        EXPECT_EQ(other.schema_version, 27u);
        EXPECT_EQ(other.nodes[1].parameters.precision(), synth::MapPrecision::Binary32);
    }
}

TEST(PrecisionSelection, FloorsOfEachChoice) {
    struct Case {
        PrecisionChoice which;
        std::uint32_t schema;
    };
    // small_patch starts at version 27, so the Control row shows a floor that raises nothing,
    // while the other rows must lift the version.
    for (const Case c : {Case{PrecisionChoice::VoiceEnvelopeLaw, 36}, Case{PrecisionChoice::Control, 27},
                         Case{PrecisionChoice::Signal, 39}, Case{PrecisionChoice::Parameter, 40},
                         Case{PrecisionChoice::Target, 41}, Case{PrecisionChoice::Mapping, 44}}) {
        const Patch p = select(small_patch(), c.which, 1);
        EXPECT_EQ(p.schema_version, c.schema);
        // The same choice on a patch at 46 must keep 46: a floor acts as a lower bound and is not
        // assigned.
        const Patch kept = select(
            [] {
                Patch q = small_patch();
                q.schema_version = 46;
                return q;
            }(),
            c.which, 1);
        EXPECT_EQ(kept.schema_version, 46u);
    }
    // Byte 3 counts as on for Mapping, unlike Target. The cable scales are converted to binary64
    // and parameter precision comes on with it.
    const Patch mapped = select(small_patch(), PrecisionChoice::Mapping, 3);
    EXPECT_EQ(mapped.mapping_precision, synth::PrecisionLaw::Binary64);
    EXPECT_TRUE(mapped.cables[0].scale.is_binary64());
    EXPECT_EQ(mapped.parameter_precision, synth::ParameterPrecision::Binary64);
}

TEST(NumericLawSelection, OscillatorPrecisionSetsLawsAndFloor) {
    const SoundEdit on = edits::SelectNumericLaw{NumericLaw::Oscillator, NodeId{1}, 1};
    const Patch p = edited(small_patch(), on);
    // One node's choice reaches further than the node: it sets that node's phase and tuning laws,
    // and switches on signal and parameter precision for the whole patch.
    EXPECT_EQ(p.nodes[1].oscillator_precision, synth::Numerics::Binary64);
    EXPECT_EQ(p.nodes[1].oscillator_phase_law, synth::AccuracyLaw::Accurate);
    EXPECT_EQ(p.nodes[1].oscillator_tuning_law, synth::PrecisionLaw::Binary64);
    EXPECT_EQ(p.signal_precision, synth::PrecisionLaw::Binary64);
    EXPECT_EQ(p.parameter_precision, synth::ParameterPrecision::Binary64);
    EXPECT_EQ(p.schema_version, 45u);
    Patch at46 = small_patch();
    at46.schema_version = 46;
    EXPECT_EQ(edited(at46, on).schema_version, 46u);
    // Off stores 0 and changes nothing else.
    const Patch off = edited(p, edits::SelectNumericLaw{NumericLaw::Oscillator, NodeId{1}, 0});
    EXPECT_EQ(off.nodes[1].oscillator_precision, synth::Numerics::Original);
    EXPECT_EQ(off.nodes[1].oscillator_phase_law, synth::AccuracyLaw::Accurate);
    EXPECT_EQ(off.schema_version, 45u);
}

TEST(NumericLawSelection, RefusalsChangeNothing) {
    struct Case {
        NumericLaw which;
        std::uint32_t node;
        std::string refusal;
    };
    // The base patch built below has oscillator 1, ladder filter 2, plain filter 3 and no node 9.
    // Thus 9 gives the unknown-node texts, and the other rows name a node that exists but is of
    // the wrong kind.
    const std::vector<Case> cases{
        {NumericLaw::Filter, 3, "filter numerics belongs only to Ladder or physical-Q StateVariable filters"},
        {NumericLaw::Filter, 9, "unknown filter node"},
        {NumericLaw::Function, 9, "unknown function node"},
        {NumericLaw::Function, 2, "function numerics belongs only to FunctionGenerator"},
        {NumericLaw::Oscillator, 9, "unknown oscillator node"},
        {NumericLaw::Oscillator, 3, "oscillator precision belongs only to an ordinary Oscillator"},
        {NumericLaw::Fm, 9, "unknown FM node"},
        {NumericLaw::Fm, 1, "FM numerics belongs only to FmOperator"},
    };
    Patch base = small_patch();
    base.nodes.push_back(node(2, NodeKind::ladder_filter(synth::LadderMode::Lowpass)));
    base.nodes.push_back(node(3, NodeKind::filter(synth::FilterMode::Lowpass)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        Patch patch = base;
        // apply_wiring_edit works on the patch it is given, so each case gets a fresh copy to
        // compare with base afterwards.
        EXPECT_EQ(refusal(apply_wiring_edit(patch, edits::SelectNumericLaw{c.which, NodeId{c.node}, 1})), c.refusal);
        EXPECT_EQ(patch, base);
    }
    // The accepted counterpart of the first case: the ladder sits at index 2, after nodes 0 and 1,
    // and its choice has a floor of 42.
    Patch ladder = edited(base, edits::SelectNumericLaw{NumericLaw::Filter, NodeId{2}, 1});
    EXPECT_EQ(ladder.nodes[2].filter_numerics, synth::FilterNumerics::Binary64);
    EXPECT_EQ(ladder.schema_version, 42u);
    // Called directly with an edit of another type, both functions must answer with a refusal.
    EXPECT_EQ(refusal(apply_precision_selection(ladder, edits::Rename{"x"})), "edit is not a precision selection");
    EXPECT_EQ(refusal(apply_numeric_law_selection(ladder, edits::Rename{"x"})), "edit is not a numeric-law selection");
}

TEST(MappingInput, Binary64NeedsTheChoiceAndBinary32IsWidened) {
    Patch patch = small_patch();
    // Without the mapping choice a binary64 value is refused and not rounded, even for 0.5, which
    // binary32 could hold exactly.
    EXPECT_EQ(convert_mapping_input(patch, synth::MappingValue::binary64(0.5)).error().text(),
              "binary64 mapping input requires an explicit mapping precision choice");
    EXPECT_EQ(convert_mapping_input(patch, synth::MappingValue::binary32(0.5f)).value(),
              synth::MappingValue::binary32(0.5f));
    patch.set_mapping_precision(true);
    // Widening keeps the value the float really has: 0.1f becomes about 0.100000001490116, not the
    // double 0.1. The cast in the expected value is needed for that reason.
    EXPECT_EQ(convert_mapping_input(patch, synth::MappingValue::binary32(0.1f)).value(),
              synth::MappingValue::binary64(static_cast<double>(0.1f)));
}

}  // namespace
}  // namespace orrin::sound_design
