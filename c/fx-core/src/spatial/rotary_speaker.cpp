#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <variant>

#include <emmintrin.h>

#include "octave/svf_cascade.hpp"
#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/dsp/kernels/transcendental.hpp"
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

double Rotor::advance(double rate) noexcept {
    if (std::abs(target_speed - speed) < 1e-8) {
        speed = target_speed;
    } else {
        speed += (target_speed - speed) * (target_speed >= speed ? acceleration : deceleration);
    }
    return turn(speed / rate);
}

double Rotor::turn(double step) noexcept {
    const double p = phase;
    phase = studio::advance_phase(p, step);
    return (p + phase_offset) * direction;
}

void Rotor::store(double sine_value, double cosine_value) noexcept {
    cosine.push(flush_subnormal(static_cast<float>(cosine_value)));
    sine.push(flush_subnormal(static_cast<float>(sine_value)));
}

void Rotor::step(double rate) noexcept {
    // One reduction for both, with the bits of each alone.
    double s = 0.0, c = 0.0;
    math::sincos(advance(rate), s, c);
    store(s, c);
}

namespace {

// A pair of binary64 lanes; each lane takes the one-path arithmetic in its order.
using PathPair = double __attribute__((vector_size(16)));

double clamp_unit(double x) noexcept { return std::clamp(x, -1.0, 1.0); }
PathPair clamp_unit(PathPair x) noexcept {
    // std::clamp's comparisons lane by lane (a NaN stays): maxpd(-1, x) is
    // -1 > x ? -1 : x, and minpd(1, low) is 1 < low ? 1 : low, each taking
    // its second operand where either is NaN.
    const __m128d low = _mm_max_pd(_mm_set1_pd(-1.0), reinterpret_cast<__m128d>(x));
    return reinterpret_cast<PathPair>(_mm_min_pd(_mm_set1_pd(1.0), low));
}
double root(double x) noexcept { return std::sqrt(x); }
PathPair root(PathPair x) noexcept { return reinterpret_cast<PathPair>(_mm_sqrt_pd(reinterpret_cast<__m128d>(x))); }

// The rotors' four angle lines as the path passes read them: each rotor's
// cosine and sine lines are pushed together, so when they share their
// write position and size one index serves both; lanes 0, 1 the drum's,
// 2, 3 the horn's.
struct AngleLanes {
    std::array<const float*, 2> cosines{};
    std::array<const float*, 2> sines{};
    __m128i write{};
    __m128i size{};
    bool shared = false;
};

AngleLanes angle_lanes(const RotarySpeaker& s) noexcept {
    AngleLanes a;
    const Rotor& d = s.drum;
    const Rotor& h = s.horn;
    constexpr std::uint64_t kMost = std::uint64_t{1} << 30;
    a.shared = d.cosine.write_position() == d.sine.write_position() &&
               h.cosine.write_position() == h.sine.write_position() && d.cosine.capacity() == d.sine.capacity() &&
               h.cosine.capacity() == h.sine.capacity() && d.cosine.capacity() < kMost && h.cosine.capacity() < kMost &&
               d.cosine.capacity() != 0 && h.cosine.capacity() != 0;
    if (!a.shared) return a;
    a.cosines = {d.cosine.samples().data(), h.cosine.samples().data()};
    a.sines = {d.sine.samples().data(), h.sine.samples().data()};
    const auto dw = static_cast<std::int32_t>(d.cosine.write_position());
    const auto hw = static_cast<std::int32_t>(h.cosine.write_position());
    const auto ds = static_cast<std::int32_t>(d.cosine.capacity());
    const auto hs = static_cast<std::int32_t>(h.cosine.capacity());
    a.write = _mm_setr_epi32(dw, dw, hw, hw);
    a.size = _mm_setr_epi32(ds, ds, hs, hs);
    return a;
}

// A pass's eight linear angle reads for each of F frames,
// history_read_linear_ahead's samples and formula lane by lane, frame f at
// tau[f] + 1 samples (drum pair, horn pair) plus later + F - 1 - f whole
// samples: the delays split and the line indices (wrapped as
// HistoryBuffer::at wraps them) in lanes, each step for every frame before
// the next, so that the frames' chains overlap. False, with nothing read,
// when the lines do not share their indices, a delay lies outside [1, 2^31)
// or a read would leave the line.
template <std::size_t F>
[[gnu::always_inline]] inline bool angle_reads(const AngleLanes& a, const std::array<std::array<PathPair, 2>, F>& tau,
                                               std::size_t later, std::array<std::array<PathPair, 2>, F>& c,
                                               std::array<std::array<PathPair, 2>, F>& sn) noexcept {
    if (!a.shared) return false;
    const PathPair one = {1.0, 1.0};
    __m128i whole[F] = {};
    std::array<history_detail::Lanes4f, F> t{};
    bool split = true;
    for (std::size_t f = 0; f < F; ++f) {
        split &= history_detail::split_lanes(reinterpret_cast<__m128d>(tau[f][0] + one),
                                             reinterpret_cast<__m128d>(tau[f][1] + one), whole[f], t[f]);
    }
    if (!split) return false;
    const __m128i zero = _mm_setzero_si128();
    const __m128i last = _mm_sub_epi32(a.size, _mm_set1_epi32(2));
    alignas(16) std::array<std::array<std::int32_t, 4>, F> at_a;
    alignas(16) std::array<std::array<std::int32_t, 4>, F> at_z;
    int outside = 0;
    for (std::size_t f = 0; f < F; ++f) {
        const __m128i e = _mm_add_epi32(whole[f], _mm_set1_epi32(static_cast<std::int32_t>(later + F - 1 - f)));
        // Both samples inside the line (else the scalar reads stop the process).
        outside |= _mm_movemask_epi8(_mm_cmpgt_epi32(e, last));
        // The sample e back and the one before it, each wrapped once.
        __m128i ia = _mm_sub_epi32(a.write, e);
        ia = _mm_add_epi32(ia, _mm_and_si128(_mm_cmplt_epi32(ia, zero), a.size));
        __m128i iz = _mm_sub_epi32(ia, _mm_set1_epi32(1));
        iz = _mm_add_epi32(iz, _mm_and_si128(_mm_cmplt_epi32(iz, zero), a.size));
        _mm_store_si128(reinterpret_cast<__m128i*>(at_a[f].data()), ia);
        _mm_store_si128(reinterpret_cast<__m128i*>(at_z[f].data()), iz);
    }
    if (outside != 0) return false;
    const auto row = [](const std::array<const float*, 2>& lines, const std::array<std::int32_t, 4>& at) {
        return _mm_setr_ps(lines[0][at[0]], lines[0][at[1]], lines[1][at[2]], lines[1][at[3]]);
    };
    const auto lane = [](__m128 x) { return reinterpret_cast<history_detail::Lanes4f>(x); };
    for (std::size_t f = 0; f < F; ++f) {
        const __m128 ca = row(a.cosines, at_a[f]);
        const __m128 cz = row(a.cosines, at_z[f]);
        const __m128 sa = row(a.sines, at_a[f]);
        const __m128 sz = row(a.sines, at_z[f]);
        const auto cx = reinterpret_cast<__m128>(history_detail::linear_of(lane(ca), lane(cz), t[f]));
        const auto sy = reinterpret_cast<__m128>(history_detail::linear_of(lane(sa), lane(sz), t[f]));
        c[f][0] = reinterpret_cast<PathPair>(_mm_cvtps_pd(cx));
        c[f][1] = reinterpret_cast<PathPair>(_mm_cvtps_pd(_mm_movehl_ps(cx, cx)));
        sn[f][0] = reinterpret_cast<PathPair>(_mm_cvtps_pd(sy));
        sn[f][1] = reinterpret_cast<PathPair>(_mm_cvtps_pd(_mm_movehl_ps(sy, sy)));
    }
    return true;
}

// One pass of a path: the mouth's bearing from the angle read, its distance to the mic.
template <class T>
T path_distance(T cx, T sy, T mx, T my, T r, T distance, T& cos_psi) noexcept {
    cos_psi = clamp_unit(sy * my + cx * mx);
    return root(r * r + distance * distance - 2.0 * r * distance * cos_psi);
}

RotorPath path_of(const Rotor& rotor, double cos_psi, double g, double distance, double sigma) noexcept {
    const double facing = (distance * cos_psi - rotor.radius) / g + 1.0;
    return {g * sigma, (1.0 - rotor.floor) * facing * facing * 0.25 + rotor.floor};
}

// The four rotor-to-mic paths of a frame (drum and horn to each mic): each
// pass's eight angle reads in lanes, the arithmetic in two pairs of lanes.
std::array<RotorPath, 4> rotary_paths(const RotarySpeaker& s, double distance, double sigma) noexcept {
    const std::array<const Rotor*, 4> rotors = {&s.drum, &s.drum, &s.horn, &s.horn};
    const std::array<const HistoryBuffer*, 4> cosines = {&s.drum.cosine, &s.drum.cosine, &s.horn.cosine,
                                                         &s.horn.cosine};
    const std::array<const HistoryBuffer*, 4> sines = {&s.drum.sine, &s.drum.sine, &s.horn.sine, &s.horn.sine};
    const PathPair mx = {s.mics[0].x, s.mics[1].x};
    const PathPair my = {s.mics[0].y, s.mics[1].y};
    const std::array<PathPair, 2> r = {PathPair{s.drum.radius, s.drum.radius}, PathPair{s.horn.radius, s.horn.radius}};
    const PathPair d = {distance, distance};
    const PathPair sig = {sigma, sigma};
    std::array<PathPair, 2> tau = {d * sig, d * sig};
    std::array<PathPair, 2> cos_psi = {PathPair{1.0, 1.0}, PathPair{1.0, 1.0}};
    std::array<PathPair, 2> g{};
    for (int pass = 0; pass < 3; ++pass) {
        std::array<double, 4> at = {tau[0][0] + 1.0, tau[0][1] + 1.0, tau[1][0] + 1.0, tau[1][1] + 1.0};
        std::array<float, 4> cx{}, sy{};
        if (at[0] >= 1.0 && at[1] >= 1.0 && at[2] >= 1.0 && at[3] >= 1.0) {
            history_read_linear_lanes(cosines, at, 0, cx);
            history_read_linear_lanes(sines, at, 0, sy);
        } else {
            for (std::size_t i = 0; i < 4; ++i) {
                cx[i] = history_read_linear(*cosines[i], at[i]);
                sy[i] = history_read_linear(*sines[i], at[i]);
            }
        }
        for (std::size_t h = 0; h < 2; ++h) {
            const PathPair c = {cx[2 * h], cx[2 * h + 1]};
            const PathPair sn = {sy[2 * h], sy[2 * h + 1]};
            g[h] = path_distance(c, sn, mx, my, r[h], d, cos_psi[h]);
            tau[h] = g[h] * sig;
        }
    }
    std::array<RotorPath, 4> paths{};
    for (std::size_t i = 0; i < 4; ++i)
        paths[i] = path_of(*rotors[i], cos_psi[i / 2][i % 2], g[i / 2][i % 2], distance, sigma);
    return paths;
}

}  // namespace

RotorPath rotor_path(const Rotor& rotor, MicDirection mic, double distance, double sigma) noexcept {
    double tau = distance * sigma;
    double cos_psi = 1.0;
    double g = 0.0;
    for (int pass = 0; pass < 3; ++pass) {
        const double cx = history_read_linear(rotor.cosine, tau + 1.0);
        const double sy = history_read_linear(rotor.sine, tau + 1.0);
        g = path_distance(cx, sy, mic.x, mic.y, rotor.radius, distance, cos_psi);
        tau = g * sigma;
    }
    return path_of(rotor, cos_psi, g, distance, sigma);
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

double fixed_delay(const RotarySpeaker& s) noexcept {
    return s.copies[kMicDistanceM] * (static_cast<double>(s.sample_rate) / kSpeedOfSound);
}

// Where a band reads its line for a path.
double band_delay(const RotarySpeaker& s, const RotorPath& path) noexcept {
    const double fixed = fixed_delay(s);
    return fixed + (path.delay - fixed) * s.copies[kDoppler];
}

// The bands' weights of a frame's paths, in the paths' order (drum left,
// drum right, horn left, horn right), worked out in pairs of lanes: each
// lane takes the one-path weight's operations.
std::array<float, 4> path_weights(const RotarySpeaker& s, double fixed,
                                  const std::array<RotorPath, 4>& paths) noexcept {
    using Lanes = double __attribute__((vector_size(16)));
    const std::array<double, RotarySpeaker::kControls>& v = s.copies;
    const double drum_weight = 1.0 - std::max(v[kBalance], 0.0);
    const double horn_weight = 1.0 + std::min(v[kBalance], 0.0);
    const double directivity = v[kDirectivity];
    std::array<float, 4> out{};
    for (std::size_t h = 0; h < 2; ++h) {
        const double band_weight = h == 0 ? drum_weight : horn_weight;
        const Lanes gain = {paths[2 * h].gain, paths[2 * h + 1].gain};
        const Lanes delay = {paths[2 * h].delay, paths[2 * h + 1].delay};
        const Lanes w = ((gain - 1.0) * directivity + 1.0) * (band_weight * (fixed / delay));
        out[2 * h] = static_cast<float>(w[0]);
        out[2 * h + 1] = static_cast<float>(w[1]);
    }
    return out;
}

// The channel's weighted bands through its cabinet, `y_drum` and `y_horn` the
// bands' reads, `weights` path_weights' for the frame.
float channel_mix(RotarySpeaker& s, std::size_t c, float y_drum, float y_horn,
                  const std::array<float, 4>& weights) noexcept {
    RotaryChannel& channel = s.channels[c];
    const float sum = y_drum * weights[c] + y_horn * weights[c + 2];
    channel.cabinet = flush_subnormal((sum - channel.cabinet) * s.high_cut + channel.cabinet);
    return channel.cabinet * s.wet_trim;
}

float channel_output(RotarySpeaker& s, std::size_t c, float input, const RotorPath& drum, const RotorPath& horn,
                     const std::array<float, 4>& weights) noexcept {
    RotaryChannel& channel = s.channels[c];
    const auto [low, high] = channel.split.split(input);
    const float y_drum = history_read_interpolated(channel.low, band_delay(s, drum));
    channel.low.push(flush_subnormal(static_cast<float>(low)));
    const float y_horn = history_read_interpolated(channel.high, band_delay(s, horn));
    channel.high.push(flush_subnormal(static_cast<float>(high)));
    return channel_mix(s, c, y_drum, y_horn, weights);
}

float rotary_mix(const RotarySpeaker& s, float left, float right, float wet_left, float wet_right,
                 std::size_t c) noexcept {
    const auto m = static_cast<float>(s.copies[kMix]);
    if (m == 0.0f) return c == 0 ? left : right;
    return c == 0 ? left * (1.0f - m) + wet_left * m : wet_right * m + (1.0f - m) * right;
}

}  // namespace

namespace {

// A frame's output from its rotor paths.
StereoFrame rotary_output(RotarySpeaker& s, StereoFrame in, const std::array<RotorPath, 4>& paths) noexcept {
    const float left = clean(in.left);
    const float right = clean(in.right);
    const std::array<float, 4> weights = path_weights(s, fixed_delay(s), paths);
    const float wet_left = channel_output(s, 0, left, paths[0], paths[2], weights);
    const float wet_right = channel_output(s, 1, right, paths[1], paths[3], weights);
    return {rotary_mix(s, left, right, wet_left, wet_right, 0), rotary_mix(s, left, right, wet_left, wet_right, 1)};
}

double samples_per_metre(const RotarySpeaker& s) noexcept { return static_cast<double>(s.sample_rate) / kSpeedOfSound; }

// A frame once the rotors have stepped: the paths read only the rotors'
// angle lines, which the channels do not write.
StereoFrame rotary_frame(RotarySpeaker& s, StereoFrame in) noexcept {
    return rotary_output(s, in, rotary_paths(s, s.copies[kMicDistanceM], samples_per_metre(s)));
}

// Rotor::advance over `out.size()` frames, into `out`. At a finite speed on
// its target, advance sets the speed to the target (the same value) and
// steps the phase by speed / rate: that step is worked out once.
void rotor_angles(Rotor& r, double rate, std::span<double> out) noexcept {
    if (!(r.speed == r.target_speed && std::isfinite(r.speed)) || out.empty()) {
        for (double& angle : out) angle = r.advance(rate);
        return;
    }
    r.speed = r.target_speed;
    const double step = r.speed / rate;
    for (double& angle : out) angle = r.turn(step);
}

// Frames a run takes its rotor angles' sines and cosines for at once.
constexpr std::size_t kRotaryStretch = 64;

// Frames whose paths a run works out side by side.
constexpr std::size_t kPathFrames = 4;

// A stretch's first-pass angle reads: every frame's first pass reads all four
// lines at the mic distance's delay, so frame j's reads (j of n, each
// n - 1 - j samples behind the last frame's) are neighbours in the lines;
// rows drum cosine, drum sine, horn cosine, horn sine.
using FirstReads = std::array<std::array<float, kRotaryStretch>, 4>;

// The first-pass reads of a stretch of n frames whose angles are all
// pushed, history_detail::linear's samples and formula for each.
void first_pass_reads(const RotarySpeaker& s, double delay, std::size_t n, FirstReads& out) noexcept {
    check(n % 4 == 0 && n <= kRotaryStretch, "a stretch of whole groups of four frames");
    const history_detail::Split at = history_detail::split_delay(delay);
    const std::array<const HistoryBuffer*, 4> lines = {&s.drum.cosine, &s.drum.sine, &s.horn.cosine, &s.horn.sine};
    const history_detail::Lanes4f t = {at.fraction, at.fraction, at.fraction, at.fraction};
    for (std::size_t l = 0; l < 4; ++l) {
        const HistoryBuffer& b = *lines[l];
        // Oldest first: q[i] is the sample at.whole + n - i back.
        const float* q = b.stretch(at.whole, n + 1);
        if (q == nullptr) {
            for (std::size_t j = 0; j < n; ++j)
                out[l][j] = history_detail::linear(b, {at.whole + (n - 1 - j), at.fraction});
            continue;
        }
        for (std::size_t j = 0; j < n; j += 4) {
            history_detail::Lanes4f a, z;
            std::memcpy(&a, q + j + 1, sizeof a);
            std::memcpy(&z, q + j, sizeof z);
            const history_detail::Lanes4f y = history_detail::linear_of(a, z, t);
            std::memcpy(out[l].data() + j, &y, sizeof y);
        }
    }
}

// The paths of kPathFrames frames whose angles are stored, followed by
// `later` frames' angles: frame f's reads reach later + kPathFrames - 1 - f
// samples further back, so they take the samples its own frame step reads.
// Side by side, the frames' chains of reads and square roots overlap.
// With `first`, the first pass takes its reads from there, frame f's at
// first_at + f.
std::array<std::array<RotorPath, 4>, kPathFrames> rotary_paths_behind(const RotarySpeaker& s, double distance,
                                                                      double sigma, std::size_t later = 0,
                                                                      const FirstReads* first = nullptr,
                                                                      std::size_t first_at = 0) noexcept {
    constexpr std::size_t F = kPathFrames;
    const std::array<const Rotor*, 4> rotors = {&s.drum, &s.drum, &s.horn, &s.horn};
    const PathPair mx = {s.mics[0].x, s.mics[1].x};
    const PathPair my = {s.mics[0].y, s.mics[1].y};
    const std::array<PathPair, 2> r = {PathPair{s.drum.radius, s.drum.radius}, PathPair{s.horn.radius, s.horn.radius}};
    const PathPair d = {distance, distance};
    const PathPair sig = {sigma, sigma};
    std::array<std::array<PathPair, 2>, F> tau;
    std::array<std::array<PathPair, 2>, F> cos_psi;
    std::array<std::array<PathPair, 2>, F> g{};
    const AngleLanes lanes = angle_lanes(s);
    for (std::size_t f = 0; f < F; ++f) {
        tau[f] = {d * sig, d * sig};
        cos_psi[f] = {PathPair{1.0, 1.0}, PathPair{1.0, 1.0}};
    }
    for (int pass = 0; pass < 3; ++pass) {
        std::array<std::array<PathPair, 2>, F> c, sn;
        if (pass == 0 && first != nullptr) {
            // Each rotor's two mics read the same samples in the first pass.
            const FirstReads& r0 = *first;
            for (std::size_t f = 0; f < F; ++f) {
                const std::size_t j = first_at + f;
                c[f] = {PathPair{} + r0[0][j], PathPair{} + r0[2][j]};
                sn[f] = {PathPair{} + r0[1][j], PathPair{} + r0[3][j]};
            }
        } else if (!angle_reads<F>(lanes, tau, later, c, sn)) {
            for (std::size_t f = 0; f < F; ++f) {
                std::array<float, 4> cx{}, sy{};
                for (std::size_t i = 0; i < 4; ++i) {
                    history_detail::Split at = history_detail::split_delay(tau[f][i / 2][i % 2] + 1.0);
                    at.whole += later + F - 1 - f;
                    cx[i] = history_detail::linear(rotors[i]->cosine, at);
                    sy[i] = history_detail::linear(rotors[i]->sine, at);
                }
                for (std::size_t h = 0; h < 2; ++h) {
                    c[f][h] = PathPair{cx[2 * h], cx[2 * h + 1]};
                    sn[f][h] = PathPair{sy[2 * h], sy[2 * h + 1]};
                }
            }
        }
#pragma GCC unroll 4
        for (std::size_t f = 0; f < F; ++f) {
            for (std::size_t h = 0; h < 2; ++h) {
                g[f][h] = path_distance(c[f][h], sn[f][h], mx, my, r[h], d, cos_psi[f][h]);
                tau[f][h] = g[f][h] * sig;
            }
        }
    }
    std::array<std::array<RotorPath, 4>, F> paths{};
    for (std::size_t f = 0; f < F; ++f) {
        for (std::size_t i = 0; i < 4; ++i)
            paths[f][i] = path_of(*rotors[i], cos_psi[f][i / 2][i % 2], g[f][i / 2][i % 2], distance, sigma);
    }
    return paths;
}

// Whether every path's reads, `behind` samples further back, stay inside
// the angle lines: a path is never longer than the rotor's radius plus the
// mic distance.
bool paths_fit_behind(const RotarySpeaker& s, double distance, double sigma,
                      std::size_t behind = kPathFrames) noexcept {
    const double longest = (std::max(s.drum.radius, s.horn.radius) + distance) * sigma * (1.0 + 1e-9);
    return longest + 2.0 + static_cast<double>(behind) < static_cast<double>(s.drum.cosine.capacity());
}

// The outputs of kPathFrames frames from their paths: both channels' splits
// in a pair of lanes, each frame's four band reads in lanes made before the
// group's pushes (frame f's f pushes early), then the pushes, and the
// cabinets and mixes frame by frame. False, with nothing done, when a read
// would reach a sample the group pushes.
bool rotary_outputs_ahead(RotarySpeaker& s, const std::array<StereoFrame, kPathFrames>& in,
                          const std::array<RotorPath, 4>* paths, StereoFrame* out) noexcept {
    constexpr std::size_t F = kPathFrames;
    // Lanes: left low (drum), left high (horn), right low, right high.
    std::array<std::array<double, 4>, F> at;
    for (std::size_t f = 0; f < F; ++f) {
        at[f] = {band_delay(s, paths[f][0]), band_delay(s, paths[f][2]), band_delay(s, paths[f][1]),
                 band_delay(s, paths[f][3])};
        for (const double d : at[f]) {
            if (!(d >= static_cast<double>(f) + 2.0)) return false;
        }
    }
    RotaryChannel& l = s.channels[0];
    RotaryChannel& r = s.channels[1];
    const std::array<const HistoryBuffer*, 4> lines = {&l.low, &l.high, &r.low, &r.high};
    std::array<std::array<float, 4>, F> y;
    for (std::size_t f = 0; f < F; ++f) history_read_interpolated_lanes(lines, at[f], f, y[f]);
    // Both channels' splits share their designs: the left's coefficients serve both lanes.
    const std::array<filter::SvfDesign64, 2>& sections = l.split.sections;
    const SvfPairCoefficients c0 = svf_pair_coefficients(sections[0]);
    const SvfPairCoefficients c1 = svf_pair_coefficients(sections[1]);
    const SvfPair k = svf_both(sections[0].k);
    SvfPairStates s0 = svf_pair_states(l.split.sections[0], r.split.sections[0]);
    SvfPairStates s1 = svf_pair_states(l.split.sections[1], r.split.sections[1]);
    std::array<StereoFrame, F> x;
    for (std::size_t f = 0; f < F; ++f) {
        x[f] = {clean(in[f].left), clean(in[f].right)};
        const SvfPair v = {x[f].left, x[f].right};
        const SvfPairOutputs first = svf_pair_tick(c0, s0.ic1, s0.ic2, v);
        const SvfPair low = svf_pair_tick(c1, s1.ic1, s1.ic2, first.low).low;
        const SvfPair high = ((v - k * first.band - first.low) + first.low - k * first.band) - low;
        l.low.push(flush_subnormal(static_cast<float>(low[0])));
        l.high.push(flush_subnormal(static_cast<float>(high[0])));
        r.low.push(flush_subnormal(static_cast<float>(low[1])));
        r.high.push(flush_subnormal(static_cast<float>(high[1])));
    }
    svf_store_pair_states(l.split.sections[0], r.split.sections[0], s0);
    svf_store_pair_states(l.split.sections[1], r.split.sections[1], s1);
    const double fixed = fixed_delay(s);
    for (std::size_t f = 0; f < F; ++f) {
        const std::array<float, 4> weights = path_weights(s, fixed, paths[f]);
        const float wet_left = channel_mix(s, 0, y[f][0], y[f][1], weights);
        const float wet_right = channel_mix(s, 1, y[f][2], y[f][3], weights);
        out[f] = {rotary_mix(s, x[f].left, x[f].right, wet_left, wet_right, 0),
                  rotary_mix(s, x[f].left, x[f].right, wet_left, wet_right, 1)};
    }
    return true;
}

}  // namespace

StereoFrame rotary_speaker_process(RotarySpeaker& s, StereoFrame in) noexcept {
    const double rate = s.sample_rate;
    s.drum.step(rate);
    s.horn.step(rate);
    return rotary_frame(s, in);
}

void rotary_speaker_process_run(RotarySpeaker& s, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
    check(in.size() == out.size(), "an effect run writes one frame per input frame");
    const dsp::TranscendentalKernels& kernels = dsp::transcendental_kernels();
    const double rate = s.sample_rate;
    const double distance = s.copies[kMicDistanceM];
    const double sigma = samples_per_metre(s);
    for (std::size_t start = 0; start < in.size(); start += kRotaryStretch) {
        const std::size_t n = std::min(kRotaryStretch, in.size() - start);
        // The rotors' speeds and phases follow held targets: their angles
        // first, then sines and cosines (math::sincos's bits) in one array call.
        std::array<double, 2 * kRotaryStretch> sines;
        std::array<double, 2 * kRotaryStretch> cosines;
        rotor_angles(s.drum, rate, std::span(sines).first(n));
        rotor_angles(s.horn, rate, std::span(sines).subspan(n, n));
        kernels.sine_cosine(sines.data(), sines.data(), cosines.data(), 2 * n);
        const auto store = [&](std::size_t j) {
            s.drum.store(sines[j], cosines[j]);
            s.horn.store(sines[n + j], cosines[n + j]);
        };
        const auto frame_in = [&](std::size_t j) {
            const WideFrame x = in[start + j];
            return StereoFrame{static_cast<float>(x.left), static_cast<float>(x.right)};
        };
        std::size_t j = 0;
        if (n % kPathFrames == 0 && paths_fit_behind(s, distance, sigma, n)) {
            // The whole stretch's angles pushed first, each line in one run
            // (the lines are apart, so their order does not matter), then
            // every frame's paths, reading as far back as the frames after
            // it pushed: the groups' chains have nothing between them.
            std::array<std::array<float, kRotaryStretch>, 4> angles;
            for (std::size_t k = 0; k < n; ++k) {
                angles[0][k] = flush_subnormal(static_cast<float>(cosines[k]));
                angles[1][k] = flush_subnormal(static_cast<float>(sines[k]));
                angles[2][k] = flush_subnormal(static_cast<float>(cosines[n + k]));
                angles[3][k] = flush_subnormal(static_cast<float>(sines[n + k]));
            }
            s.drum.cosine.push_run(std::span(angles[0]).first(n));
            s.drum.sine.push_run(std::span(angles[1]).first(n));
            s.horn.cosine.push_run(std::span(angles[2]).first(n));
            s.horn.sine.push_run(std::span(angles[3]).first(n));
            FirstReads first;
            first_pass_reads(s, distance * sigma + 1.0, n, first);
            std::array<std::array<RotorPath, 4>, kRotaryStretch> paths;
            for (std::size_t g = 0; g < n; g += kPathFrames) {
                const auto group = rotary_paths_behind(s, distance, sigma, n - g - kPathFrames, &first, g);
                std::copy(group.begin(), group.end(), paths.begin() + static_cast<std::ptrdiff_t>(g));
            }
            for (; j < n; j += kPathFrames) {
                std::array<StereoFrame, kPathFrames> group;
                for (std::size_t f = 0; f < kPathFrames; ++f) group[f] = frame_in(j + f);
                if (rotary_outputs_ahead(s, group, &paths[j], &out[start + j])) continue;
                for (std::size_t f = 0; f < kPathFrames; ++f)
                    out[start + j + f] = rotary_output(s, group[f], paths[j + f]);
            }
            continue;
        }
        if (paths_fit_behind(s, distance, sigma)) {
            for (; j + kPathFrames <= n; j += kPathFrames) {
                for (std::size_t f = 0; f < kPathFrames; ++f) store(j + f);
                const auto paths = rotary_paths_behind(s, distance, sigma);
                std::array<StereoFrame, kPathFrames> group;
                for (std::size_t f = 0; f < kPathFrames; ++f) group[f] = frame_in(j + f);
                if (rotary_outputs_ahead(s, group, paths.data(), &out[start + j])) continue;
                for (std::size_t f = 0; f < kPathFrames; ++f) out[start + j + f] = rotary_output(s, group[f], paths[f]);
            }
        }
        for (; j < n; ++j) {
            store(j);
            out[start + j] = rotary_frame(s, frame_in(j));
        }
    }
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
