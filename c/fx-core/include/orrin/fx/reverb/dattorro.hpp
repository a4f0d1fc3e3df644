// The plate reverb: a mono pre-delay, four input all-pass diffusers, a tank of
// four delay lines joined by a 4x4 feedback matrix (each line with a damping
// low-pass, a 25 Hz low cut and a modulated all-pass), two output all-pass
// chains, a wet filter with stereo width and the dry/wet mix.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orrin/fx/graph/control.hpp"
#include "orrin/fx/graph/modulation.hpp"
#include "orrin/fx/graph/storage.hpp"
#include "orrin/fx/history/history.hpp"

namespace orrin::fx {

struct PlateAllpass {
    HistoryBuffer buffer;
    std::uint64_t base_delay = 0;  // the tank's modulated all-passes only
    float gain = 0.0f;
};

struct PlateReverb {
    std::array<PlateAllpass, 4> tank_allpasses;
    std::array<PlateAllpass, 4> input_allpasses;
    std::array<HistoryBuffer, 4> lines;
    std::array<float, 4> damping_states{};
    std::array<float, 4> low_cut_states{};
    std::array<float, 4> phases{};
    std::array<float, 4> phase_increments{};
    std::array<PlateAllpass, 4> output_allpasses;  // left first, left second, right first, right second
    HistoryBuffer predelay;
    std::uint64_t excursion = 0;
    RampedFilter wet_filter{48000.0f};
    float damping_coefficient = 0.0f;
    float low_cut_coefficient = 0.0f;
    OnePoleGlide diffusion;  // 18 ms
    OnePoleGlide tank_diffusion;
    float decay = 0.8f;
    float damping = 0.4f;
    float mix = 0.3f;
    float predelay_ms = 20.0f;
    float sample_rate = 48000.0f;
    bool started = false;
};

// Allocates the layout's 17 buffers; never on the render thread.
PlateReverb plate_reverb_new(const PlateLayout& layout);
// `decay`, `damping`, `mix`, `predelay_ms`; a value that is not finite keeps the stored one.
void plate_reverb_set_controls(PlateReverb& plate, const std::array<double, 4>& values) noexcept;
void plate_reverb_set_damping(PlateReverb& plate, double damping) noexcept;
void plate_reverb_set_diffusion(PlateReverb& plate, double diffusion, double tank_diffusion) noexcept;
StereoFrame plate_reverb_process(PlateReverb& plate, float left, float right) noexcept;
// The frames of `in` one after another with the controls held: the frame step's bits and state.
void plate_reverb_process_run(PlateReverb& plate, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept;
void plate_reverb_reset(PlateReverb& plate) noexcept;
bool plate_reverb_at_rest(const PlateReverb& plate) noexcept;

}  // namespace orrin::fx
