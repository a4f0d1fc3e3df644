#include "orrin/synth/engine/node_work.hpp"

#include <cstdint>
#include <limits>

namespace orrin::synth {

namespace {

using D = WorkDimension;

void add(WorkCounts& counts, D dimension, std::uint64_t amount) noexcept {
    std::uint64_t& c = counts[dimension];
    if (__builtin_add_overflow(c, amount, &c)) c = std::numeric_limits<std::uint64_t>::max();
}

}  // namespace

void tally_node_storage(const NodeSpec& node, WorkCounts& counts) noexcept {
    const std::uint64_t count = node.kind.count().value_or(0);
    const bool precise_sync = node.sync_filter == SyncFilter::Cubic;
    switch (node.kind.code()) {
        case NodeKindCode::Oscillator:
            add(counts, D::NodeEvaluations,
                (node.oscillator_phase_law == AccuracyLaw::Accurate ? 1 : 0) +
                    (node.oscillator_tuning_law == PrecisionLaw::Binary64 ? 1 : 0));
            break;
        case NodeKindCode::SyncOscillator: add(counts, D::NodeEvaluations, precise_sync ? 34 : 18); break;
        case NodeKindCode::MultiWaveOscillator: add(counts, D::NodeEvaluations, precise_sync ? 121 : 57); break;
        case NodeKindCode::Wavefolder: add(counts, D::NodeEvaluations, 16); break;
        case NodeKindCode::CombResonator: add(counts, D::NodeEvaluations, 32); break;
        case NodeKindCode::Unison: add(counts, D::UnisonSteps, count); break;
        case NodeKindCode::FmOperator:
            if (node.phase_source_law == PhaseSourceLaw::Reconstructed20) {
                add(counts, D::FmSteps, 32);
                add(counts, D::NodeEvaluations, 3878);
            } else {
                add(counts, D::FmSteps, 1);
            }
            break;
        case NodeKindCode::Additive:
            add(counts, D::AdditiveSteps, count);
            add(counts, D::EnvelopeSteps, count);
            break;
        case NodeKindCode::Wavetable:
            if (node.phase_source_law == PhaseSourceLaw::Moment20) {
                add(counts, D::MomentSteps, 1);
                add(counts, D::MomentCandidateLimit, 16385);
                add(counts, D::MomentComponentLimit, 81921);
            } else {
                add(counts, D::WavetableSteps, 1);
            }
            break;
        case NodeKindCode::Lfo:
            add(counts, D::NodeEvaluations, node.lfo_phase_law == AccuracyLaw::Accurate ? 1 : 0);
            break;
        case NodeKindCode::Envelope:
            add(counts, D::EnvelopeSteps, 1);
            add(counts, D::NodeEvaluations, node.envelope_law == AccuracyLaw::Accurate ? 1 : 0);
            break;
        case NodeKindCode::Filter: add(counts, D::SvfSteps, 1); break;
        case NodeKindCode::StateVariableFilter:
            add(counts, D::SvfSteps, 1);
            add(counts, D::NodeEvaluations, 8);
            break;
        case NodeKindCode::LadderFilter: add(counts, D::LadderSteps, 1); break;
        case NodeKindCode::FilterBank: add(counts, D::SvfSteps, 28); break;
        case NodeKindCode::Noise: add(counts, D::NoiseSteps, 1); break;
        case NodeKindCode::ColoredNoise: add(counts, D::NoiseSteps, count + 1); break;
        case NodeKindCode::PhysicalNoise: add(counts, D::NoiseSteps, 2 * count + 1); break;
        case NodeKindCode::SampleHoldBank: add(counts, D::NodeEvaluations, 7 * count + 1); break;
        case NodeKindCode::TriggerDelay: add(counts, D::NodeEvaluations, 5 * count + 32); break;
        case NodeKindCode::Slew: add(counts, D::SlewSteps, 1); break;
        case NodeKindCode::MusicalClock: add(counts, D::NodeEvaluations, 8); break;
        case NodeKindCode::SequentialSwitch: add(counts, D::NodeEvaluations, count); break;
        case NodeKindCode::ControlSequencer: add(counts, D::NodeEvaluations, 4 * count + 32); break;
        case NodeKindCode::UnitDelay: add(counts, D::NodeEvaluations, 1); break;
        case NodeKindCode::ContourEnvelope: add(counts, D::EnvelopeSteps, 1); break;
        case NodeKindCode::FunctionGenerator: add(counts, D::EnvelopeSteps, count); break;
        case NodeKindCode::SpectralMorph:
            add(counts, D::AdditiveSteps, count);
            add(counts, D::EnvelopeSteps, count);
            add(counts, D::MorphSteps, count);
            break;
        case NodeKindCode::SamplePlayer: add(counts, D::SampleSteps, 2); break;
        case NodeKindCode::Granular:
            add(counts, D::EnvelopeSteps, count);
            add(counts, D::SampleSteps, count);
            add(counts, D::GrainSteps, count);
            break;
        case NodeKindCode::Performance:
        case NodeKindCode::Mixer:
        case NodeKindCode::Vca:
        case NodeKindCode::Math:
        case NodeKindCode::SampleHold:
        case NodeKindCode::StepSequencer:
        case NodeKindCode::Constant:
        case NodeKindCode::Output: break;
    }
}

}  // namespace orrin::synth
