// Edits of a patch's source banks (samples, wavetables, spectra) and the
// turning of imported audio into a wavetable bank. Banks are found by id, the
// first from the front; values are left for the compiler to check.
#pragma once

#include <cstdint>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/sound_design/session/editing/error.hpp"
#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::sound_design {

namespace asset_edits {

// Resizes a spectral bank to `frames` × `partials`, and the morph nodes on it.
struct ReshapeSpectrum {
    std::uint32_t bank = 0;
    std::uint64_t frames = 1;
    std::uint64_t partials = 1;
    friend bool operator==(const ReshapeSpectrum&, const ReshapeSpectrum&) = default;
};
struct SetSampleRoot {
    std::uint32_t sample = 0;
    float root_frequency = 440.0f;
    synth::SampleEdge edge = synth::SampleEdge::Clamp;
    friend bool operator==(const SetSampleRoot&, const SetSampleRoot&) = default;
};
struct SetSampleReduction {
    std::uint32_t sample = 0;
    synth::SampleReduction reduction = synth::SampleReduction::OrderedF64;
    friend bool operator==(const SetSampleReduction&, const SetSampleReduction&) = default;
};
struct SetWavetablePoint {
    std::uint32_t bank = 0;
    std::uint64_t frame = 0;
    std::uint64_t point = 0;
    float value = 0.0f;
    friend bool operator==(const SetWavetablePoint&, const SetWavetablePoint&) = default;
};
struct SetSpectralPartial {
    std::uint32_t bank = 0;
    std::uint64_t frame = 0;
    std::uint64_t partial = 0;
    synth::SpectralPartial value;
    friend bool operator==(const SetSpectralPartial&, const SetSpectralPartial&) = default;
};
struct AddSample {
    synth::SampleSpec sample;
    friend bool operator==(const AddSample&, const AddSample&) = default;
};
// `sample.id` names the sample replaced.
struct ReplaceSample {
    synth::SampleSpec sample;
    friend bool operator==(const ReplaceSample&, const ReplaceSample&) = default;
};
struct RemoveSample {
    std::uint32_t sample = 0;
    friend bool operator==(const RemoveSample&, const RemoveSample&) = default;
};
struct AddWavetable {
    synth::WavetableSpec bank;
    friend bool operator==(const AddWavetable&, const AddWavetable&) = default;
};
struct ReplaceWavetable {
    synth::WavetableSpec bank;
    friend bool operator==(const ReplaceWavetable&, const ReplaceWavetable&) = default;
};
struct RemoveWavetable {
    std::uint32_t bank = 0;
    friend bool operator==(const RemoveWavetable&, const RemoveWavetable&) = default;
};
struct AddSpectrum {
    synth::SpectrumSpec bank;
    friend bool operator==(const AddSpectrum&, const AddSpectrum&) = default;
};
struct ReplaceSpectrum {
    synth::SpectrumSpec bank;
    friend bool operator==(const ReplaceSpectrum&, const ReplaceSpectrum&) = default;
};
struct RemoveSpectrum {
    std::uint32_t bank = 0;
    friend bool operator==(const RemoveSpectrum&, const RemoveSpectrum&) = default;
};

}  // namespace asset_edits

// The alternative's index is the edit's tag.
using AssetEdit =
    std::variant<asset_edits::ReshapeSpectrum, asset_edits::SetSampleRoot, asset_edits::SetSampleReduction,
                 asset_edits::SetWavetablePoint, asset_edits::SetSpectralPartial, asset_edits::AddSample,
                 asset_edits::ReplaceSample, asset_edits::RemoveSample, asset_edits::AddWavetable,
                 asset_edits::ReplaceWavetable, asset_edits::RemoveWavetable, asset_edits::AddSpectrum,
                 asset_edits::ReplaceSpectrum, asset_edits::RemoveSpectrum>;

// Drops the stored values that `node`'s kind has no parameter for, such as the
// partial slots a smaller partial count no longer has.
void drop_unsupported_parameters(synth::NodeSpec& node);

// Applies one edit; on failure the patch is as it was.
Status<AuthoringError> apply_asset_edit(synth::Patch& patch, const AssetEdit& edit);

// Which channel a wavetable is read from: the first, the second (stereo only),
// or, for every other value, the mean of all.
enum class SourceChannel : std::uint8_t { Left = 0, Right = 1, Average = 2 };

// `audio` cut into frames of `frame_size` points of one channel, as bank `id`.
// The input must be mono or stereo, hold 1..=32 whole frames of a power of two
// of 256..=4096 points (at most 65536 per channel), and every value must be
// finite within ±4; nothing is trimmed, resampled or scaled.
Result<synth::WavetableSpec, AuthoringError> build_wavetable_frames(std::uint32_t id, const synth::DecodedAudio& audio,
                                                                    std::uint64_t frame_size, SourceChannel channel);

}  // namespace orrin::sound_design
