/*
 * Pins how much work a node is charged for, split over several dimensions. A node specification
 * goes through the tally function, which adds to a set of counters, and the result is compared
 * with a short list of expected contributions. One table covers the kinds with default laws, a
 * second covers laws that add or replace work, and the last test covers adding to counters that
 * are already in use.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "node_kind_fixtures.hpp"
#include "orrin/synth/engine/node_work.hpp"

namespace orrin::synth {
namespace {

using D = WorkDimension;
using C = NodeKindCode;
using Contribution = std::vector<std::pair<D, std::uint64_t>>;

// Builds full counters from a sparse list. Dimensions left out keep their initial value, so the
// comparison also fails if a node is charged in a dimension the list does not name.
WorkCounts counts_of(const Contribution& contribution) {
    WorkCounts out;
    // Adding rather than assigning means that a dimension listed twice is summed.
    for (const auto& [d, n] : contribution) out[d] += n;
    return out;
}

// Starts from fresh counters because the tally adds to what it is given; reused ones would mix the
// nodes.
WorkCounts tally(const NodeSpec& node) {
    WorkCounts counts;
    tally_node_storage(node, counts);
    return counts;
}

// Every kind with count 3 (where it has one) and default laws.
TEST(TallyNodeStorage, EveryKindWithDefaultLaws) {
    // Rows follow the order of the kind codes, and a kind that costs nothing still needs its empty
    // row. Some kinds are charged in several dimensions at once: three partials of an additive
    // source cost 3 additive steps and 3 envelope steps, and a spectral morph adds 3 morph steps
    // to those.
    const std::vector<std::pair<C, Contribution>> table = {
        {C::Performance, {}},
        {C::Oscillator, {}},
        {C::SyncOscillator, {{D::NodeEvaluations, 18}}},
        {C::MultiWaveOscillator, {{D::NodeEvaluations, 57}}},
        {C::Wavefolder, {{D::NodeEvaluations, 16}}},
        {C::CombResonator, {{D::NodeEvaluations, 32}}},
        {C::Unison, {{D::UnisonSteps, 3}}},
        {C::FmOperator, {{D::FmSteps, 1}}},
        {C::Additive, {{D::AdditiveSteps, 3}, {D::EnvelopeSteps, 3}}},
        {C::Wavetable, {{D::WavetableSteps, 1}}},
        {C::Lfo, {}},
        {C::Envelope, {{D::EnvelopeSteps, 1}}},
        {C::Filter, {{D::SvfSteps, 1}}},
        {C::StateVariableFilter, {{D::SvfSteps, 1}, {D::NodeEvaluations, 8}}},
        {C::LadderFilter, {{D::LadderSteps, 1}}},
        {C::FilterBank, {{D::SvfSteps, 28}}},
        {C::Mixer, {}},
        {C::Vca, {}},
        {C::Math, {}},
        {C::Noise, {{D::NoiseSteps, 1}}},
        {C::ColoredNoise, {{D::NoiseSteps, 4}}},
        {C::PhysicalNoise, {{D::NoiseSteps, 7}}},
        {C::SampleHold, {}},
        {C::SampleHoldBank, {{D::NodeEvaluations, 22}}},
        {C::TriggerDelay, {{D::NodeEvaluations, 47}}},
        {C::Slew, {{D::SlewSteps, 1}}},
        {C::StepSequencer, {}},
        {C::MusicalClock, {{D::NodeEvaluations, 8}}},
        {C::SequentialSwitch, {{D::NodeEvaluations, 3}}},
        {C::ControlSequencer, {{D::NodeEvaluations, 44}}},
        {C::UnitDelay, {{D::NodeEvaluations, 1}}},
        {C::Constant, {}},
        {C::Output, {}},
        {C::ContourEnvelope, {{D::EnvelopeSteps, 1}}},
        {C::FunctionGenerator, {{D::EnvelopeSteps, 3}}},
        {C::SpectralMorph, {{D::AdditiveSteps, 3}, {D::EnvelopeSteps, 3}, {D::MorphSteps, 3}}},
        {C::SamplePlayer, {{D::SampleSteps, 2}}},
        {C::Granular, {{D::EnvelopeSteps, 3}, {D::SampleSteps, 3}, {D::GrainSteps, 3}}},
    };
    // A newly added kind makes this fail until it has a row of its own.
    ASSERT_EQ(table.size(), kNodeKindCount);
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Ties the position to the code, so a misplaced or repeated row is reported here and not
        // as a confusing difference in the counts.
        ASSERT_EQ(static_cast<std::size_t>(table[i].first), i);
        NodeSpec node;
        // Only the kind is set; the laws stay at the defaults of a new NodeSpec.
        node.kind = testing::kind_with_count(table[i].first, 3);
        EXPECT_EQ(tally(node), counts_of(table[i].second)) << name(table[i].first);
    }
}

TEST(TallyNodeStorage, LawsSelectTheOptionalWork) {
    struct Case {
        NodeKind kind;
        // Each lambda has its own type, so std::function is what lets them share one field.
        std::function<void(NodeSpec&)> set;
        Contribution contribution;
    };
    // Some laws add to the default cost and others replace it. Cubic sync raises the sync
    // oscillator from 18 to 34 evaluations, while Triangle gives the same 18 as the default row.
    // With Moment20 the wavetable loses its single wavetable step and is charged in three moment
    // dimensions instead. Reconstructed20 turns one FM step into 32 and adds 3878 evaluations.
    const Case cases[] = {
        {NodeKind::oscillator(OscillatorWaveform::Saw),
         [](NodeSpec& n) { n.oscillator_phase_law = AccuracyLaw::Accurate; },
         {{D::NodeEvaluations, 1}}},
        {NodeKind::oscillator(OscillatorWaveform::Saw),
         [](NodeSpec& n) {
             // The two laws are charged separately: the phase law alone costs 1 evaluation as in
             // the case above, and the tuning law adds a second.
             n.oscillator_phase_law = AccuracyLaw::Accurate;
             n.oscillator_tuning_law = PrecisionLaw::Binary64;
         },
         {{D::NodeEvaluations, 2}}},
        {NodeKind::sync_oscillator(OscillatorWaveform::Saw),
         [](NodeSpec& n) { n.sync_filter = SyncFilter::Cubic; },
         {{D::NodeEvaluations, 34}}},
        {NodeKind::sync_oscillator(OscillatorWaveform::Saw),
         [](NodeSpec& n) { n.sync_filter = SyncFilter::Triangle; },
         {{D::NodeEvaluations, 18}}},
        {NodeKind(C::MultiWaveOscillator),
         [](NodeSpec& n) { n.sync_filter = SyncFilter::Cubic; },
         {{D::NodeEvaluations, 121}}},
        {NodeKind(C::FmOperator),
         [](NodeSpec& n) { n.phase_source_law = PhaseSourceLaw::Reconstructed20; },
         {{D::FmSteps, 32}, {D::NodeEvaluations, 3878}}},
        {NodeKind::wavetable(1),
         [](NodeSpec& n) { n.phase_source_law = PhaseSourceLaw::Moment20; },
         {{D::MomentSteps, 1}, {D::MomentCandidateLimit, 16385}, {D::MomentComponentLimit, 81921}}},
        {NodeKind::lfo(LfoShape::Sine),
         [](NodeSpec& n) { n.lfo_phase_law = AccuracyLaw::Accurate; },
         {{D::NodeEvaluations, 1}}},
        {NodeKind(C::Envelope),
         [](NodeSpec& n) { n.envelope_law = AccuracyLaw::Accurate; },
         {{D::EnvelopeSteps, 1}, {D::NodeEvaluations, 1}}},
    };
    for (const Case& c : cases) {
        // A new node per case keeps the laws of one case out of the next.
        NodeSpec node;
        node.kind = c.kind;
        c.set(node);
        EXPECT_EQ(tally(node), counts_of(c.contribution)) << c.kind.name();
    }
}

TEST(TallyNodeStorage, AddsToTheRunningCountsAndSaturates) {
    NodeSpec node;
    node.kind = NodeKind(C::FmOperator);
    node.phase_source_law = PhaseSourceLaw::Reconstructed20;
    WorkCounts counts;
    // Existing counts are kept: 5 + 32 = 37.
    counts[D::FmSteps] = 5;
    // Only one below the largest value, so adding 3878 with ordinary unsigned arithmetic would
    // wrap round to 3876. A tiny total would then stand for a huge amount of work; the counter
    // must stop at the maximum instead.
    counts[D::NodeEvaluations] = std::numeric_limits<std::uint64_t>::max() - 1;
    tally_node_storage(node, counts);
    EXPECT_EQ(counts[D::FmSteps], 37u);
    EXPECT_EQ(counts[D::NodeEvaluations], std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace orrin::synth
