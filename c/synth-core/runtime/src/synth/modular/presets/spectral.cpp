// Presets whose content is computed: every formula keeps the written order of
// operations and precision, so a rebuild gives the same binary32 bits.
#include <cmath>
#include <string>

#include "builder.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::synth::presets {

using namespace build;

namespace {

// Sample i of a frame with `harmonics` sine harmonics at 1/h each, summed in
// binary64 from -0.0 and halved in binary32.
std::vector<float> saw_frame(int harmonics) {
    // As an example, with one harmonic sample 512 has x = pi/2 and comes out as 0.5.
    std::vector<float> frame(2048);
    for (int i = 0; i < 2048; ++i) {
        // The last factor is exactly 1/2048, a power of two, so it adds no rounding of its own.
        const double x = (static_cast<double>(i) * 6.283185307179586) * 0.00048828125;
        // Adding to -0.0 returns the first term bit for bit, even when that term is itself -0.0;
        // starting from +0.0 would lose that sign.
        double sum = -0.0;
        for (int h = 1; h <= harmonics; ++h) sum += math::sin(x * h) / h;
        frame[static_cast<std::size_t>(i)] = static_cast<float>(sum) * 0.5f;
    }
    return frame;
}

}  // namespace

Patch spectrum_pad() {
    Patch p = warm_poly();
    p.name = "Modular spectrum pad";
    // The envelope goes and id 4 turns from filter into LFO, so the base cables no longer fit. The
    // new list runs the mixer straight to the output and sends the LFO to both wavetables.
    remove(p, 5);
    put(p, node(1, NodeKind::wavetable(1), {{"fine", -8.0f}, {"level", 0.5f}, {"position", 0.2f}}));
    put(p, node(2, NodeKind::wavetable(1), {{"fine", 8.0f}, {"level", 0.5f}, {"position", 0.2f}}));
    put(p, node(4, NodeKind::lfo(LfoShape::Sine), {{"level", 0.2f}, {"rate", 0.15f}}));
    p.cables = {cable(1, 0, 3, 0, 1.0f), cable(2, 0, 3, 1, 1.0f), cable(4, 0, 1, 4, 1.0f), cable(4, 0, 2, 4, 1.0f),
                cable(3, 0, 6, 0, 1.0f)};
    p.voice = voice(300.0f, 1000.0f, 0.8f, 1500.0f, 1.0f, 0.5f);
    p.macros = {macro(0, "Spectrum", 0.0f, {{1, "position", 0.6f}, {2, "position", 0.6f}})};
    p.quality = RenderQuality::X4;
    // Both oscillators name wavetable 1 and so share these frames, which run from a pure sine to
    // 32 harmonics as the position rises.
    p.wavetables = {WavetableSpec{1, {saw_frame(1), saw_frame(8), saw_frame(32)}}};
    return p;
}

Patch additive_glass() {
    Patch p = warm_poly();
    p.name = "Modular additive glass";
    NodeSpec additive = node(1, NodeKind::additive(32), {{"retrigger", 1.0f}});
    MacroSpec spectrum = macro(0, "Spectrum", 0.0f, {});
    // Ratios are stretched more the higher the partial: partial 1 stays near 1.0004 while partial
    // 32 lands near 41.9 instead of 32. Phases repeat every five partials, from 0 to 0.28.
    for (int k = 1; k <= 32; ++k) {
        const float x = static_cast<float>(k);
        const std::string nn = two_digits(k);
        set(additive, "partial_ratio_" + nn, std::sqrt((x * 0.0007f) * x + 1.0f) * x);
        set(additive, "partial_level_" + nn, 0.4f / math::powf(x, 1.4f));
        set(additive, "partial_phase_" + nn, static_cast<float>((k - 1) % 5) * 0.07f);
        // The macro leaves the fundamental alone and lifts only what lies above it, by 0.15 for
        // partial 2 down to about 0.009 for partial 32.
        if (k >= 2) {
            spectrum.routes.push_back(
                {ParameterKey{NodeId{1}, parameter("partial_level_" + nn)}, MappingValue::binary32(0.3f / x)});
        }
    }
    p.nodes = {additive, node(2, NodeKind(NodeKindCode::Output))};
    p.cables = {cable(1, 0, 2, 0, 1.0f)};
    p.output = NodeId{2};
    p.macros = {spectrum};
    p.quality = RenderQuality::X2;
    return p;
}

// Adds an envelope to each partial of additive_glass() and keeps its ratios, levels, phases and
// macro.
Patch evolving_additive_contours() {
    Patch p = additive_glass();
    p.name = "Modular evolving additive contours";
    // Stays above the longest partial release, which is 80 + 4 * 31 = 204.
    p.voice.envelope.release_ms = 400.0f;
    NodeSpec& additive = find(p, 1);
    // Higher partials attack, decay and release more slowly and sustain lower: partial 1 sustains
    // at 0.8 and partial 32 at about 0.31. Delays cycle through 0, 4, 8, 12 and holds through 0 to
    // 4, so neighbours do not move in step.
    for (int k = 1; k <= 32; ++k) {
        const int b = k - 1;
        const std::string nn = two_digits(k);
        set(additive, "partial_envelope_amount_" + nn, 1.0f);
        set(additive, "partial_delay_" + nn, static_cast<float>((4 * b) % 16));
        set(additive, "partial_attack_" + nn, static_cast<float>(b) * 0.3f + 2.0f);
        set(additive, "partial_hold_" + nn, static_cast<float>(b % 5));
        set(additive, "partial_decay_" + nn, static_cast<float>(40 + 5 * b));
        set(additive, "partial_sustain_" + nn, 0.6f / std::sqrt(static_cast<float>(k)) + 0.2f);
        set(additive, "partial_release_" + nn, static_cast<float>(80 + 4 * b));
        set(additive, "partial_attack_curve_" + nn, -2.0f);
        set(additive, "partial_decay_curve_" + nn, -3.0f);
        set(additive, "partial_release_curve_" + nn, -2.0f);
        set(additive, "partial_envelope_retrigger_" + nn, 1.0f);
    }
    return p;
}

Patch spectral_morph_scan(MorphInterpolation interpolation) {
    Patch p = evolving_additive_contours();
    const bool polar = interpolation == MorphInterpolation::Polar;
    p.name = std::string("Modular spectral morph ") + (polar ? "Polar" : "Cartesian");
    NodeSpec& morph = find(p, 1);
    // Changing the kind in place keeps the partial envelopes already set on this node.
    morph.kind = NodeKind::spectral_morph(32, 1, interpolation);
    // The partial content comes from the spectrum, not from the node.
    const ParameterCode dropped[3] = {parameter("partial_ratio_01").code(), parameter("partial_level_01").code(),
                                      parameter("partial_phase_01").code()};
    ParameterValues kept;
    // Only code() is compared, so entries that share a code with one of the three are dropped
    // whatever else their ids hold.
    for (std::size_t i = 0; i < morph.parameters.size(); ++i) {
        const ParameterId id = morph.parameters.id_at(i);
        if (id.code() != dropped[0] && id.code() != dropped[1] && id.code() != dropped[2]) {
            kept.set(id, morph.parameters.value_at(i));
        }
    }
    morph.parameters = kept;
    // put() may move the nodes, so the morph reference must not be used from here on. A sine of
    // level 0.4 around 0.5 scans 0.1 to 0.9.
    put(p, node(3, NodeKind::lfo(LfoShape::Sine), {{"level", 0.4f}, {"rate", 0.13f}, {"offset", 0.5f}}));
    p.cables = {cable(1, 0, 2, 0, 1.0f), cable(3, 0, 1, 5, 1.0f)};
    // The inherited macro routes to partial levels, which this node no longer carries, so it has
    // to be replaced.
    p.macros = {macro(0, "Morph scan", 0.0f, {{1, "morph_position", 1.0f}})};

    // Id 1 and the 32 partials per frame match the arguments given to spectral_morph() above.
    SpectrumSpec spectrum{1, {}};
    for (int f = 0; f <= 4; ++f) {
        std::vector<SpectralPartial> frame;
        for (int b = 0; b <= 31; ++b) {
            const float k = static_cast<float>(b + 1);
            // Flips every third partial, and the pattern shifts with the frame: b = 0, 3, 6 in
            // frame 0 but 2, 5, 8 in frame 1.
            const float s = (b + f) % 3 == 0 ? -0.3f : 0.3f;
            const float ff = static_cast<float>(f);
            // Frame 0 is exactly harmonic and frame 4 slightly stretched, with partial 32 near
            // 32.29. The level factor grows from 0.4 to 1.0 over the frames, and all phases are
            // zero in frame 2.
            frame.push_back({((ff * 0.00007f) * k + 1.0f) * k, ((ff * 0.15f + 0.4f) * s) / math::powf(k, 1.4f),
                             (static_cast<float>(f - 2) * 0.07f) * static_cast<float>(b % 7)});
        }
        spectrum.frames.push_back(std::move(frame));
    }
    p.spectra = {std::move(spectrum)};
    return p;
}

}  // namespace orrin::synth::presets
