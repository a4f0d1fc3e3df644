/*
 * Plays back a recorded sample through a pool of voices. Settings are sanitised against the
 * sample's frame count before the instrument hands them to its voices. A voice turns its pitch
 * into a step in sample frames, reads both channels at a fractional position that advances by that
 * step, and scales the result by envelope, velocity and fade. Starting a note sets pitch, gain and
 * position; rendering then adds to the output until the envelope goes idle or the fade finishes.
 */
#include "orrin/synth/instruments/models/sampler.hpp"

#include <algorithm>
#include <cmath>

#include "model_settings.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/dsp/interpolate/catmull_rom.hpp"

namespace orrin::synth {

// With 100 frames, a loop of 10 to 19 is kept (18 < 19), while 10 to 18 becomes 0 to 100. The sum
// is taken in 64 bits so a start near the 32-bit limit cannot wrap round and pass.
SamplerConfig sanitize_sampler(const SamplerConfig& c, std::uint64_t frames) noexcept {
    SamplerConfig s = c;
    s.root_pitch = std::min<std::uint8_t>(c.root_pitch, 127);
    s.tune_cents = clamp_or_default(c.tune_cents, 0.0f, -100.0f, 100.0f);
    // A loop of at least 9 frames inside the sample, else the whole sample.
    if (!(frames >= c.loop_end_frame && std::uint64_t{c.loop_start_frame} + 8 < c.loop_end_frame)) {
        s.loop_start_frame = 0;
        s.loop_end_frame = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, UINT32_MAX));
    }
    s.amp_env = sanitize_adsr(c.amp_env);
    s.gain = clamp_or_default(c.gain, 1.0f, 0.0f, 4.0f);
    return s;
}

// Voice.

SamplerVoice::SamplerVoice(const SamplerConfig& settings, SampleDataHandle data, float sample_rate) noexcept
    : base_step_(static_cast<double>(data->sample_rate) / static_cast<double>(sample_rate)),
      data_(std::move(data)),
      amp_envelope_(settings.amp_env, sample_rate),
      pitch_(static_cast<float>(settings.root_pitch)),
      fade_{.gain = 1.0f, .coefficient = fade_coefficient(sample_rate), .fading = false},
      settings_(settings) {
    compute_step();
}

// The step is sample frames per output frame: at equal rates, with root 60 and no tuning, pitch 72
// gives 2 and pitch 48 gives 0.5. It is cached, so any change to the pitch, root or tuning must
// call this again.
void SamplerVoice::compute_step() noexcept {
    const double pitch = std::clamp(static_cast<double>(pitch_), -150.0, 150.0);
    const double tune = std::isfinite(settings_.tune_cents) ? settings_.tune_cents : 0.0;
    step_ = base_step_ * math::exp2((pitch - static_cast<double>(settings_.root_pitch)) / 12.0) *
            math::exp2(std::clamp(tune, -9600.0, 9600.0) / 1200.0);
}

// Position, pitch and velocity stay, so a sounding note carries on with the new tuning and loop.
void SamplerVoice::apply_settings(const SamplerConfig& settings) noexcept {
    settings_ = settings;
    amp_envelope_.configure(settings.amp_env);
    compute_step();
}

// Pitch, velocity gain and step survive; only reset() puts those back too.
void SamplerVoice::clear() noexcept {
    amp_envelope_.clear();
    position_ = 0.0;
    ended_ = false;
    fade_.clear();
}

void SamplerVoice::reset() noexcept {
    clear();
    pitch_ = static_cast<float>(settings_.root_pitch);
    velocity_gain_ = 0.0f;
    compute_step();
}

void SamplerVoice::start(std::uint8_t key, float cents, float velocity) {
    // A voice taken over during its fade starts afresh; otherwise the new note would inherit the
    // falling gain and be cut off by it.
    if (fade_.fading) {
        amp_envelope_.clear();
        fade_.clear();
    }
    pitch_ = float(key) + (std::isfinite(cents) ? cents : 0.0f) / 100.0f;
    // The finite test comes first because clamp lets NaN through. Squaring then makes velocity 0.5
    // a gain of 0.25.
    const float v = std::clamp(std::isfinite(velocity) ? velocity : 0.0f, 0.0f, 1.0f);
    velocity_gain_ = v * v;
    compute_step();
    position_ = 0.0;
    ended_ = false;
    amp_envelope_.start();
}

void SamplerVoice::render(std::span<float> left, std::span<float> right) {
    const SampleData& data = *data_;
    const double frames = static_cast<double>(data.frames());
    const double loop_start = settings_.loop_start_frame;
    const double loop_end = settings_.loop_end_frame;
    const bool looping = settings_.loop_mode == SamplerLoopMode::Forward;
    // The left length bounds the loop, so the right span must be at least as long.
    for (std::size_t i = 0; i < left.size() && !amp_envelope_.is_idle(); ++i) {
        float l = 0.0f, r = 0.0f;
        if (!ended_) {
            l = dsp::catmull_rom_sample(data.left, position_);
            r = dsp::catmull_rom_sample(data.right, position_);
            position_ += step_;
        }
        if (looping) {
            // The remainder handles steps longer than the loop: for a loop of 100 to 200, position
            // 350 becomes 100 + 150 mod 100 = 150, keeping the fraction.
            if (position_ >= loop_end)
                position_ = loop_start + std::fmod(position_ - loop_start, loop_end - loop_start);
        } else if (!ended_ && position_ >= frames) {
            // The sound has run out: release now, in silence from the next sample.
            ended_ = true;
            amp_envelope_.release();
        }
        const float g = std::clamp(amp_envelope_.step(), 0.0f, 1.0f) * velocity_gain_;
        l *= g;
        r *= g;
        if (fade_.fading) {
            l *= fade_.gain;
            r *= fade_.gain;
            fade_.gain *= fade_.coefficient;
            // This last frame is added before clear() resets the fade and envelope; the frames
            // after it are left untouched.
            if (fade_.gain < 0.001f) {
                left[i] += l;
                right[i] += r;
                clear();
                return;
            }
        }
        left[i] += l;
        right[i] += r;
    }
}

// Instrument.

namespace {

VoicePool::Voices build_sampler_voices(const SamplerConfig& settings, const SampleDataHandle& data, std::size_t count,
                                       float rate) {
    VoicePool::Voices voices;
    voices.reserve(count);
    for (std::size_t i = 0; i < count; ++i) voices.push_back(std::make_unique<SamplerVoice>(settings, data, rate));
    return voices;
}

}  // namespace

// Swapping the last two arguments selects the other constructor, which expects a checked rate and
// voice count.
SamplerInstrument::SamplerInstrument(const SamplerConfig& settings, SampleDataHandle data, std::size_t voices,
                                     float sample_rate)
    : SamplerInstrument(settings, std::move(data), sanitize_model_rate(sample_rate), clamp_model_voices(voices)) {}

// `raw` is sanitised against the frame count before anything uses it.
SamplerInstrument::SamplerInstrument(const SamplerConfig& raw, SampleDataHandle data, float rate, std::size_t voices)
    : PooledModelInstrument(rate, build_sampler_voices(sanitize_sampler(raw, data->frames()), data, voices, rate),
                            sanitize_sampler(raw, data->frames()).gain),
      data_(std::move(data)),
      settings_(sanitize_sampler(raw, data_->frames())) {}

// An update for another instrument type changes nothing and returns no gain.
std::optional<float> SamplerInstrument::apply_settings(const InstrumentUpdate& update) {
    const auto* config = std::get_if<SamplerConfig>(&update);
    if (!config) return std::nullopt;
    // The instrument keeps its own sample: updates carry settings only.
    settings_ = sanitize_sampler(*config, data_->frames());
    for (std::size_t i = 0; i < voice_count(); ++i) mutable_voice(i).apply_settings(settings_);
    return settings_.gain;
}

void SamplerInstrument::reset_voices() {
    for (std::size_t i = 0; i < voice_count(); ++i) mutable_voice(i).reset();
}

}  // namespace orrin::synth
