// Every effect kind processes one fixed stereo input through a one-node graph
// and each render keeps its bits: at its defaults at 48 kHz, and with its
// continuous parameters moved off their defaults at 96 kHz (a coefficient that
// happens to round alike at a default differs elsewhere). The same pins hold
// on every processor tier and under any libm variant the loader picks.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/testing/cpu_tiers.hpp"
#include "orrin/testing/render_digest.hpp"
#include "runtime_fixtures.hpp"

namespace orrin::fx {
namespace {

using namespace testing;

// The input, from exact arithmetic only (no maths library): a triangle and a
// saw at unrelated periods, a noise burst from a linear congruential generator
// and a loud click, so that dynamics, filters and delays all have work.
std::vector<StereoFrame> input(std::size_t frames, std::size_t rate) {
    std::vector<StereoFrame> out(frames);
    std::uint32_t seed = 12345;
    const std::size_t tri = rate / 220, saw = rate / 331;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i % tri) / double(tri);
        const double triangle = t < 0.5 ? 4.0 * t - 1.0 : 3.0 - 4.0 * t;
        const double ramp = 2.0 * double(i % saw) / double(saw) - 1.0;
        seed = seed * 1664525u + 1013904223u;
        const double noise = (double(seed >> 8) / double(1u << 24) - 0.5) * (i / (rate / 8) % 3 == 1 ? 1.2 : 0.02);
        const double swell = double(i) / double(frames);
        const double click = i == frames / 3 ? 1.5 : 0.0;
        out[i] = {float(0.6 * swell * triangle + noise + click), float(0.4 * ramp - 0.5 * noise + 0.3 * triangle)};
    }
    return out;
}

EffectDocument document(const EffectKind& kind, bool moved) {
    EffectNodeSpec node(1, kind);
    if (moved) {
        for (const EffectParameterDescriptor& d : effect_parameter_descriptors(kind)) {
            if (d.integer) continue;
            node = std::move(node).with_parameter(d.parameter, d.minimum + 0.37 * (d.maximum - d.minimum));
        }
    }
    return single(std::move(node));
}

std::uint64_t render_digest(const EffectKind& kind, bool moved, float rate) {
    const EffectDocument doc = document(kind, moved);
    auto plan = plan_effect_graph(doc, rate);
    EXPECT_TRUE(plan) << plan.error().text();
    if (!plan) return 0;
    EffectGraphRuntime runtime = build_effect_runtime(std::move(*plan));
    const std::size_t frames = std::size_t(rate) / 2;
    std::vector<float> left, right;
    for (const StereoFrame& x : input(frames, std::size_t(rate))) {
        const StereoFrame y = process_effect_block(runtime, x.left, x.right);
        left.push_back(y.left);
        right.push_back(y.right);
    }
    return orrin::testing::digest(std::span<const float>(right), orrin::testing::digest(std::span<const float>(left)));
}

struct Pinned {
    std::uint64_t defaults_48k;
    std::uint64_t moved_96k;
};

// clang-format off
// One row per entry of rendered_kinds(), in its order.
constexpr Pinned kPinned[] = {
    {16101488155328634989ull, 10477115263255074004ull},  // kind 1
    {16101488155328634989ull, 8458857520401600109ull},  // kind 2
    {16101488155328634989ull, 2998106578512364852ull},  // kind 3
    {16101488155328634989ull, 12761609105500915601ull},  // kind 3
    {16101488155328634989ull, 6744482748106957821ull},  // kind 3
    {5226604790488422682ull, 17690283936133054497ull},  // kind 3
    {9639492626847931557ull, 15589562771224230797ull},  // kind 3
    {13532979449214610628ull, 9202022191452318602ull},  // kind 4
    {17802753653243530408ull, 18303467022540504696ull},  // kind 5
    {8275791264394002436ull, 16201814446676516783ull},  // kind 6
    {12946147501808900059ull, 14323698502704835137ull},  // kind 7
    {12505142076570626744ull, 3227857970369062762ull},  // kind 8
    {15231256728065729765ull, 8326626017151858980ull},  // kind 9
    {17517512557377759126ull, 4441241867485345937ull},  // kind 9
    {10709382119952121344ull, 7118601667809054299ull},  // kind 9
    {6847816341286025576ull, 13546842193451407428ull},  // kind 9
    {16091806472750047529ull, 17590276427295602588ull},  // kind 10
    {13843948408164405005ull, 8672529757091980646ull},  // kind 11
    {4123698672786434999ull, 8196111954380061270ull},  // kind 12
    {13760533926081544787ull, 1280257661322793295ull},  // kind 13
    {10942126845155372411ull, 9056739661475894977ull},  // kind 14
    {17289366582253317408ull, 12144643844434803709ull},  // kind 15
    {4622427154809567571ull, 13236804556689713885ull},  // kind 16
    {10844908317801326657ull, 16249670433105181444ull},  // kind 17
    {10450851715242635258ull, 17260931265022885491ull},  // kind 18
    {9983771511145739973ull, 17612778287335228879ull},  // kind 19
    {16187562977932518149ull, 9655720916462321885ull},  // kind 20
    {1693033091275616430ull, 12262988351888464237ull},  // kind 21
    {10057188698369891936ull, 3639455914718435697ull},  // kind 22
    {9005941143280448122ull, 10392796419250645009ull},  // kind 23
    {16817215896633534891ull, 3028674382326611621ull},  // kind 24
    {4403417899799398423ull, 3611389773905221388ull},  // kind 25
    {6836488966528153494ull, 15932240920766918224ull},  // kind 26
    {12846899751394903005ull, 1289912199987480590ull},  // kind 27
    {7368761109055085832ull, 8196111954380061270ull},  // kind 28
    {12037119988295178329ull, 10820542507087768083ull},  // kind 29
    {14754071656184114065ull, 5351400921862219582ull},  // kind 30
    {6248156810324955985ull, 11055966114176718429ull},  // kind 31
    {15300739828382682434ull, 118850349283404396ull},  // kind 32
    {14695862866194430602ull, 14608312565915009712ull},  // kind 33
    {3865515284467084325ull, 9498183726417242722ull},  // kind 34
};
// clang-format on

bool all_pinned(bool report) {
    const std::vector<EffectKind> all = rendered_kinds();
    bool same = all.size() == std::size(kPinned);
    if (report) {
        EXPECT_EQ(all.size(), std::size(kPinned)) << "pin the new kind's renders";
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Pinned got{render_digest(all[i], false, 48000.0f), render_digest(all[i], true, 96000.0f)};
        const bool pinned = i < std::size(kPinned) && got.defaults_48k == kPinned[i].defaults_48k &&
                            got.moved_96k == kPinned[i].moved_96k;
        same = same && pinned;
        if (report && i < std::size(kPinned)) {
            EXPECT_EQ(got.defaults_48k, kPinned[i].defaults_48k) << "kind " << int(all[i].code()) << " at 48 kHz";
            EXPECT_EQ(got.moved_96k, kPinned[i].moved_96k) << "kind " << int(all[i].code()) << " at 96 kHz";
        }
    }
    return same;
}

TEST(EffectKindRenderDigest, EveryKindRendersAsPinned) { all_pinned(true); }

// Kernel tables are chosen once per process: each tier renders in a child
// whose features are narrowed before anything runs.
TEST(EffectKindRenderDigest, EveryKindKeepsItsBitsOnEveryProcessorTier) {
    orrin::testing::expect_on_every_tier([] { return all_pinned(false); });
}

}  // namespace
}  // namespace orrin::fx
