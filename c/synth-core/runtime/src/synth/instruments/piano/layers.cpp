/*
 * Gives a sampled layer and a modal voice one common voice interface, with the kind chosen at
 * construction by whether a bank is present. Calls are forwarded to whichever the variant holds,
 * and render lays a separate fade-out over the layer's own envelope.
 */
#include "orrin/synth/instruments/piano/layers.hpp"

#include <algorithm>

namespace orrin::synth {

namespace {

std::variant<PianoSampledLayer, ModalPianoVoice> make_layer(const std::optional<PianoBankHandle>& bank,
                                                            const PianoConfig& settings, float rate) {
    if (bank) return PianoSampledLayer(bank->share(), settings, rate);
    return ModalPianoVoice(settings, rate);
}

}  // namespace

PianoVoice::PianoVoice(const std::optional<PianoBankHandle>& bank, const PianoConfig& settings, float sample_rate)
    : layer_(make_layer(bank, settings, sample_rate)),
      fade_{.gain = 1.0f, .coefficient = synth::fade_coefficient(sample_rate), .fading = false} {}

void PianoVoice::apply_settings(const PianoConfig& settings) noexcept {
    std::visit([&](auto& l) { l.apply_settings(settings); }, layer_);
}

// The sampled layer is silenced by its full reset, while the modal voice keeps its key and
// oscillator phases.
void PianoVoice::stop() noexcept {
    if (auto* s = std::get_if<PianoSampledLayer>(&layer_)) {
        s->reset();
    } else {
        std::get<ModalPianoVoice>(layer_).stop();
    }
    fade_.clear();
}

void PianoVoice::reset() noexcept {
    stop();
    std::visit([](auto& l) { l.reset(); }, layer_);
}

void PianoVoice::note_on(std::uint8_t key, float detune_cents, float velocity) noexcept {
    // A fading voice is silenced first; otherwise the modal layer would add the new strike to the
    // old, still ringing partials, and the fade would swallow the new note.
    if (fade_.fading) stop();
    std::visit([&](auto& l) { l.note_on(key, detune_cents, velocity); }, layer_);
}

bool PianoVoice::is_active() const {
    if (const auto* s = std::get_if<PianoSampledLayer>(&layer_)) return !s->is_idle();
    return std::get<ModalPianoVoice>(layer_).active();
}

bool PianoVoice::is_releasing() const {
    if (fade_.fading) return true;
    if (const auto* s = std::get_if<PianoSampledLayer>(&layer_)) return s->is_releasing();
    return std::get<ModalPianoVoice>(layer_).damper();
}

void PianoVoice::release() {
    if (auto* s = std::get_if<PianoSampledLayer>(&layer_)) {
        s->release();
    } else {
        std::get<ModalPianoVoice>(layer_).set_damper();
    }
}

void PianoVoice::render(std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    // Activity is tested for each sample because the layer or the fade can end inside the block.
    // Output is added to the buffers, so what other voices wrote stays.
    for (std::size_t i = 0; i < n && is_active(); ++i) {
        auto [l, r] = std::visit([](auto& layer) { return layer.render(); }, layer_);
        if (fade_.fading) {
            l *= fade_.gain;
            r *= fade_.gain;
            fade_.gain *= fade_.coefficient;
            // 0.001 is 60 dB down. The sample already scaled is still written below; the loop then
            // ends.
            if (fade_.gain < 0.001f) stop();
        }
        left[i] += l;
        right[i] += r;
    }
}

}  // namespace orrin::synth
