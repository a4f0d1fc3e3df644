// The envelope filter: a state-variable filter swept between a base cutoff
// and a span of octaves above it by an envelope follower on a filtered
// sidechain, morphing from low-pass through band-pass to high-pass; the
// change it makes is high-passed so the dry signal's low end stays.
#pragma once

#include <array>
#include <span>

#include "orrin/filter/svf/design.hpp"
#include "orrin/fx/graph/control.hpp"

namespace orrin::fx {

// Controls: frequency, envelope_span, q, mix, envelope_morph,
// envelope_direction, envelope_body_hz, gain_db, threshold_db, attack_ms,
// release_ms, envelope_contour, stereo_link, low_cut_hz, high_cut_hz,
// rms_blend, detector_ms, listen_key.
inline constexpr std::size_t kEnvelopeFilterControls = 18;

struct EnvelopeFollower {
    double peak = 0.0;
    double mean_square = 0.0;
    double envelope = 0.0;
};

struct EnvelopeFilter {
    std::array<double, kEnvelopeFilterControls> cache{};
    std::array<filter::SvfDesign64, 2> body;  // tuned to envelope_body_hz, Q 1/sqrt 2
    std::array<filter::SvfDesign64, 2> sweep;
    std::array<EnvelopeFollower, 2> followers{};
    double base = 0.0;  // Hz
    double top = 0.0;   // Hz
    // top / base with its logarithm's parts for the sweep law (when `span_kept`).
    double span = 0.0;
    double span_log_high = 0.0;
    double span_log_low = 0.0;
    bool span_kept = false;
    ParameterRamps sidechain;
    double peak_decay = 0.0;  // an 8 ms decay per sample
    double attack_coefficient = 0.0;
    double release_coefficient = 0.0;
    double detector_coefficient = 0.0;
    double wet_trim = 1.0;
    double sensitivity = 1.0;
    ParameterRamp direction;  // 5 ms
    ParameterRamp listen;     // 4 ms
    std::array<float, 2> cutoffs{};
    float sample_rate = 0.0f;

    explicit EnvelopeFilter(double rate) noexcept : sidechain(rate) {}
};

EnvelopeFilter envelope_filter_new(std::span<const double> controls, float rate) noexcept;
void envelope_filter_update(EnvelopeFilter& state, std::span<const double> controls) noexcept;
StereoFrame envelope_filter_process(EnvelopeFilter& state, float left, float right) noexcept;
void envelope_filter_reset(EnvelopeFilter& state) noexcept;
// `mix`, `listen` and `body` are the node's slot targets of those controls.
bool envelope_filter_at_rest(const EnvelopeFilter& state, double mix, double listen, double body) noexcept;
// The cutoff in Hz for a (linked) envelope at the current direction.
double envelope_cutoff(const EnvelopeFilter& state, double envelope) noexcept;

}  // namespace orrin::fx
