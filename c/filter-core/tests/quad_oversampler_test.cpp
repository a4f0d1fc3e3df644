#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "orrin/filter/oversample/engine.hpp"

namespace orrin::filter {
namespace {

std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> out(n);
    for (float& v : out) v = u(rng);
    return out;
}

// The second output of each pair is the input 11 samples back, bit for bit;
// the first is the doubled half-band sum over the last 24 inputs.
TEST(HalfbandInterpolate, SecondOutputIsTheInputElevenBack) {
    const HalfbandTaps taps = kaiser_fir_beta8();
    const std::vector<float> x = noise(200, 3);
    HalfbandState state;
    std::vector<float> out(2 * x.size());
    halfband_interpolate(state, taps, x, out);
    for (std::size_t n = 0; n < x.size(); ++n) {
        EXPECT_EQ(out[2 * n + 1], n >= 11 ? x[n - 11] : 0.0f) << n;
        float sum = 0.0f;
        for (std::size_t k = 0; k < taps.size(); ++k) sum += taps[k] * (n >= k ? x[n - k] : 0.0f);
        EXPECT_EQ(out[2 * n], 2.0f * sum) << n;
    }
    EXPECT_EQ(state.interpolation_position, x.size() % 32);
    // A short output takes only whole pairs.
    HalfbandState short_state;
    std::array<float, 3> three{};
    halfband_interpolate(short_state, taps, x, three);
    EXPECT_EQ(short_state.interpolation_position, 1);
    EXPECT_EQ(three[2], 0.0f);
}

// With the identity shaper the round trip is the input band-limited and
// exactly 42 samples late: an impulse peaks there, a slow sine comes back
// nearly unchanged, and a cleared oversampler starts over like a new one.
TEST(QuadOversampler, RoundTripIsFortyTwoSamplesLate) {
    const auto identity = [](float v) { return v; };
    QuadOversampler impulse;
    std::vector<float> response;
    for (std::size_t n = 0; n < 200; ++n) response.push_back(impulse.process(n == 0 ? 1.0f : 0.0f, identity));
    const auto peak = std::max_element(response.begin(), response.end());
    EXPECT_EQ(peak - response.begin(), 42);
    for (std::size_t n = 85; n < 200; ++n) EXPECT_EQ(response[n], 0.0f) << n;
    EXPECT_TRUE(impulse.silent());

    QuadOversampler sine;
    for (std::size_t n = 0; n < 2000; ++n) {
        const auto at = [](std::size_t i) { return static_cast<float>(std::sin(0.01 * static_cast<double>(i))); };
        const float y = sine.process(at(n), identity);
        if (n >= 200) {
            EXPECT_NEAR(y, at(n - 42), 1e-3f) << n;
        }
    }
    EXPECT_FALSE(sine.silent());
    sine.clear_state();
    EXPECT_TRUE(sine.silent());
    QuadOversampler fresh;
    const std::vector<float> x = noise(300, 5);
    for (const float v : x) EXPECT_EQ(sine.process(v, identity), fresh.process(v, identity));
    EXPECT_EQ(fresh.mode(), 2);
}

// Lanes side by side get exactly the bits each gets alone, with their own shapers.
TEST(QuadOversampler, LanesGiveEachChannelItsOwnBits) {
    const auto shape = [](std::size_t lane, float v) {
        return v / std::sqrt(1.0f + 9.0f * v * v) + 0.1f * static_cast<float>(lane) * v * v;
    };
    std::array<QuadOversampler, 3> alone;
    std::array<QuadOversampler, 3> side;
    const std::array<QuadOversampler*, 3> lanes = {&side[0], &side[1], &side[2]};
    const std::vector<float> x = noise(1500, 8);
    for (std::size_t n = 0; n < x.size(); n += 3) {
        const std::array<float, 3> in = {x[n], x[n + 1], x[n + 2]};
        const std::array<float, 3> out = QuadOversampler::process_lanes<3>(lanes, in, shape);
        for (std::size_t i = 0; i < 3; ++i) {
            ASSERT_EQ(out[i], alone[i].process(in[i], [&shape, i](float v) { return shape(i, v); })) << n;
        }
    }
}

// Lanes stored side by side, F frames at a time, get each lane's bits from
// the one-lane form, at widths with and without unused lanes, through
// silence, subnormals, huge and non-finite inputs, and a clear.
template <std::size_t N, std::size_t F>
void expect_lane_store_bits(unsigned seed) {
    const auto shape = [](std::size_t lane, float v) {
        return v / std::sqrt(1.0f + 9.0f * v * v) + 0.1f * static_cast<float>(lane) * v * v;
    };
    std::array<QuadOversampler, N> alone;
    QuadOversamplerLanes<N> side;
    EXPECT_TRUE(side.silent());
    std::vector<float> x = noise(N * 900, seed);
    for (std::size_t n = 0; n < N * 40; ++n) x[N * 300 + n] = 0.0f;
    x[N * 360] = 1e-41f;
    x[N * 361 + 1] = -3e38f;
    x[N * 700] = std::numeric_limits<float>::infinity();
    x[N * 720 + N - 1] = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t t = 0; t < 900; t += F) {
        if (t == 600) {
            side.clear_state();
            for (QuadOversampler& o : alone) o.clear_state();
            EXPECT_TRUE(side.silent());
        }
        std::array<std::array<float, N>, F> in{};
        for (std::size_t f = 0; f < F; ++f) {
            std::copy_n(x.begin() + static_cast<std::ptrdiff_t>(N * (t + f)), N, in[f].begin());
        }
        std::array<std::array<float, N>, F> out{};
        if constexpr (F == 1) {
            out[0] = side.process(in[0], shape);
        } else {
            out = side.template process_frames<F>(
                in, [&shape](std::size_t, std::size_t lane, float v) { return shape(lane, v); });
        }
        for (std::size_t f = 0; f < F; ++f) {
            for (std::size_t i = 0; i < N; ++i) {
                const float want = alone[i].process(in[f][i], [&shape, i](float v) { return shape(i, v); });
                if (std::isnan(want)) {
                    ASSERT_TRUE(std::isnan(out[f][i])) << t + f << " lane " << i;
                } else {
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(out[f][i]), std::bit_cast<std::uint32_t>(want))
                        << t + f << " lane " << i;
                }
            }
        }
    }
    EXPECT_FALSE(side.silent());
}

TEST(QuadOversamplerLanes, EachLaneGetsTheOneLaneBits) {
    expect_lane_store_bits<2, 1>(11);
    expect_lane_store_bits<4, 1>(12);
    expect_lane_store_bits<6, 1>(13);
    expect_lane_store_bits<2, 4>(14);
    expect_lane_store_bits<6, 2>(15);
    expect_lane_store_bits<5, 3>(16);
}

// The shaper sees each frame's samples in order, with the frame's index.
TEST(QuadOversamplerLanes, FramesCallTheShaperInOrder) {
    QuadOversamplerLanes<2> o;
    std::vector<std::size_t> frames;
    o.process_frames<3>({}, [&frames](std::size_t frame, std::size_t, float v) { return frames.push_back(frame), v; });
    EXPECT_EQ(frames,
              (std::vector<std::size_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}));
}

// A row shaper sees every raised-rate sample of the frames at once and gets
// the one-lane bits; what it writes in the unused lanes never reaches a ring.
TEST(QuadOversamplerLanes, RowShaperKeepsUnusedLanesOutOfTheRings) {
    using Rows = std::array<QuadOversamplerLanes<5>::Row, 12>;
    const auto rows_shape = [](Rows& rows) {
        for (QuadOversamplerLanes<5>::Row& r : rows) {
            for (Lanes4& g : r.g) g = g * 2.0f + 0.25f;
            for (std::size_t i = 1; i < 4; ++i) r.g[1][i] = std::numeric_limits<float>::quiet_NaN();
        }
    };
    const auto shape = [](float v) { return v * 2.0f + 0.25f; };
    QuadOversamplerLanes<5> side;
    std::array<QuadOversampler, 5> alone;
    const std::vector<float> x = noise(5 * 3 * 100, 21);
    for (std::size_t t = 0; t < 100; ++t) {
        std::array<std::array<float, 5>, 3> in{};
        for (std::size_t f = 0; f < 3; ++f) {
            for (std::size_t i = 0; i < 5; ++i) in[f][i] = x[5 * (3 * t + f) + i];
        }
        const std::array<std::array<float, 5>, 3> out = side.process_frame_rows<3>(in, rows_shape);
        for (std::size_t f = 0; f < 3; ++f) {
            for (std::size_t i = 0; i < 5; ++i) ASSERT_EQ(out[f][i], alone[i].process(in[f][i], shape)) << t;
        }
    }
    // Silence through a shaper that passes zeros: only the unused lanes could keep a ring busy.
    const auto zeros_shape = [](Rows& rows) {
        for (QuadOversamplerLanes<5>::Row& r : rows) {
            for (std::size_t i = 1; i < 4; ++i) r.g[1][i] = std::numeric_limits<float>::quiet_NaN();
        }
    };
    for (std::size_t t = 0; t < 100; ++t) side.process_frame_rows<3>({}, zeros_shape);
    EXPECT_TRUE(side.silent());
}

// The shaper runs four times per input sample, at the raised rate.
TEST(QuadOversampler, ShaperRunsFourTimesPerSample) {
    QuadOversampler o;
    int calls = 0;
    for (int n = 0; n < 10; ++n) o.process(0.5f, [&calls](float v) { return ++calls, v; });
    EXPECT_EQ(calls, 40);
}

}  // namespace
}  // namespace orrin::filter
