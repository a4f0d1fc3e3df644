/*
 * Builds two stereo patches around one computed sample. Both go through
 * default_patch_instrument(), which swaps warm_poly's nodes for a source and an output and
 * attaches the sample; each preset then tunes node 1 and sets its own macro.
 */
#include <cmath>

#include "builder.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::synth::presets {

using namespace build;

namespace {

// 24,000 stereo frames of a 220 Hz tone with a 2 Hz tremolo, computed in
// binary64 and narrowed once per value.
SampleSpec stereo_sample() {
    SampleSpec sample;
    sample.id = 1;
    sample.sample_rate = 48000;
    sample.root_frequency = 220.0f;
    sample.channels = 2;
    sample.edge = SampleEdge::Clamp;
    // 24,000 frames of two interleaved channels: frame i sits at 2i and 2i + 1.
    sample.pcm.resize(48000);
    for (int i = 0; i < 24000; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        const double w = t * 1382.300767579509;
        // Swings between 0.4 and 1.0. Half a second holds exactly one tremolo cycle and 110 cycles
        // of the tone, so those meet at the ends; the 3.01 and 4.03 partials do not, which is why
        // the loop preset sets a crossfade.
        const double e = math::cos(t * 12.566370614359172) * 0.3 + 0.7;
        sample.pcm[2 * static_cast<std::size_t>(i)] =
            static_cast<float>((math::sin(w * 3.01) * 0.06 + math::sin(w) * 0.25) * e);
        sample.pcm[2 * static_cast<std::size_t>(i) + 1] =
            static_cast<float>((math::sin(w * 4.03) * 0.05 + math::sin(w + 0.31) * 0.21) * e);
    }
    return sample;
}

}  // namespace

Patch default_patch_instrument(const NodeKind& source) {
    Patch p = warm_poly();
    p.nodes = {node(1, source), node(2, NodeKind(NodeKindCode::Output))};
    p.cables = {cable(1, 0, 2, 0, 1.0f), cable(1, 1, 2, 1, 1.0f)};
    p.output = NodeId{2};
    p.macros.clear();
    p.voice = voice(5.0f, 100.0f, 0.8f, 200.0f, 1.0f, 0.5f);
    // The sample's id 1 is the first argument both callers give their source kind; the two must
    // agree.
    p.samples = {stereo_sample()};
    return p;
}

Patch stereo_sample_loop() {
    Patch p = default_patch_instrument(NodeKind::sample_player(1));
    p.name = "Modular stereo sample loop";
    set(find(p, 1), "loop_mode", 1.0f);
    set(find(p, 1), "crossfade", 12.0f);
    p.macros = {macro(0, "Read position", 0.0f, {{1, "position", 0.2f}})};
    p.quality = RenderQuality::X1;
    return p;
}

Patch stereo_grain_cloud() {
    Patch p = default_patch_instrument(NodeKind::granular(1, 16));
    p.name = "Modular stereo grain cloud";
    // This reference points into the patch, so add no nodes while it is in use.
    NodeSpec& cloud = find(p, 1);
    for (const Value& v :
         {Value{"level", 0.25f}, Value{"rate", 32.0f}, Value{"grain_size", 100.0f},
          Value{"grain_position_spread", 0.08f}, Value{"grain_pitch_spread", 35.0f}, Value{"grain_pan_spread", 0.5f},
          Value{"grain_size_spread", 0.15f}, Value{"grain_timing_spread", 0.2f}, Value{"grain_boundary_mode", 1.0f},
          Value{"random_seed", 314159.0f}, Value{"scan_rate", 0.07f}}) {
        set(cloud, v.parameter, v.value);
    }
    p.macros = {macro(0, "Scan", 0.0f, {{1, "position", 0.4f}})};
    p.quality = RenderQuality::X1;
    return p;
}

}  // namespace orrin::synth::presets
