#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <variant>

#include "octave/svf_cascade.hpp"
#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "shared/studio_helpers.hpp"
#include "spatial/rotary_ops.hpp"

namespace orrin::fx {
namespace {

enum Control : std::size_t {
    kMode,
    kBalance,
    kDoppler,
    kMix,
    kHornSlowHz,
    kHornFastHz,
    kHornAccelerationMs,
    kHornDecelerationMs,
    kDrumSlowHz,
    kDrumFastHz,
    kDrumAccelerationMs,
    kDrumDecelerationMs,
    kCrossoverHz,
    kMicDistanceM,
    kMicAngleDegrees,
    kDirectivity,
    kHighCutHz,
    kGainDb,
};

constexpr double kSpeedOfSound = 343.0;
constexpr double kButterworthQ = 0.7071067811865476;

bool differs(double a, double b) noexcept { return !(a == b); }
float clean(float x) noexcept { return std::isfinite(x) ? x : 0.0f; }

// Covers 90 % of a speed change in `ms`.
double speed_coefficient(double ms, double rate) noexcept {
    return -math::expm1(-1000.0 * std::numbers::ln10 / (ms * rate));
}

Rotor make_rotor(std::uint64_t capacity, double radius, double floor, double direction, double offset) {
    Rotor r{HistoryBuffer(capacity), HistoryBuffer(capacity)};
    r.radius = radius;
    r.floor = floor;
    r.direction = direction;
    r.phase_offset = offset;
    return r;
}

RotaryChannel make_channel(float rate, std::uint64_t capacity) {
    return RotaryChannel{HistoryBuffer(capacity), HistoryBuffer(capacity), Lr4Split::create(rate), 0.0f};
}

}  // namespace

Lr4Split Lr4Split::create(float rate) noexcept {
    return Lr4Split{{filter::SvfDesign64::create(rate), filter::SvfDesign64::create(rate)}};
}

void Lr4Split::tune(double crossover_hz) noexcept {
    for (filter::SvfDesign64& s : sections) s.set_cutoff_q(crossover_hz, kButterworthQ);
}

std::pair<double, double> Lr4Split::split(double x) noexcept {
    const filter::SvfOutputs64 first = filter::svf_tick_flushed(sections[0], x);
    const double k = sections[0].k;
    const double low = filter::svf_tick_flushed(sections[1], first.low).low;
    const double high = ((x - k * first.band - first.low) + first.low - k * first.band) - low;
    return {low, high};
}

void Lr4Split::clear() noexcept { svf_clear_states(sections); }

bool Lr4Split::silent() const noexcept {
    return std::all_of(sections.begin(), sections.end(),
                       [](const filter::SvfDesign64& s) { return s.ic1eq == 0.0 && s.ic2eq == 0.0; });
}

void Rotor::step(double rate) noexcept {
    if (std::abs(target_speed - speed) < 1e-8) {
        speed = target_speed;
    } else {
        speed += (target_speed - speed) * (target_speed >= speed ? acceleration : deceleration);
    }
    const double p = phase;
    phase = studio::advance_phase(p, speed / rate);
    const double angle = (p + phase_offset) * direction;
    // One reduction for both, with the bits of each alone.
    double s = 0.0, c = 0.0;
    math::sincos(angle, s, c);
    cosine.push(flush_subnormal(static_cast<float>(c)));
    sine.push(flush_subnormal(static_cast<float>(s)));
}

namespace {

// Several rotor-to-mic paths side by side: each lane's passes are the one-path
// arithmetic in its order (so its bits), and the lanes' independent chains of
// reads and square roots overlap instead of waiting on one another.
template <std::size_t N>
std::array<RotorPath, N> rotor_paths(const std::array<const Rotor*, N>& rotors, const std::array<MicDirection, N>& mics,
                                     double distance, double sigma) noexcept {
    std::array<double, N> tau{}, cos_psi{}, g{};
    tau.fill(distance * sigma);
    cos_psi.fill(1.0);
    for (int pass = 0; pass < 3; ++pass) {
        // Unrolled, so the lanes' chains interleave at -O2 too.
#pragma GCC unroll 4
        for (std::size_t i = 0; i < N; ++i) {
            const Rotor& rotor = *rotors[i];
            const double r = rotor.radius;
            const double cx = history_read_linear(rotor.cosine, tau[i] + 1.0);
            const double sy = history_read_linear(rotor.sine, tau[i] + 1.0);
            cos_psi[i] = std::clamp(sy * mics[i].y + cx * mics[i].x, -1.0, 1.0);
            g[i] = std::sqrt(r * r + distance * distance - 2.0 * r * distance * cos_psi[i]);
            tau[i] = g[i] * sigma;
        }
    }
    std::array<RotorPath, N> paths{};
    for (std::size_t i = 0; i < N; ++i) {
        const Rotor& rotor = *rotors[i];
        const double facing = (distance * cos_psi[i] - rotor.radius) / g[i] + 1.0;
        paths[i] = {g[i] * sigma, (1.0 - rotor.floor) * facing * facing * 0.25 + rotor.floor};
    }
    return paths;
}

}  // namespace

RotorPath rotor_path(const Rotor& rotor, MicDirection mic, double distance, double sigma) noexcept {
    return rotor_paths<1>({&rotor}, {mic}, distance, sigma)[0];
}

RotarySpeaker::RotarySpeaker(float rate, std::uint64_t capacity, std::span<const double> values)
    : channels{make_channel(rate, capacity), make_channel(rate, capacity)},
      drum(make_rotor(capacity, 0.14, 0.62, -2.0 * std::numbers::pi, 0.25)),
      horn(make_rotor(capacity, 0.17, 0.24, 2.0 * std::numbers::pi, 0.0)),
      sample_rate(rate) {
    copies.fill(std::numeric_limits<double>::quiet_NaN());
    rotary_speaker_update(*this, values);
    rotary_speaker_reset(*this);
}

void rotary_speaker_update(RotarySpeaker& s, std::span<const double> v) noexcept {
    check(v.size() == RotarySpeaker::kControls, "rotary speaker descriptor shape");
    const double rate = s.sample_rate;
    const double mode = std::trunc(std::min(255.0, std::max(0.0, v[kMode])));
    if (mode == 1.0) {
        s.drum.target_speed = v[kDrumFastHz];
        s.horn.target_speed = v[kHornFastHz];
    } else if (mode == 2.0) {
        s.drum.target_speed = s.horn.target_speed = 0.0;
    } else {
        s.drum.target_speed = v[kDrumSlowHz];
        s.horn.target_speed = v[kHornSlowHz];
    }
    const auto changed = [&](Control c) { return differs(v[c], s.copies[c]); };
    if (changed(kDrumAccelerationMs) || changed(kDrumDecelerationMs)) {
        s.drum.acceleration = speed_coefficient(v[kDrumAccelerationMs], rate);
        s.drum.deceleration = speed_coefficient(v[kDrumDecelerationMs], rate);
    }
    if (changed(kHornAccelerationMs) || changed(kHornDecelerationMs)) {
        s.horn.acceleration = speed_coefficient(v[kHornAccelerationMs], rate);
        s.horn.deceleration = speed_coefficient(v[kHornDecelerationMs], rate);
    }
    if (changed(kCrossoverHz)) {
        for (RotaryChannel& c : s.channels) c.split.tune(v[kCrossoverHz]);
    }
    if (changed(kMicAngleDegrees)) {
        const double half = v[kMicAngleDegrees] * 0.017453292519943295 / 2.0;
        const double c = math::cos(half);
        const double sn = math::sin(half);
        s.mics = {MicDirection{c, -sn}, MicDirection{c, sn}};
    }
    if (changed(kHighCutHz)) {
        const double sigma = math::sin(std::numbers::pi * v[kHighCutHz] / rate);
        const double y = 2.0 * sigma * sigma;
        s.high_cut = static_cast<float>(std::sqrt((2.0 + y) * y) - y);
    }
    if (changed(kGainDb)) s.wet_trim = static_cast<float>(math::pow(10.0, v[kGainDb] / 20.0));
    std::copy_n(v.begin(), s.copies.size(), s.copies.begin());
}

namespace {

float channel_output(RotarySpeaker& s, std::size_t c, float input, const RotorPath& drum,
                     const RotorPath& horn) noexcept {
    const std::array<double, RotarySpeaker::kControls>& v = s.copies;
    RotaryChannel& channel = s.channels[c];
    const double sigma = static_cast<double>(s.sample_rate) / kSpeedOfSound;
    const double distance = v[kMicDistanceM];
    const double fixed = distance * sigma;
    const double drum_weight = 1.0 - std::max(v[kBalance], 0.0);
    const double horn_weight = 1.0 + std::min(v[kBalance], 0.0);
    const double doppler = v[kDoppler];
    const double directivity = v[kDirectivity];

    const auto [low, high] = channel.split.split(input);
    const float y_drum = history_read_interpolated(channel.low, fixed + (drum.delay - fixed) * doppler);
    channel.low.push(flush_subnormal(static_cast<float>(low)));
    const float y_horn = history_read_interpolated(channel.high, fixed + (horn.delay - fixed) * doppler);
    channel.high.push(flush_subnormal(static_cast<float>(high)));

    const auto weight = [&](const RotorPath& path, double band_weight) {
        return static_cast<float>(((path.gain - 1.0) * directivity + 1.0) * (band_weight * (fixed / path.delay)));
    };
    const float sum = y_drum * weight(drum, drum_weight) + y_horn * weight(horn, horn_weight);
    channel.cabinet = flush_subnormal((sum - channel.cabinet) * s.high_cut + channel.cabinet);
    return channel.cabinet * s.wet_trim;
}

}  // namespace

StereoFrame rotary_speaker_process(RotarySpeaker& s, StereoFrame in) noexcept {
    const float left = clean(in.left);
    const float right = clean(in.right);
    const double rate = s.sample_rate;
    s.drum.step(rate);
    s.horn.step(rate);
    // The paths read only the rotors' angle lines, which the channels do not write.
    const double sigma = rate / kSpeedOfSound;
    const std::array<RotorPath, 4> paths =
        rotor_paths<4>({&s.drum, &s.drum, &s.horn, &s.horn}, {s.mics[0], s.mics[1], s.mics[0], s.mics[1]},
                       s.copies[kMicDistanceM], sigma);
    const float wet_left = channel_output(s, 0, left, paths[0], paths[2]);
    const float wet_right = channel_output(s, 1, right, paths[1], paths[3]);
    const auto m = static_cast<float>(s.copies[kMix]);
    if (m == 0.0f) return {left, right};
    return {left * (1.0f - m) + wet_left * m, wet_right * m + (1.0f - m) * right};
}

void rotary_speaker_reset(RotarySpeaker& s) noexcept {
    for (RotaryChannel& c : s.channels) {
        c.low.clear();
        c.high.clear();
        c.split.clear();
        c.cabinet = 0.0f;
    }
    for (Rotor* r : {&s.drum, &s.horn}) {
        r->cosine.clear();
        r->sine.clear();
        r->phase = 0.0;
        r->speed = r->target_speed;
    }
}

bool rotary_speaker_at_rest(const RotarySpeaker& s) noexcept {
    return std::all_of(s.channels.begin(), s.channels.end(), [](const RotaryChannel& c) {
        return c.split.silent() && c.cabinet == 0.0f && c.low.is_silent() && c.high.is_silent();
    });
}

namespace detail {

RotarySpeaker* StudioOps<StudioKind::RotarySpeaker>::construct(const StorageShape& shape,
                                                               std::span<const double> values) {
    const auto* lines = std::get_if<LinesShape>(&shape);
    check(lines != nullptr && lines->studio == StudioKind::RotarySpeaker && lines->layout.count == 4 &&
              lines->copies == 2,
          kPlannedLayoutMessage);
    return new RotarySpeaker(static_cast<float>(lines->sample_rate), lines->layout.lines[0].samples, values);
}

bool StudioOps<StudioKind::RotarySpeaker>::matches(const State& state, const StorageShape& shape) noexcept {
    const auto* lines = std::get_if<LinesShape>(&shape);
    if (lines == nullptr || lines->studio != StudioKind::RotarySpeaker || lines->copies != 2 ||
        lines->layout.count != 4 || static_cast<float>(lines->sample_rate) != state.sample_rate) {
        return false;
    }
    const std::uint64_t capacity = state.drum.cosine.capacity();
    return std::all_of(lines->layout.view().begin(), lines->layout.view().end(),
                       [capacity](const HistoryLine& line) { return line.samples == capacity; });
}

dsp::StorageSize StudioOps<StudioKind::RotarySpeaker>::allocation(const State& state) noexcept {
    const std::uint64_t line_bytes = state.drum.cosine.capacity() * sizeof(float);
    return {sizeof(State) + 8 * line_bytes, 1 + 8};
}

}  // namespace detail
}  // namespace orrin::fx
