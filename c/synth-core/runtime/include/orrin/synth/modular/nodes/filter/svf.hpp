// The per-voice `filter` node (one response of a binary32 trapezoidal
// state-variable filter) and the key-tracking and gain caches every filter
// node shares: exp2 and pow are redone only when their input changes bit for
// bit, so a steady control costs no transcendental per sample.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "orrin/base/bit_cast.hpp"
#include "orrin/filter/svf/design.hpp"
#include "orrin/synth/modular/nodes/state/kernels.hpp"
#include "orrin/synth/modular/patch/node_kind.hpp"

namespace orrin::synth {

// Cutoff factor 2^(st/12), st = (note - 60) * tracking + offset held to +-192.
struct KeyTracking {
    std::uint32_t st_bits = 0x7fc00000u;  // a NaN: the first call computes
    float factor_value = 1.0f;

    // Inline: a filter calls it every sample, mostly with the st of the call
    // before; exp2 is out of line.
    float factor(float note, float tracking, float offset) noexcept {
        const float st = std::clamp((note - 60.0f) * tracking + offset, -192.0f, 192.0f);
        if (orrin::bit_cast<std::uint32_t>(st) != st_bits) recompute(st);
        return factor_value;
    }
    void recompute(float st) noexcept;
};

struct KeyTracking64 {
    std::uint64_t st_bits = 0x7ff8000000000000ull;
    double factor_value = 1.0;

    double factor(double note, double tracking, double offset) noexcept;
};

// A dB gain: not finite -> 0 dB, else clamped to low..high dB.
double gain_db_sanitize(double db, double low, double high) noexcept;

// The last sanitized dB value (bit for bit) and its factor 10^(dB/20).
struct GainCache {
    std::uint64_t db_bits = 0x7ff8000000000000ull;
    double factor_value = 1.0;

    double factor(double sanitized_db) noexcept;
};

struct FilterNodeState {
    KeyTracking tracking;
    filter::SvfDesign design;
    FilterMode response = FilterMode::Lowpass;

    FilterNodeState(float rate, FilterMode mode) noexcept : design(filter::SvfDesign::create(rate)), response(mode) {}
    // Note start / voice reset: integrators to 0.
    void clear() noexcept { design.ic1eq = design.ic2eq = 0.0f; }
};

}  // namespace orrin::synth
