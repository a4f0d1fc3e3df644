#include "orrin/synth/modular/patch/voice.hpp"
#include "orrin/synth/modular/patch/plain_number.hpp"

#include <fmt/format.h>

#include <cmath>

namespace orrin::synth {

namespace {

constexpr float kMaxGlideRate = 1'000'000'000.0f;
constexpr float kMinGlideMs = 0.01f;
constexpr float kMaxGlideMs = 60000.0f;

bool within(float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; }

}  // namespace

Result<void, RecordError> VoiceConfig::validate() const {
    struct Row {
        std::string_view label;
        float value;
        float lo;
        float hi;
    };
    const Row rows[] = {{"Attack", envelope.attack_ms, 0.5f, 20000.0f},
                        {"Decay", envelope.decay_ms, 1.0f, 20000.0f},
                        {"Sustain", envelope.sustain, 0.0f, 1.0f},
                        {"Release", envelope.release_ms, 2.0f, 30000.0f}};
    for (const Row& row : rows) {
        if (!within(row.value, row.lo, row.hi)) {
            return fail(RecordError(RecordError::Kind::Voice, fmt::format("invalid voice envelope {}: {}", row.label,
                                                                          plain_number_text(row.value))));
        }
    }
    if (!within(velocity_amount, 0.0f, 1.0f) || !within(gain, 0.0f, 4.0f)) {
        return fail(RecordError(RecordError::Kind::Voice, "invalid voice velocity amount or gain"));
    }
    return {};
}

bool is_valid(const LinearGlideControls& r) noexcept {
    return within(r.rise_semitones_per_second, 0.0f, kMaxGlideRate) &&
           within(r.fall_semitones_per_second, 0.0f, kMaxGlideRate);
}

bool is_valid(const ExponentialGlideControls& t) noexcept {
    return within(t.rise_ms, kMinGlideMs, kMaxGlideMs) && within(t.fall_ms, kMinGlideMs, kMaxGlideMs);
}

bool Glide::is_valid() const noexcept {
    if (const auto* l = std::get_if<LinearGlideControls>(&law)) return synth::is_valid(*l);
    if (const auto* e = std::get_if<ExponentialGlideControls>(&law)) return synth::is_valid(*e);
    return true;
}

bool ControlMemory::is_valid() const noexcept {
    if (mono && !mono->glide.is_valid()) return false;
    if (linear_glide && !synth::is_valid(*linear_glide)) return false;
    if (exponential_glide && !synth::is_valid(*exponential_glide)) return false;
    if (reference_hz && !(std::isfinite(*reference_hz) && *reference_hz >= 0.000001 && *reference_hz <= 1000000.0)) {
        return false;
    }
    return true;
}

}  // namespace orrin::synth
