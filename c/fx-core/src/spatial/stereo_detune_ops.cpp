#include "spatial/stereo_detune_ops.hpp"

#include "octave/svf_cascade.hpp"
#include "orrin/base/cpu/lanes/short_exp2.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/dsp/kernels/transcendental.hpp"
#include "orrin/filter/svf/flushed.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace orrin::fx {
namespace {

using studio::advance_phase;

enum Control : std::size_t {
    Dry,
    Wet,
    DetuneA,
    DetuneB,
    DelayA,
    LevelA,
    PanA,
    DelayB,
    LevelB,
    PanB,
    LowCut,
    HighCut,
    DriftCents,
    DriftRate,
    Protection,
    Recovery,
    Source,
};

struct VoiceControls {
    Control detune, delay, level, pan;
};
constexpr std::array<VoiceControls, 2> kVoiceControls = {
    {{DetuneA, DelayA, LevelA, PanA}, {DetuneB, DelayB, LevelB, PanB}}};
constexpr std::array<double, 2> kDriftStart = {0.0, 0.37};
constexpr double kButterworthQ = 0.7071067811865476;
constexpr std::size_t kTemplateReads = 32;

// The voice's read through `read` (of a line): its own line, blended toward
// the other line's read by `blend` (1/2 gives both voices the channels' average).
// The own line's read `y` blended toward the other line's by `blend`.
float blend_of(float y, double blend, float other) noexcept { return static_cast<float>(y + blend * (other - y)); }

template <class Read>
float blended_read(const StereoDetuneState& s, std::size_t voice, double blend, Read read) noexcept {
    const HistoryBuffer& own = voice == 0 ? s.lines.left : s.lines.right;
    const HistoryBuffer& other = voice == 0 ? s.lines.right : s.lines.left;
    const float y = read(own);
    if (blend == 0.0) return y;
    return blend_of(y, blend, read(other));
}

// The voice's read at delay `t`.
float detune_voice_read(const StereoDetuneState& s, std::size_t voice, double blend, double t) noexcept {
    return blended_read(s, voice, blend, [t](const HistoryBuffer& b) { return history_read_interpolated(b, t); });
}

void start_splice(DetuneVoice& v, double old_head, double base, double offset) noexcept {
    v.old_head = old_head;
    v.base_delay = base;
    v.offset = offset;
    v.splicing = true;
    v.splice_progress = 0;
}

// The voice's head step for a frame (`drift_sine` the sine at its drift
// phase before the frame, read only with a drift).
double voice_increment(const StereoDetuneState& s, std::size_t index, double drift_sine) noexcept {
    const double cents = s.cache[DriftCents];
    // A drift of at most 12 cents: 2^x for |x| <= 0.01, exp2's bits by its short path.
    if (cents != 0.0) return 1.0 - s.voices[index].ratio * math::exp2_near_zero(drift_sine * cents / 1200.0);
    return 1.0 - s.voices[index].ratio;
}

[[gnu::always_inline]] inline double detune_duck(StereoDetuneState& s, std::size_t index, double y) noexcept;

// One voice's frame with its head step `inc`: moves its head, splices when
// due, and returns the ducked sample.
double detune_voice(StereoDetuneState& s, std::size_t index, double blend, double inc) noexcept {
    DetuneVoice& v = s.voices[index];
    const std::array<double, 17>& c = s.cache;
    const VoiceControls& k = kVoiceControls[index];
    const double rate = s.sample_rate;
    const auto read = [&](double t) { return detune_voice_read(s, index, blend, t); };
    const bool still = c[DriftCents] == 0.0 && std::abs(inc) < 1e-8;
    const double target = c[k.delay] * rate * 0.001;
    if (!v.splicing && v.splice_length > 0) {
        if (target != v.base_delay || (still && std::abs(v.offset) > 0.01)) {
            start_splice(v, v.base_delay + v.offset, target, 0.0);
        } else {
            const double limit = std::min(0.58 * v.base_delay, 0.013 * rate);
            if (std::abs(v.offset) >= limit && inc * v.offset > 0.0) {
                const double j = std::copysign(limit, v.offset);
                const double low = std::min(target - j, target + 0.35 * j);
                const double high = std::max(target - j, target + 0.35 * j);
                const double head = v.base_delay + v.offset;
                const double h = detune_splice_search(s, index, blend, head, target - 0.65 * j, low, high);
                start_splice(v, head, target, h - target);
            }
        }
    }
    double y = read(v.base_delay + v.offset);
    if (!still) v.offset += inc;
    if (v.splicing) {
        const double y_old = read(v.old_head);
        if (!still) v.old_head += inc;
        const std::uint64_t progress = v.splice_progress++;
        if (v.splice_progress >= v.splice_length) v.splicing = false;
        const double u = static_cast<double>(progress) / static_cast<double>(v.splice_length);
        y = y_old + (y - y_old) * (3.0 - 2.0 * u) * u * u;
    }
    return detune_duck(s, index, y);
}

// Whether a voice's frame is a plain read at its head (no splice under way
// and none that detune_voice would start), in two parts: what holds while
// its frames are plain (no splice starts, so the splice state and the base
// delay hold), decided outright (`decided`, the answer in `plain`) or left to
// the frame's offset against `limit`; then the frame's test.
struct PlainTest {
    bool decided = false;
    bool plain = false;
    bool still_possible = false;  // no drift: a head step below 1e-8 holds the head
    double limit = 0.0;
};

PlainTest plain_test(const StereoDetuneState& s, std::size_t index) noexcept {
    const DetuneVoice& v = s.voices[index];
    if (v.splicing) return {.decided = true, .plain = false};
    if (v.splice_length == 0) return {.decided = true, .plain = true};
    const std::array<double, 17>& c = s.cache;
    const double rate = s.sample_rate;
    const double target = c[kVoiceControls[index].delay] * rate * 0.001;
    if (target != v.base_delay) return {.decided = true, .plain = false};
    return {.still_possible = c[DriftCents] == 0.0, .limit = std::min(0.58 * v.base_delay, 0.013 * rate)};
}

// Whether the voice's frame with head step `inc` is plain.
bool plain_frame(const PlainTest& p, const DetuneVoice& v, double inc) noexcept {
    if (p.decided) return p.plain;
    const bool still = p.still_possible && std::abs(inc) < 1e-8;
    if (still && std::abs(v.offset) > 0.01) return false;
    return !(std::abs(v.offset) >= p.limit && inc * v.offset > 0.0);
}

// The voice's sample `y` through its transient protection, at its level.
[[gnu::always_inline]] inline double detune_duck(StereoDetuneState& s, std::size_t index, double y) noexcept {
    DetuneVoice& v = s.voices[index];
    const std::array<double, 17>& c = s.cache;
    const VoiceControls& k = kVoiceControls[index];
    // Transient protection: a peak well above the slow level ducks the voice.
    v.peak = flush_subnormal(std::max(static_cast<float>(std::abs(y)), v.peak * (1.0f - s.peak_coefficient)));
    v.slow = flush_subnormal(v.slow + (v.peak - v.slow) * s.slow_coefficient);
    const float t = std::clamp((v.peak - 1.36f * v.slow) / (v.peak + 0.012f), 0.0f, 1.0f);
    v.hold = std::max(t, v.hold * (1.0f - s.recovery_coefficient));
    if (v.hold < 1e-8f) v.hold = 0.0f;
    return (1.0 - v.hold * c[Protection] * 0.78) * y * c[k.level] * c[Wet];
}

// The channel's input through its wet filter, as the line stores it.
float filtered_write(DetuneFilter& f, float input) noexcept {
    double x = input;
    if (f.low_cut_hz > 0.0) {
        const filter::SvfOutputs64 hp = filter::svf_tick_flushed(f.high_pass, x);
        x = x - f.high_pass.k * hp.band - hp.low;
    }
    x = filter::svf_tick_flushed(f.low_pass, x).low;
    return flush_subnormal(static_cast<float>(x));
}

// filtered_write of each frame's channels, into `out`. Both channels' filters
// share their design, so they tick as a pair of lanes.
void filtered_writes(std::array<DetuneFilter, 2>& f, std::span<const StereoFrame> in,
                     std::array<float, 2>* out) noexcept {
    const filter::SvfDesign64 &hl = f[0].high_pass, &hr = f[1].high_pass, &ll = f[0].low_pass, &lr = f[1].low_pass;
    const bool paired = f[0].low_cut_hz == f[1].low_cut_hz && hl.a1 == hr.a1 && hl.a2 == hr.a2 && hl.a3 == hr.a3 &&
                        hl.k == hr.k && ll.a1 == lr.a1 && ll.a2 == lr.a2 && ll.a3 == lr.a3;
    if (!paired) {
        for (std::size_t t = 0; t < in.size(); ++t)
            out[t] = {filtered_write(f[0], in[t].left), filtered_write(f[1], in[t].right)};
        return;
    }
    const SvfPairCoefficients high = svf_pair_coefficients(hl);
    const SvfPairCoefficients low = svf_pair_coefficients(ll);
    const SvfPair k = svf_both(hl.k);
    SvfPairStates hs = svf_pair_states(f[0].high_pass, f[1].high_pass);
    SvfPairStates ls = svf_pair_states(f[0].low_pass, f[1].low_pass);
    const bool cut = f[0].low_cut_hz > 0.0;
    for (std::size_t t = 0; t < in.size(); ++t) {
        SvfPair x = {in[t].left, in[t].right};
        if (cut) {
            const SvfPairOutputs hp = svf_pair_tick(high, hs.ic1, hs.ic2, x);
            x = x - k * hp.band - hp.low;
        }
        const SvfPair y = svf_pair_tick(low, ls.ic1, ls.ic2, x).low;
        out[t] = {flush_subnormal(static_cast<float>(y[0])), flush_subnormal(static_cast<float>(y[1]))};
    }
    svf_store_pair_states(f[0].high_pass, f[1].high_pass, hs);
    svf_store_pair_states(f[0].low_pass, f[1].low_pass, ls);
}

void clear_filter_states(StereoDetuneState& s) noexcept {
    for (DetuneFilter& f : s.filters) {
        f.high_pass.ic1eq = f.high_pass.ic2eq = 0.0;
        f.low_pass.ic1eq = f.low_pass.ic2eq = 0.0;
    }
}

void restart_voices(StereoDetuneState& s) noexcept {
    const double rate = s.sample_rate;
    for (std::size_t i = 0; i < s.voices.size(); ++i) {
        DetuneVoice& v = s.voices[i];
        v.splicing = false;
        v.base_delay = s.cache[kVoiceControls[i].delay] * rate * 0.001;
        v.offset = 0.0;
        v.drift_phase = kDriftStart[i];
        v.peak = v.slow = v.hold = 0.0f;
    }
    s.source = static_cast<float>(s.cache[Source]);
    s.lines.clear();
    clear_filter_states(s);
}

}  // namespace

double detune_splice_search(const StereoDetuneState& s, std::size_t voice, double blend, double head, double fallback,
                            double low, double high) noexcept {
    const double step = s.sample_rate * 0.008 / 32.0;
    std::array<double, kTemplateReads> pattern{};
    double energy = 0.0;
    for (std::size_t k = 0; k < kTemplateReads; ++k) {
        pattern[k] = detune_voice_read(s, voice, blend, head + static_cast<double>(k) * step);
        energy += pattern[k] * pattern[k];
    }
    if (energy < 1e-8) return fallback;
    const double range = high - low;
    const auto score = [&](double c) {
        double cross = 0.0;
        double power = 0.0;
        for (std::size_t k = 0; k < kTemplateReads; ++k) {
            const double x = detune_voice_read(s, voice, blend, c + static_cast<double>(k) * step);
            cross += pattern[k] * x;
            power += x * x;
        }
        return 2.0 * cross / (power + energy) - 0.002 * std::abs((c - fallback) / range);
    };
    double best = fallback;
    double best_score = score(fallback);
    const auto consider = [&](double c) {
        const double sc = score(c);
        if (sc > best_score) {
            best = c;
            best_score = sc;
        }
    };
    for (int n = 0; n <= 48; ++n) consider(low + n * range / 48.0);
    const double h = range / 384.0;
    const double centre = best;
    for (int n = -7; n <= 7; ++n) consider(std::clamp(centre + n * h, low, high));
    if (best >= low + h && best <= high - h) {
        const double v = score(best - h);
        const double w = score(best + h);
        const double curvature = v - 2.0 * best_score + w;
        if (curvature < -1e-9) return best + h * std::clamp((v - w) * 0.5 / curvature, -0.5, 0.5);
    }
    return best;
}

StereoDetuneState* stereo_detune_new(const StorageShape& shape, std::span<const double> values) {
    auto* s = new StereoDetuneState{.lines = spatial::HistoryPair::planned(shape, StudioKind::StereoDetune)};
    const auto rate = static_cast<float>(spatial::planned_line_rate(shape));
    s->sample_rate = rate;
    for (DetuneFilter& f : s->filters) {
        f.high_pass = filter::SvfDesign64::create(rate);
        f.low_pass = filter::SvfDesign64::create(rate);
    }
    s->source_coefficient = studio::time_constant_coefficient(5.0, rate);
    s->peak_coefficient = studio::time_constant_coefficient(7.0, rate);
    s->slow_coefficient = studio::time_constant_coefficient(36.0, rate);
    s->cache.fill(std::numeric_limits<double>::quiet_NaN());
    stereo_detune_update(*s, values);
    const auto splice = static_cast<std::uint64_t>(std::round(static_cast<double>(rate) * 0.006));
    for (DetuneVoice& v : s->voices) v.splice_length = splice;
    restart_voices(*s);
    return s;
}

void stereo_detune_update(StereoDetuneState& s, std::span<const double> values) noexcept {
    const std::span<const double> v = values.first(s.cache.size());
    if (std::equal(v.begin(), v.end(), s.cache.begin())) return;
    const auto differs = [&](std::size_t i) { return !(v[i] == s.cache[i]); };
    if (differs(LowCut) || differs(HighCut)) {
        for (DetuneFilter& f : s.filters) {
            f.low_cut_hz = v[LowCut];
            if (f.low_cut_hz > 0.0) {
                f.high_pass.set_cutoff_q(v[LowCut], kButterworthQ);
            } else {
                f.high_pass.ic1eq = f.high_pass.ic2eq = 0.0;
            }
            f.low_pass.set_cutoff_q(v[HighCut], kButterworthQ);
        }
    }
    for (std::size_t i = 0; i < s.voices.size(); ++i) {
        DetuneVoice& voice = s.voices[i];
        const VoiceControls& k = kVoiceControls[i];
        if (differs(k.detune)) voice.ratio = math::exp2(v[k.detune] / 1200.0);
        if (differs(k.pan)) {
            const double u = (v[k.pan] + 1.0) * 0.5;
            voice.pan_left = static_cast<float>(std::sqrt(1.0 - u));
            voice.pan_right = static_cast<float>(std::sqrt(u));
        }
    }
    if (differs(Recovery)) s.recovery_coefficient = studio::time_constant_coefficient(v[Recovery], s.sample_rate);
    std::copy(v.begin(), v.end(), s.cache.begin());
}

namespace {

// Voice i's drift angle at its present phase; the phase advances one frame.
double drift_angle(StereoDetuneState& s, std::size_t i) noexcept {
    DetuneVoice& v = s.voices[i];
    const double phi = v.drift_phase;
    v.drift_phase = advance_phase(phi, s.cache[DriftRate] / s.sample_rate);
    return 2.0 * std::numbers::pi * phi;
}

// The voice input's smoothing step; its blend for the frame.
double source_step(StereoDetuneState& s) noexcept {
    const auto source = static_cast<float>(s.cache[Source]);
    s.source = s.source + (source - s.source) * s.source_coefficient;
    if (std::abs(s.source - source) < 1e-6f) s.source = source;
    return s.source * 0.5;
}

// A frame with the voices' head steps and the channels' filtered inputs.
StereoFrame detune_frame(StereoDetuneState& s, StereoFrame in, const std::array<double, 2>& incs,
                         const std::array<float, 2>& filtered) noexcept {
    const double blend = source_step(s);

    double wet_left = 0.0;
    double wet_right = 0.0;
    for (std::size_t i = 0; i < s.voices.size(); ++i) {
        const double g = detune_voice(s, i, blend, incs[i]);
        wet_left += s.voices[i].pan_left * g;
        wet_right += s.voices[i].pan_right * g;
    }
    s.lines.left.push(filtered[0]);
    s.lines.right.push(filtered[1]);
    const double dry = s.cache[Dry];
    return {static_cast<float>(in.left * dry + wet_left), static_cast<float>(in.right * dry + wet_right)};
}

// Frames a run takes its drift sines for at once.
constexpr std::size_t kDetuneStretch = 64;

// The longest stretch of the frames `x` (head steps incs[2 t + i], filtered
// inputs `filtered`) in which every voice reads plainly at its head, as
// detune_frame does them: the heads stepped first, the reads made ahead of
// the stretch's pushes, then the ducking and mix frame by frame and the
// pushes. 0 where the first frame is not plain. The same operations per
// value; the reads no longer wait in the ducking's chain.
std::size_t detune_stretch(StereoDetuneState& s, std::span<const StereoFrame> x, const double* incs,
                           const std::array<float, 2>* filtered, std::span<StereoFrame> out) noexcept {
    std::array<double, kDetuneStretch> blend;
    std::array<std::array<double, kDetuneStretch>, 2> head;
    const bool drifting = s.cache[DriftCents] != 0.0;
    // While the frames are plain their splice states and base delays hold.
    const std::array<PlainTest, 2> tests = {plain_test(s, 0), plain_test(s, 1)};
    std::size_t m = 0;
    for (; m < x.size(); ++m) {
        // A read at the head made m pushes early needs the head m + 2 back.
        const auto reachable = [&](std::size_t i) {
            return s.voices[i].base_delay + s.voices[i].offset >= static_cast<double>(m + 2);
        };
        if (!plain_frame(tests[0], s.voices[0], incs[2 * m]) || !plain_frame(tests[1], s.voices[1], incs[2 * m + 1]) ||
            !reachable(0) || !reachable(1)) {
            break;
        }
        blend[m] = source_step(s);
        for (std::size_t i = 0; i < 2; ++i) {
            DetuneVoice& v = s.voices[i];
            const double inc = incs[2 * m + i];
            head[i][m] = v.base_delay + v.offset;
            if (drifting || !(std::abs(inc) < 1e-8)) v.offset += inc;
        }
    }
    // Voice i's reads of its own line (and of the other where blended) made t pushes early.
    std::array<std::array<float, kDetuneStretch>, 2> own, other;
    const bool blended = std::any_of(blend.begin(), blend.begin() + m, [](double b) { return b != 0.0; });
#if defined(__SSE2__)
    // The lines' samples asked for first: in a busy graph they have mostly left the cache.
    for (std::size_t i = 0; i < 2 && m > 0; ++i) {
        spatial::prefetch_run_ahead(i == 0 ? s.lines.left : s.lines.right, head[i][0], m);
        if (blended) spatial::prefetch_run_ahead(i == 0 ? s.lines.right : s.lines.left, head[i][0], m);
    }
#endif
    for (std::size_t i = 0; i < 2; ++i) {
        const HistoryBuffer& line = i == 0 ? s.lines.left : s.lines.right;
        const HistoryBuffer& across = i == 0 ? s.lines.right : s.lines.left;
#if defined(__SSE2__)
        if (spatial::lane_sized(line) && spatial::lane_sized(across)) {
            spatial::read_run_ahead(line, spatial::DelayRow{head[i].data()}, m, own[i].data());
            if (blended) spatial::read_run_ahead(across, spatial::DelayRow{head[i].data()}, m, other[i].data());
            continue;
        }
#endif
        for (std::size_t t = 0; t < m; ++t) {
            own[i][t] = history_read_interpolated_ahead(line, head[i][t], t);
            if (blended) other[i][t] = history_read_interpolated_ahead(across, head[i][t], t);
        }
    }
    const double dry = s.cache[Dry];
    for (std::size_t t = 0; t < m; ++t) {
        double wet_left = 0.0;
        double wet_right = 0.0;
        for (std::size_t i = 0; i < 2; ++i) {
            const float y = blend[t] == 0.0 ? own[i][t] : blend_of(own[i][t], blend[t], other[i][t]);
            const double g = detune_duck(s, i, y);
            wet_left += s.voices[i].pan_left * g;
            wet_right += s.voices[i].pan_right * g;
        }
        out[t] = {static_cast<float>(x[t].left * dry + wet_left), static_cast<float>(x[t].right * dry + wet_right)};
    }
    std::array<float, kDetuneStretch> left, right;
    for (std::size_t t = 0; t < m; ++t) {
        left[t] = filtered[t][0];
        right[t] = filtered[t][1];
    }
    s.lines.left.push_run(std::span(left).first(m));
    s.lines.right.push_run(std::span(right).first(m));
    return m;
}

}  // namespace

StereoFrame stereo_detune_process(StereoDetuneState& s, StereoFrame in) noexcept {
    std::array<double, 2> sines{};
    for (std::size_t i = 0; i < s.voices.size(); ++i) {
        const double angle = drift_angle(s, i);
        if (s.cache[DriftCents] != 0.0) sines[i] = math::sin(angle);
    }
    const std::array<float, 2> filtered = {filtered_write(s.filters[0], in.left),
                                           filtered_write(s.filters[1], in.right)};
    return detune_frame(s, in, {voice_increment(s, 0, sines[0]), voice_increment(s, 1, sines[1])}, filtered);
}

void stereo_detune_process_run(StereoDetuneState& s, std::span<const WideFrame> in,
                               std::span<StereoFrame> out) noexcept {
    check(in.size() == out.size(), "an effect run writes one frame per input frame");
    const dsp::TranscendentalKernels& kernels = dsp::transcendental_kernels();
    constexpr std::size_t N = kDetuneStretch;
    for (std::size_t start = 0; start < in.size(); start += N) {
        const std::size_t n = std::min(N, in.size() - start);
        // The drift phases advance alone: their sines (math::sin's bits) in one array call.
        std::array<double, 2 * N> sines;
        for (std::size_t t = 0; t < n; ++t) {
            for (std::size_t i = 0; i < 2; ++i) sines[2 * t + i] = drift_angle(s, i);
        }
        if (s.cache[DriftCents] != 0.0) kernels.sine(sines.data(), sines.data(), 2 * n);
        // The head steps and the wet filters hear nothing the voices do: theirs first.
        std::array<double, 2 * N> incs;
        const double cents = s.cache[DriftCents];
        if (cents != 0.0) {
            // voice_increment of both voices in a pair of lanes.
            using Pair = math::Exp2Pair;
            const Pair ratio = {s.voices[0].ratio, s.voices[1].ratio};
            for (std::size_t t = 0; t < n; ++t) {
                const Pair sine = {sines[2 * t], sines[2 * t + 1]};
                const Pair inc = 1.0 - ratio * math::exp2_near_zero(sine * cents / 1200.0);
                incs[2 * t] = inc[0];
                incs[2 * t + 1] = inc[1];
            }
        } else {
            for (std::size_t j = 0; j < 2 * n; ++j) incs[j] = voice_increment(s, j % 2, sines[j]);
        }
        std::array<StereoFrame, N> x;
        for (std::size_t t = 0; t < n; ++t)
            x[t] = {static_cast<float>(in[start + t].left), static_cast<float>(in[start + t].right)};
        std::array<std::array<float, 2>, N> filtered;
        filtered_writes(s.filters, std::span(x).first(n), filtered.data());
        for (std::size_t t = 0; t < n;) {
            const std::size_t m = detune_stretch(s, std::span(x).subspan(t, n - t), incs.data() + 2 * t,
                                                 filtered.data() + t, out.subspan(start + t, n - t));
            if (m == 0) {
                out[start + t] = detune_frame(s, x[t], {incs[2 * t], incs[2 * t + 1]}, filtered[t]);
                ++t;
            }
            t += m;
        }
    }
}

void stereo_detune_reset(StereoDetuneState& s) noexcept { restart_voices(s); }

bool stereo_detune_at_rest(const StereoDetuneState& s) noexcept {
    if (!s.lines.silent()) return false;
    for (const DetuneFilter& f : s.filters) {
        if (f.high_pass.ic1eq != 0.0 || f.high_pass.ic2eq != 0.0 || f.low_pass.ic1eq != 0.0 ||
            f.low_pass.ic2eq != 0.0) {
            return false;
        }
    }
    return true;
}

}  // namespace orrin::fx
