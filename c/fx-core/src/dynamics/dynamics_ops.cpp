/*
 * Holds the out-of-line parts of the studio operations: the envelope filter's rest test, the
 * limiter's build and update from plain control values, and the expander's storage handling. The
 * expander's construct, matches and allocation must agree on one layout, its lookahead mode, frame
 * count and rate.
 */
#include "dynamics/dynamics_ops.hpp"

#include <variant>

#include "orrin/base/assert.hpp"

namespace orrin::fx::detail {

bool StudioOps<StudioKind::EnvelopeFilter>::at_rest(const State& s, std::span<const ControlSlot> slots) noexcept {
    using P = EffectParameter;
    return envelope_filter_at_rest(s, studio_slot_target(slots, P::Mix), studio_slot_target(slots, P::ListenKey),
                                   studio_slot_target(slots, P::EnvelopeBodyHz));
}

namespace {

// The eight values fill the record by position, so their order must stay that of its fields.
LimiterSettings limiter_settings(std::span<const double> values) noexcept {
    const std::array<float, 8> v = limiter_settings_values(values);
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
}

}  // namespace

Limiter limiter_from_values(std::span<const double> values, float rate) noexcept {
    return true_peak_limiter_new(limiter_settings(values), rate);
}

void limiter_update_values(Limiter& state, std::span<const double> values) noexcept {
    true_peak_limiter_update(state, limiter_settings(values));
}

// The shape must hold the lookahead alternative, which is checked before it is read. The caller
// takes ownership of the released pointer.
ExpanderState* StudioOps<StudioKind::Expander>::construct(const StorageShape& shape, std::span<const double> values) {
    const auto* lookahead = std::get_if<LookaheadShape>(&shape);
    check(lookahead != nullptr, kPlannedLayoutMessage);
    return expander_new(values, lookahead->lookahead, lookahead->sample_rate).release();
}

// Another kind of shape is a plain mismatch here, not a failed check.
bool StudioOps<StudioKind::Expander>::matches(const State& s, const StorageShape& shape) noexcept {
    const auto* lookahead = std::get_if<LookaheadShape>(&shape);
    return lookahead != nullptr && lookahead->lookahead == s.mode && lookahead->frames == s.lookahead.frames &&
           static_cast<double>(lookahead->sample_rate) == s.sample_rate;
}

// One allocation for the record, plus what the delay's frames take.
dsp::StorageSize StudioOps<StudioKind::Expander>::allocation(const State& s) noexcept {
    const dsp::StorageSize buffer = dsp::StorageSize::of_buffer(sizeof(LookaheadDelay::Frame) * s.lookahead.frames);
    return {sizeof(State) + buffer.bytes, 1 + buffer.allocations};
}

}  // namespace orrin::fx::detail
