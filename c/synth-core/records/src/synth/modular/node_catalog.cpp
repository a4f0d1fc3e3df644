/*
 * Decides whether a node kind's settings can be built and turns each refusal into text.
 * validate_kind reports the first rule broken as a KindError, taking the error for a bad count
 * from the kind's record, and message gives the wording for that error.
 */
#include "orrin/synth/modular/node_catalog.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/kinds/records.hpp"

namespace orrin::synth::node_catalog {

namespace {

constexpr std::uint16_t kCombMinimumHz = 20;
constexpr std::uint16_t kCombMaximumHz = 1000;

// Precondition: the kind is a counted one, since other records hold no count error to return.
KindError count_error(NodeKindCode code) noexcept {
    const auto error = kinds::record(code).count_error;
    check(error.has_value(), "node catalog: a count error for a kind without a count");
    return *error;
}

}  // namespace

// The limits are spelled out in the text, so a changed count_maximum or comb limit needs its
// sentence changed too. A value matching no case yields an empty string.
std::string message(KindError error) {
    switch (error) {
        case KindError::CombMinimumFrequency:
            return "comb construction: comb construction minimum must be in 20..=1000 Hz";
        case KindError::UnisonOscillators: return "unison source requires 1..=16 oscillators";
        case KindError::AdditivePartials: return "additive source requires 1..=64 partials";
        case KindError::NoiseSections: return "colored noise requires 1..=32 spectrum sections";
        case KindError::SampleHoldBankChannels: return "sample/hold bank requires 1..=32 channels";
        case KindError::TriggerDelayChannels: return "trigger delay requires 1..=32 channels";
        case KindError::SequentialSwitchChannels: return "sequential switch requires 1..=16 channels";
        case KindError::ControlSequencerSteps: return "control sequencer requires 1..=32 steps";
        case KindError::FunctionGeneratorSegments: return "function generator requires 1..=64 segments";
        case KindError::GranularGrains: return "granular source requires 1..=64 grains";
        case KindError::UnaddressablePort: return "node catalog has an unaddressable port or forward input fallback";
    }
    return {};
}

Status<KindError> validate_kind(const NodeKind& kind) noexcept {
    // Kinds that report no minimum frequency skip this test. Both ends are allowed: 20 and 1000
    // pass, 19 and 1001 fail.
    if (const auto hz = kind.minimum_frequency_hz(); hz && (*hz < kCombMinimumHz || *hz > kCombMaximumHz)) {
        return fail(KindError::CombMinimumFrequency);
    }
    // Tested before the port lists are fetched, so those are read only for a count within its
    // limits.
    if (!kind.count_in_range()) return fail(count_error(kind.code()));
    if (!port_lists_addressable(kind.inputs(), kind.outputs())) return fail(KindError::UnaddressablePort);
    return {};
}

}  // namespace orrin::synth::node_catalog
