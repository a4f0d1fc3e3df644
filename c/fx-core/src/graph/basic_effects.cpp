/*
 * Shapes one sample at a time with a clipping curve chosen by mode, between a drive gain and an
 * output level. Building or updating the state turns the decibel drive into a linear factor in
 * both channels, so soft_clip has no decibel conversion to do. The applied pair remembers the last
 * controls and lets an unchanged update return early.
 */
#include "orrin/fx/graph/basic_effects.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::fx {
namespace {

void configure(ClipperChannel& channel, float drive_db, float level) noexcept {
    channel.drive = math::powf(10.0f, drive_db / 20.0f);
    channel.level = level;
}

}  // namespace

SoftClipperState soft_clipper_new(SoftClipperMode mode, double drive_db, double level) noexcept {
    SoftClipperState state;
    state.left.mode = state.right.mode = mode;
    state.applied = {static_cast<float>(drive_db), static_cast<float>(level)};
    configure(state.left, state.applied[0], state.applied[1]);
    configure(state.right, state.applied[0], state.applied[1]);
    return state;
}

void soft_clipper_update(SoftClipperState& state, double drive_db, double level) noexcept {
    const std::array<float, 2> next = {static_cast<float>(drive_db), static_cast<float>(level)};
    // Compared after narrowing to float, so a change too small for float costs no powf. A NaN
    // never equals itself and is configured again on each call.
    if (next == state.applied) return;
    state.applied = next;
    configure(state.left, next[0], next[1]);
    configure(state.right, next[0], next[1]);
}

float soft_clip(const ClipperChannel& channel, float x) noexcept {
    // Two ranges are kept: v, within 3, feeds the exponential curves, and c, within 1, feeds the
    // cubic and hard ones.
    const float v = std::clamp(x * channel.drive, -3.0f, 3.0f);
    const float c = std::clamp(v, -1.0f, 1.0f);
    float shaped = c;
    switch (channel.mode) {
        // At c = 1 this gives 1 - 1/3 = 2/3, and the slope 1 - c * c is 0 there, so the curve
        // joins the clamped region without a corner.
        case SoftClipperMode::Cubic: shaped = c - c * c * c / 3.0f; break;
        case SoftClipperMode::Tanh: shaped = math::tanhf(v); break;
        case SoftClipperMode::Hard: break;
        case SoftClipperMode::Asymmetric:
            shaped = v > 0.0f ? 1.0f - math::expf(-2.0f * v) : math::expf(2.0f * v) - 1.0f;
            break;
    }
    return shaped * channel.level;
}

bool soft_clipper_at_rest(const SoftClipperState& state) noexcept {
    return std::isfinite(state.left.drive) && std::isfinite(state.left.level) && std::isfinite(state.right.drive) &&
           std::isfinite(state.right.level);
}

}  // namespace orrin::fx
