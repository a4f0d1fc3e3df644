// The source material a patch carries: wavetables, spectra and samples, each
// with a numeric identity that nodes refer to. Limits over whole lists are the
// compiler's and the source preparation's; here are the records, the checks of
// one sample, its import and its preparation. Their JSON forms are in
// assets_json.hpp.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "orrin/synth/modular/patch/record_error.hpp"
#include "orrin/synth/modular/patch/selectors.hpp"
#include "orrin/synth/sample/data.hpp"

namespace orrin::synth {

inline constexpr std::size_t kMaxSamplePcmValues = 2'097'152;

struct WavetableSpec {
    std::uint32_t id = 0;
    std::vector<std::vector<float>> frames;
    friend bool operator==(const WavetableSpec&, const WavetableSpec&) = default;
};

struct SpectralPartial {
    float ratio = 1.0f;
    float level = 0.0f;
    float phase = 0.0f;
    friend bool operator==(const SpectralPartial&, const SpectralPartial&) = default;
};

struct SpectrumSpec {
    std::uint32_t id = 0;
    std::vector<std::vector<SpectralPartial>> frames;
    friend bool operator==(const SpectrumSpec&, const SpectrumSpec&) = default;
};

struct SampleSpec {
    std::uint32_t id = 0;
    std::uint32_t sample_rate = 48000;
    float root_frequency = 440.0f;
    std::uint8_t channels = 1;
    std::vector<float> pcm;  // interleaved by frame for stereo
    SampleEdge edge = SampleEdge::Clamp;
    SampleReduction reduction = SampleReduction::OrderedF64;
    friend bool operator==(const SampleSpec&, const SampleSpec&) = default;
};

Result<void, RecordError> validate_sample_asset(const SampleSpec& sample);

enum class ChannelLayout : std::uint8_t { Mono, Stereo, Stated };

// Decoded audio handed to the import.
struct DecodedAudio {
    ChannelLayout layout = ChannelLayout::Mono;
    std::uint32_t stated_channels = 0;  // used with ChannelLayout::Stated
    std::span<const float> values;
    std::uint32_t sample_rate = 0;
    // The values are planar (all of channel 0, then channel 1) and need regathering.
    bool planar = false;
};

// A PCM value a source may hold: finite and within +/-4.
bool pcm_value_valid(float v) noexcept;
// The channels the audio's layout gives (the stated count for Stated).
std::uint32_t channel_count(const DecodedAudio& audio) noexcept;
// The value of `channel` at `frame`, planar or interleaved; `channels` is
// nonzero and divides the value count.
float decoded_value(const DecodedAudio& audio, std::size_t channels, std::size_t frame, std::size_t channel) noexcept;

Result<SampleSpec, RecordError> import_sample_asset(std::uint32_t id, const DecodedAudio& audio, float root_frequency);

struct PreparedSampleAsset {
    PreparedSampleSource source;
    std::uint32_t sample_rate = 0;
    float root_frequency = 0.0f;
    std::uint32_t id = 0;
};

Result<PreparedSampleAsset, RecordError> prepare_sample_asset(const SampleSpec& sample);

}  // namespace orrin::synth
