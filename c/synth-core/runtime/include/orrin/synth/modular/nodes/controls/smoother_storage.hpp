// The per-parameter smoothers of one node in one of three precision forms.
// A write sets a target; each step moves the current value one one-pole step
// towards it. Steps never allocate.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "orrin/base/bit_cast.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/storage/voice/plan.hpp"
#include "orrin/synth/smoothing/wide_ramp.hpp"

namespace orrin::synth {

struct Smoother32 {
    float current = 0.0f;
    float target = 0.0f;
    float coefficient = 1.0f;
    friend bool operator==(const Smoother32&, const Smoother32&) = default;
};

struct Smoother64 {
    double current = 0.0;
    double target = 0.0;
    double coefficient = 1.0;
    friend bool operator==(const Smoother64&, const Smoother64&) = default;
};

// Extended entries keep the current value as (high + low) × 2^-512.
using SmootherExtended = WideRampState;

// Coefficient laws (ramp in ms, rate in Hz).
float smoother_coefficient_binary32(float ramp_ms, float rate) noexcept;
double smoother_coefficient_binary64(double ramp_ms, double rate) noexcept;

// One step; true when the stored state changed. `value` receives the new
// effective value. The binary32 step is inline: voices take it for every
// performance lane at every sub-sample.
inline bool smoother_step(Smoother32& s, float& value) noexcept {
    const float before = s.current;
    s.current = (s.target - s.current) * s.coefficient + s.current;
    value = s.current;
    return orrin::bit_cast<std::uint32_t>(before) != orrin::bit_cast<std::uint32_t>(s.current);
}
bool smoother_step(Smoother64& s, double& value) noexcept;
bool smoother_step(SmootherExtended& s, double& value) noexcept;

class SmootherStorage {
public:
    using Entries = std::variant<std::vector<Smoother32>, std::vector<Smoother64>, std::vector<SmootherExtended>>;

    // Entries resting at the stored values (binary64 values for the wider
    // forms), one per descriptor.
    static SmootherStorage build(std::span<const ParameterDescriptor> descriptors, std::span<const double> values,
                                 SmootherForm form, float rate);

    SmootherForm form() const noexcept { return static_cast<SmootherForm>(entries_.index()); }
    std::size_t size() const noexcept;
    Entries& entries() noexcept { return entries_; }
    const Entries& entries() const noexcept { return entries_; }

    friend bool operator==(const SmootherStorage&, const SmootherStorage&) = default;

private:
    Entries entries_;
};

}  // namespace orrin::synth
