// One voice of the piano: a sampled layer when the piano has a bank, else a
// modal voice, with the 3 ms fade of all sound off. The same wrapper serves
// every piano voice, whichever family it plays.
#pragma once

#include <optional>
#include <variant>

#include "orrin/synth/instruments/models/pooled.hpp"
#include "orrin/synth/instruments/piano/modal.hpp"
#include "orrin/synth/instruments/piano/sampled.hpp"

namespace orrin::synth {

class PianoVoice final : public PoolVoice {
public:
    // A sampled layer on the bank when there is one, else a fresh modal voice.
    // `settings` sanitised, `sample_rate` clean.
    PianoVoice(const std::optional<PianoBankHandle>& bank, const PianoConfig& settings, float sample_rate);

    void apply_settings(const PianoConfig& settings) noexcept;
    // Silence at once and no fade.
    void stop() noexcept;
    // Stop, then the layer's full reset.
    void reset() noexcept;
    // A fading voice is stopped first.
    void note_on(std::uint8_t key, float detune_cents, float velocity) noexcept;

    // Sampled layer not idle, or modal voice active.
    bool is_active() const override;
    bool is_held() const override { return is_active() && !is_releasing(); }
    // Fading, in the release stage, or damper down.
    bool is_releasing() const override;
    void start(std::uint8_t key, float cents, float velocity) override { note_on(key, cents, velocity); }
    void release() override;
    void fade() override {
        fade_.fading = true;
        fade_.gain = 1.0f;
    }
    void render(std::span<float> left, std::span<float> right) override;

    bool fading() const noexcept { return fade_.fading; }
    float fade_gain() const noexcept { return fade_.gain; }
    float fade_coefficient() const noexcept { return fade_.coefficient; }
    const PianoSampledLayer* sampled() const noexcept { return std::get_if<PianoSampledLayer>(&layer_); }
    const ModalPianoVoice* modal() const noexcept { return std::get_if<ModalPianoVoice>(&layer_); }

private:
    std::variant<PianoSampledLayer, ModalPianoVoice> layer_;
    VoiceFade fade_;
};

// The names the engine's layer code uses for the same wrapper.
using PianoLayer = PianoVoice;
using PianoLayerVoice = PianoVoice;

}  // namespace orrin::synth
