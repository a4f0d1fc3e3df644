// The room reverb and the acoustic room.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include "spatial_fixtures.hpp"

namespace orrin::fx {
namespace {

using namespace testing;

// A room whose input low cut is off, so the lines see the input itself.
Room plain_room(float rate, std::initializer_list<std::pair<EffectParameter, double>> set = {}) {
    Room r(C::RoomReverb, rate, {{P::LowCutHz, 0.0}});
    for (const auto& [key, value] : set) r[key] = value;
    r.step(0.0f, 0.0f);  // one refresh with the overrides
    r.reset();
    return r;
}

TEST(RoomReverb, PredelayZeroReadsTheCurrentInput) {
    Room r = plain_room(48000.0f, {{P::PredelayMs, 0.0}});
    std::uint32_t seed = 1;
    for (int i = 0; i < 2000; ++i) {
        const float l = noise(seed);
        const float x = noise(seed);
        r.step(l, x);
        // The early line stores the predelayed value of this frame.
        ASSERT_EQ(r.state->early_lines[0].at(1), l);
        ASSERT_EQ(r.state->early_lines[1].at(1), x);
    }
}

// The first frame's injection into the late lines is the diffused pair's mid and side.
TEST(RoomReverb, DiffusionZeroPassesThePredelayedSignal) {
    for (const double diffusion : {0.0, 0.78}) {
        Room r = plain_room(48000.0f, {{P::PredelayMs, 0.0}, {P::Diffusion, diffusion}});
        const float l = 0.75f;
        const float x = -0.25f;
        r.step(l, x);
        const float mid = (l + x) * 0.35355338f * 0.67f;
        const float side = (l - x) * 0.35355338f * 0.67f;
        if (diffusion == 0.0) {
            EXPECT_EQ(r.state->late_lines[0].at(1), mid);
            EXPECT_EQ(r.state->late_lines[1].at(1), side);
        } else {
            EXPECT_NE(r.state->late_lines[0].at(1), mid);
        }
    }
}

// Late mix 0 is deaf to the late lines, late mix 1 to the early lines: emptying them every
// frame changes nothing.
TEST(RoomReverb, LateMixIsolatesEarlyAndLate) {
    for (const double late_mix : {0.0, 1.0}) {
        Room a = plain_room(8000.0f, {{P::LateMix, late_mix}, {P::Mix, 1.0}});
        Room b = plain_room(8000.0f, {{P::LateMix, late_mix}, {P::Mix, 1.0}});
        std::uint32_t seed = 9;
        bool heard = false;
        for (int i = 0; i < 8000; ++i) {
            const float l = i < 400 ? noise(seed) : 0.0f;
            const float x = i < 400 ? noise(seed) : 0.0f;
            const StereoFrame out = a.step(l, x);
            if (late_mix == 0.0) {
                clear_histories({b.state->late_lines});
            } else {
                clear_histories({b.state->early_lines});
            }
            ASSERT_EQ(b.step(l, x), out) << late_mix << " at " << i;
            heard = heard || out.left != 0.0f;
        }
        EXPECT_TRUE(heard);
    }
}

TEST(RoomReverb, SizeAndPredelayGlide) {
    Room r = plain_room(48000.0f, {{P::RoomSize, 1.0}, {P::PredelayMs, 0.0}});
    r[P::RoomSize] = 2.0;
    r[P::PredelayMs] = 250.0;
    std::uint64_t size_frames = 0;
    std::uint64_t predelay_frames = 0;
    double last_predelay = r.state->predelay;
    for (int i = 0; i < 30000; ++i) {
        r.step(0.0f, 0.0f);
        if (r.state->size < 2.0) ++size_frames;
        if (r.state->predelay < 12000.0) {
            ++predelay_frames;
            ASSERT_NEAR(r.state->predelay - last_predelay, 0.45, 1e-9);
        }
        last_predelay = r.state->predelay;
    }
    EXPECT_EQ(size_frames + 1, 12093u);  // 4 x 48 x 62.98 = 12092.16 frames
    EXPECT_EQ(r.state->size, 2.0);
    EXPECT_EQ(predelay_frames + 1, 26667u);  // 12000 samples at 0.45 per frame
}

// The decay time of an impulse response's late field: backward energy integration, a
// least-squares line between -5 and -35 dB, extrapolated to -60 dB.
double measured_rt60(const std::vector<double>& energy, double rate) {
    std::vector<double> tail(energy.size());
    double sum = 0.0;
    for (std::size_t i = energy.size(); i-- > 0;) tail[i] = sum += energy[i];
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0, n = 0.0;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const double db = 10.0 * std::log10(tail[i] / tail[0]);
        if (db > -5.0 || db < -35.0) continue;
        const double t = static_cast<double>(i) / rate;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        n += 1.0;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return -60.0 / slope;
}

// The decay of the response below 1 kHz (two one-pole low-passes per channel): the line
// gains set the low-frequency decay; the fractional loop reads lose some treble besides.
template <class R>
double impulse_rt60(R& room, double decay, float rate) {
    std::vector<double> energy;
    const double k = 1.0 - std::exp(-2.0 * std::numbers::pi * 1000.0 / rate);
    std::array<double, 4> lp{};
    room.step(1.0f, 0.3f);
    for (std::size_t i = 0; i < static_cast<std::size_t>(decay * 1.3 * rate); ++i) {
        const StereoFrame out = room.step(0.0f, 0.0f);
        lp[0] += k * (out.left - lp[0]);
        lp[1] += k * (lp[0] - lp[1]);
        lp[2] += k * (out.right - lp[2]);
        lp[3] += k * (lp[2] - lp[3]);
        energy.push_back(lp[1] * lp[1] + lp[3] * lp[3]);
    }
    return measured_rt60(energy, rate);
}

// With a uniform decay and no modulation each recirculation loses 60 dB per decay time;
// the fitted time is held to 2 % (measured: 0.503, 1.994 and 7.93 s).
TEST(RoomReverb, LateFieldDecaysInTheChosenTime) {
    for (const double decay : {0.5, 2.0, 8.0}) {
        Room r = plain_room(48000.0f, {{P::DecaySeconds, decay},
                                       {P::HighDecayRatio, 1.0},
                                       {P::ModDepthMs, 0.0},
                                       {P::LateMix, 1.0},
                                       {P::Mix, 1.0},
                                       {P::PredelayMs, 0.0}});
        EXPECT_NEAR(impulse_rt60(r, decay, 48000.0f), decay, 0.02 * decay) << decay;
    }
}

AcousticRoom acoustic(float rate, std::initializer_list<std::pair<EffectParameter, double>> set = {}) {
    AcousticRoom r(C::AcousticRoom, rate, set);
    return r;
}

// Predelay and size changes fade over 24 ms between the old and the new value.
TEST(AcousticRoom, PredelayAndSizeCrossfade) {
    AcousticRoom r = acoustic(48000.0f, {{P::RoomSize, 1.0}, {P::PredelayMs, 10.0}});
    r.step(0.0f, 0.0f);
    r[P::RoomSize] = 2.0;
    r[P::PredelayMs] = 250.0;
    const AcousticExtension& a = *r.state->acoustic;
    r.step(0.0f, 0.0f);
    EXPECT_EQ(a.size_crossfade.from, 1.0);
    EXPECT_EQ(a.size_crossfade.to, 2.0);
    EXPECT_EQ(a.predelay_crossfade.from, 480.0);
    EXPECT_EQ(a.predelay_crossfade.to, 12000.0);
    for (int i = 1; i < 576; ++i) r.step(0.0f, 0.0f);
    EXPECT_NEAR(r.state->size, 1.5, 0.01);  // half way along the smoothstep
    for (int i = 576; i < 1152; ++i) r.step(0.0f, 0.0f);
    r.step(0.0f, 0.0f);
    EXPECT_EQ(r.state->size, 2.0);
    // The refresh follows the faded size.
    for (int i = 0; i < 24; ++i) r.step(0.0f, 0.0f);
    EXPECT_EQ(r.state->refresh_cache[1], 2.0);
}

TEST(AcousticRoom, RatiosOfOneDecayUniformly) {
    AcousticRoom r = acoustic(48000.0f, {{P::LowDecayRatio, 1.0},
                                         {P::HighDecayRatio, 1.0},
                                         {P::DecaySeconds, 2.0},
                                         {P::ModDepthMs, 0.0},
                                         {P::LateMix, 1.0},
                                         {P::Mix, 1.0},
                                         {P::DuckDb, 0.0},
                                         {P::LowCutHz, 0.0}});
    for (const AcousticBand& b : r.state->acoustic->bands) {
        EXPECT_EQ(b.low_gain, b.mid_gain);
        EXPECT_EQ(b.high_gain, b.mid_gain);
    }
    EXPECT_NEAR(impulse_rt60(r, 2.0, 48000.0f), 2.0, 0.04);
}

// Without modulation the heard late sum is the sum of the whole-sample loop reads.
TEST(AcousticRoom, NoModulationHearsTheLoopReads) {
    AcousticRoom r =
        acoustic(8000.0f, {{P::ModDepthMs, 0.0}, {P::LateMix, 1.0}, {P::Width, 1.0}, {P::DuckDb, 0.0}, {P::Mix, 1.0}});
    r.state->high_cut_coefficient = 1.0f;  // the refresh keeps it while no control moves
    std::uint32_t seed = 4;
    constexpr float kSigns[] = {1, -1, 1, -1, -1, 1, -1, 1};
    for (int i = 0; i < 4000; ++i) {
        float left = 0.0f;
        float right = 0.0f;
        for (std::size_t k = 0; k < 8; ++k) {
            const auto n = static_cast<std::uint64_t>(std::round(r.state->size * r.state->late_lengths[k]));
            const float v = r.state->late_lines[k].at(n);
            left += v;
            right += kSigns[k] * v;
        }
        const StereoFrame out = r.step(i < 800 ? noise(seed) : 0.0f, i < 800 ? noise(seed) : 0.0f);
        ASSERT_NEAR(out.left, left * 0.35355338f, 1e-6f) << i;
        ASSERT_NEAR(out.right, right * 0.35355338f, 1e-6f) << i;
    }
}

TEST(AcousticRoom, DuckingAndEarlyWidth) {
    // Ducking depth 0 leaves the gain at 1.
    AcousticRoom flat = acoustic(48000.0f, {{P::DuckDb, 0.0}});
    EXPECT_EQ(flat.state->acoustic->duck_amount, 0.0f);
    AcousticRoom ducked = acoustic(48000.0f);
    ducked[P::DuckDb] = 0.0;
    ducked.step(0.0f, 0.0f);
    EXPECT_EQ(ducked.state->acoustic->duck_amount, 0.0f);

    // A steady level of 0.125 drives the detector to 0.5.
    AcousticRoom d = acoustic(48000.0f);
    for (int i = 0; i < 48000; ++i) d.step(0.125f, -0.0625f);
    EXPECT_NEAR(d.state->acoustic->duck_envelope, 0.5f, 1e-4f);

    // Early width 0: the early reflections alone are mono.
    AcousticRoom mono = acoustic(48000.0f, {{P::EarlyWidth, 0.0}, {P::LateMix, 0.0}, {P::Mix, 1.0}});
    std::uint32_t seed = 2;
    bool heard = false;
    for (int i = 0; i < 4000; ++i) {
        const StereoFrame out = mono.step(noise(seed), noise(seed));
        ASSERT_EQ(out.left, out.right) << i;
        heard = heard || out.left != 0.0f;
    }
    EXPECT_TRUE(heard);
}

TEST(AcousticRoomDeathTest, UpdateNeedsTheExtension) {
    Room r(C::RoomReverb, 48000.0f);
    const std::vector<double> values(18, 1.0);
    EXPECT_DEATH(detail::StudioOps<StudioKind::AcousticRoom>::update(*r.state, values), "acoustic room");
}

}  // namespace
}  // namespace orrin::fx

namespace orrin::fx {
namespace {

using namespace testing;

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

template <class T, std::size_t N>
bool same_bits(const std::array<T, N>& a, const std::array<T, N>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), [](T x, T y) { return same_bits(x, y); });
}

bool same_lines(std::span<const HistoryBuffer> a, std::span<const HistoryBuffer> b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].write_position() != b[i].write_position() || a[i].nonzero_count() != b[i].nonzero_count() ||
            !std::equal(a[i].samples().begin(), a[i].samples().end(), b[i].samples().begin(), b[i].samples().end(),
                        [](float x, float y) { return same_bits(x, y); })) {
            return false;
        }
    }
    return true;
}

bool same_fade(const DelayCrossfade& a, const DelayCrossfade& b) {
    return same_bits(a.from, b.from) && same_bits(a.to, b.to) && a.progress == b.progress && a.length == b.length;
}

bool same_extension(const std::optional<AcousticExtension>& a, const std::optional<AcousticExtension>& b) {
    if (!a || !b) return !a && !b;
    const auto same_band = [](const AcousticBand& x, const AcousticBand& y) {
        return same_bits(x.low_state, y.low_state) && same_bits(x.high_state, y.high_state) &&
               same_bits(x.low_gain, y.low_gain) && same_bits(x.mid_gain, y.mid_gain) &&
               same_bits(x.high_gain, y.high_gain);
    };
    return same_fade(a->predelay_crossfade, b->predelay_crossfade) && same_fade(a->size_crossfade, b->size_crossfade) &&
           std::equal(a->bands.begin(), a->bands.end(), b->bands.begin(), same_band) &&
           same_bits(a->duck_envelope, b->duck_envelope) &&
           same_bits(a->low_band_coefficient, b->low_band_coefficient) &&
           same_bits(a->high_band_coefficient, b->high_band_coefficient);
}

bool same_room(const RoomState& a, const RoomState& b) {
    bool lines_match = same_lines(a.predelay_lines, b.predelay_lines) && same_lines(a.early_lines, b.early_lines) &&
                       same_lines(a.diffuser_lines, b.diffuser_lines) && same_lines(a.late_lines, b.late_lines);
    bool pairs_match = true;
    for (std::size_t i = 0; i < 8; ++i) pairs_match = pairs_match && same_bits(a.line_gains[i], b.line_gains[i]);
    return lines_match && pairs_match && same_bits(a.lfo_phases, b.lfo_phases) &&
           same_bits(a.input_low_cut_states, b.input_low_cut_states) &&
           same_bits(a.output_high_cut_states, b.output_high_cut_states) &&
           same_bits(a.damping_states, b.damping_states) && same_bits(a.predelay, b.predelay) &&
           same_bits(a.size, b.size) && a.refresh_countdown == b.refresh_countdown &&
           same_bits(a.damping_coefficient, b.damping_coefficient) &&
           same_bits(a.low_cut_coefficient, b.low_cut_coefficient) &&
           same_bits(a.high_cut_coefficient, b.high_cut_coefficient) && same_extension(a.acoustic, b.acoustic);
}

// `frames` frame by frame and `runs` in held runs of at most `run` frames
// over `in`, `change(room, k)` applied to both at frame changes[k] (a run
// ends there): the same bits out and the same state.
template <class RoomKind, class Change>
void expect_runs_give_frames(RoomKind& frames, RoomKind& runs, const std::vector<WideFrame>& in,
                             const std::vector<std::size_t>& changes, Change&& change, std::size_t run) {
    using Ops = typename RoomKind::Ops;
    const std::size_t total = in.size();
    std::vector<StereoFrame> expected(total);
    std::vector<StereoFrame> got(total);
    std::size_t next = 0;
    for (std::size_t t = 0; t < total; ++t) {
        if (next < changes.size() && t == changes[next]) change(frames, next++);
        expected[t] = frames.step(static_cast<float>(in[t].left), static_cast<float>(in[t].right));
    }
    next = 0;
    for (std::size_t t = 0; t < total;) {
        if (next < changes.size() && t == changes[next]) change(runs, next++);
        std::size_t end = std::min(total, t + run);
        if (next < changes.size()) end = std::min(end, changes[next]);
        Ops::update(*runs.state, runs.values);
        Ops::process_held(*runs.state, std::span(in).subspan(t, end - t), std::span(got).subspan(t, end - t));
        t = end;
    }
    for (std::size_t t = 0; t < total; ++t) {
        ASSERT_TRUE(same_bits(expected[t].left, got[t].left) && same_bits(expected[t].right, got[t].right))
            << "frame " << t;
    }
    EXPECT_TRUE(same_room(*frames.state, *runs.state));
}

// Held runs (the stretches) against the frame form: sizes from the smallest
// to the largest, modulation depths up to the range's end, rates from the
// lowest to 192 kHz, and control changes landing on, just after and just
// before a refresh point, so stretches start at every offset. The acoustic
// room's changes also land inside its crossfades, so fades start and end
// within stretches. An input `scale` near the tail floor makes every
// recurrence and pushed value cross it, in the frame form and in lanes.
template <StudioKind K>
void expect_held_runs_match_frames(EffectKindCode code, float scale = 1.0f) {
    using RoomKind = Studio<K>;
    struct Case {
        float rate;
        double size;
        double depth_share;  // of the control's range
        double predelay_ms;
    };
    const Case cases[] = {{8000.0f, 0.5, 1.0, 0.0},  {44100.0f, 0.5, 1.0, 0.0},  {44100.0f, 1.3, 0.3, 12.0},
                          {48000.0f, 0.5, 0.0, 0.0}, {48000.0f, 2.0, 1.0, 40.0}, {96000.0f, 0.5, 1.0, 0.0},
                          {96000.0f, 1.0, 0.5, 3.0}, {192000.0f, 0.5, 1.0, 0.0}, {192000.0f, 2.0, 0.2, 250.0}};
    for (const Case& k : cases) {
        for (const std::size_t run : {1u, 7u, 64u, 256u}) {
            SCOPED_TRACE(::testing::Message()
                         << k.rate << " Hz, size " << k.size << ", depth " << k.depth_share << ", runs of " << run);
            const RoomKind probe(code, k.rate);
            const EffectParameterDescriptor depth = probe.descriptors[probe.index(P::ModDepthMs)];
            const double depth_ms = depth.minimum + (depth.maximum - depth.minimum) * k.depth_share;
            const auto make = [&] {
                return RoomKind(code, k.rate,
                                {{P::RoomSize, k.size}, {P::PredelayMs, k.predelay_ms}, {P::ModDepthMs, depth_ms}});
            };
            RoomKind frames = make();
            RoomKind runs = make();
            const auto interval = static_cast<std::size_t>(frames.state->refresh_interval);
            // Control changes (size, predelay and depth moving) at offsets 0, +1 and -1 from refresh points.
            const std::vector<std::size_t> changes = {3 * interval, 7 * interval + 1, 12 * interval - 1,
                                                      20 * interval + interval / 2};
            // Past the longest line's length, so every line's stretches also wrap.
            const RoomStorageDescription lines = room_storage_description(*frames.state);
            const auto longest =
                static_cast<std::size_t>(*std::max_element(lines.capacities.begin(), lines.capacities.end()));
            const std::size_t total = 30 * interval + longest + 900;
            std::uint32_t seed = 9;
            std::vector<WideFrame> in(total);
            for (WideFrame& f : in) f = {scale * noise(seed), scale * noise(seed)};
            const auto change = [&](RoomKind& r, std::size_t n) {
                r[P::RoomSize] = n % 2 == 0 ? 0.5 : 2.0;
                r[P::PredelayMs] = n == 1 ? 0.0 : k.predelay_ms + 5.0;
                r[P::ModDepthMs] = depth.maximum * (n == 2 ? 0.0 : 1.0);
                // The output's width and mix paths, the dry-only one last.
                if constexpr (K == StudioKind::Room) r[P::Width] = n == 0 ? 1.5 : 0.25;
                r[P::Mix] = n == 3 ? 0.0 : 0.7;
            };
            expect_runs_give_frames(frames, runs, in, changes, change, run);
        }
    }
}

TEST(RoomReverb, HeldRunsGiveTheFrameFormBits) { expect_held_runs_match_frames<StudioKind::Room>(C::RoomReverb); }

TEST(AcousticRoom, HeldRunsGiveTheFrameFormBits) {
    expect_held_runs_match_frames<StudioKind::AcousticRoom>(C::AcousticRoom);
}

// With the size held, stretches run past refresh points that change nothing;
// a control the refresh takes, moved between refresh points, must still wait
// for the next point. Changes land just after, in the middle of and just
// before a refresh interval.
template <StudioKind K>
void expect_held_runs_take_refreshes_as_frames(EffectKindCode code) {
    using RoomKind = Studio<K>;
    for (const float rate : {8000.0f, 48000.0f, 96000.0f}) {
        for (const std::size_t run : {7u, 64u, 256u}) {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, runs of " << run);
            RoomKind frames(code, rate);
            RoomKind runs(code, rate);
            const auto interval = static_cast<std::size_t>(frames.state->refresh_interval);
            const std::vector<std::size_t> changes = {10 * interval + 1, 17 * interval + interval / 2,
                                                      25 * interval - 1, 31 * interval + 3, 40 * interval + 2};
            const auto change = [&](RoomKind& r, std::size_t n) {
                switch (n) {
                    case 0: r[P::DecaySeconds] = 0.4; break;
                    case 1: r[K == StudioKind::Room ? P::DampingHz : P::HighCrossoverHz] = 1500.0; break;
                    case 2:
                        r[P::HighCutHz] = 2500.0;
                        r[P::LowCutHz] = 600.0;
                        break;
                    case 3: r[P::DecaySeconds] = 3.0; break;
                    default: r[P::HighDecayRatio] = 0.7; break;
                }
                if constexpr (K == StudioKind::AcousticRoom) {
                    if (n == 1) r[P::LowCrossoverHz] = 500.0;
                    if (n == 4) r[P::LowDecayRatio] = 1.6;
                }
            };
            const std::size_t total = 50 * interval + 700;
            std::uint32_t seed = 5;
            std::vector<WideFrame> in(total);
            for (WideFrame& f : in) f = {noise(seed), noise(seed)};
            expect_runs_give_frames(frames, runs, in, changes, change, run);
        }
    }
}

TEST(RoomReverb, HeldRunsTakeRefreshesAsTheFrameForm) {
    expect_held_runs_take_refreshes_as_frames<StudioKind::Room>(C::RoomReverb);
}

TEST(AcousticRoom, HeldRunsTakeRefreshesAsTheFrameForm) {
    expect_held_runs_take_refreshes_as_frames<StudioKind::AcousticRoom>(C::AcousticRoom);
}

// Pushed values cross the tail floor at the first scale, the loops' damping
// (band) states at the second.
constexpr float kTailScales[] = {3e-30f, 1e-28f};

TEST(RoomReverb, HeldRunsFlushTheTailAsTheFrameForm) {
    for (const float scale : kTailScales) expect_held_runs_match_frames<StudioKind::Room>(C::RoomReverb, scale);
}

TEST(AcousticRoom, HeldRunsFlushTheTailAsTheFrameForm) {
    for (const float scale : kTailScales) {
        expect_held_runs_match_frames<StudioKind::AcousticRoom>(C::AcousticRoom, scale);
    }
}

}  // namespace
}  // namespace orrin::fx
