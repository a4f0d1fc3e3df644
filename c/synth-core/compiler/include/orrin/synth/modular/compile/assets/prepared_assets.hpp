// The asset definitions a compiled program holds (wavetables, spectra and
// samples, each through a shared handle so that programs share one object),
// the prepared sources built from them, and the rules on a patch's samples.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/synth/modular/patch/error.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/synth/sample/prepared/levels.hpp"

namespace orrin::synth::compile {

inline constexpr std::size_t kMaxSampleBanks = 16;
inline constexpr std::uint64_t kMaxSamplePoints = 2'097'152;

using WavetableHandle = dsp::SharedHandle<WavetableSpec>;
using SpectrumHandle = dsp::SharedHandle<SpectrumSpec>;
using SampleHandle = dsp::SharedHandle<SampleSpec>;

// The prepared mixture of one wavetable definition that `moment20` wavetable
// nodes render from; this form records what it was prepared from.
struct WavetableMixture {
    std::uint32_t wavetable = 0;
    std::uint64_t frames = 0;
    std::uint64_t frame_size = 0;
};
using MixtureHandle = dsp::SharedHandle<WavetableMixture>;

// The storage of one prepared sample: two binary32 channels of `frames`
// frames, then the level pyramid read at lower rates.
struct PreparedSamplePlan {
    std::uint64_t frames = 0;
    std::uint8_t channels = 1;
    dsp::StorageSize data;
    SampleLevelPlan levels;
    dsp::StorageSize total;  // data and levels
};

// The definitions of one compilation, ascending by identity.
struct AssetPlan {
    std::vector<WavetableHandle> wavetables;
    std::vector<SpectrumHandle> spectra;
    std::vector<SampleHandle> samples;
    std::vector<std::optional<PreparedSamplePlan>> sample_plans;  // one per sample
    bool reuse_permitted = true;
};

// What a program holds of its assets: the definitions and, per wavetable, the
// prepared mixture when a `moment20` wavetable node uses it.
struct ClaimedAssets {
    std::vector<WavetableHandle> wavetables;
    std::vector<SpectrumHandle> spectra;
    std::vector<SampleHandle> samples;
    std::vector<std::optional<MixtureHandle>> mixtures;
    bool reuse_permitted = true;
};

// The samples ordered by identity: at most 16 ("at most 16 sample banks",
// checked first), unique identities ("duplicate sample identity"), at most
// 2097152 points in total ("at most 2097152 sample PCM points", counted before
// each sample is validated), each valid as a sample.
Result<std::vector<const SampleSpec*>, PatchError> collect_source_specs(std::span<const SampleSpec> samples);

// None unless the sample has 1 or 2 channels and 1..=2097152 points divisible
// by the channel count.
std::optional<PreparedSamplePlan> plan_prepared_sample(const SampleSpec& sample) noexcept;

// The sample data and its level pyramid, each from its own part of a
// reservation that must hold exactly the plan's total (else the storage
// refusal InvalidShape); without a reservation, built unaccounted.
Result<PreparedSampleHandle, PatchError> build_prepared_sample(const SampleSpec& sample, const PreparedSamplePlan& plan,
                                                               std::optional<dsp::SynthesisReservation> reservation);

// The definitions of a patch, its wavetables admitted as banks first. A
// wavetable bit-identical to one of the earlier
// program keeps that program's definition object, so its mixture can be reused.
Result<AssetPlan, PatchError> prepare_patch_sources(const Patch& patch, const ClaimedAssets* prepared_sources);

// The prepared sources of the plan's definitions: a mixture for every
// wavetable that a `moment20` wavetable node of `document` uses, shared from
// `prepared_sources` when it holds the very same definition object.
Result<ClaimedAssets, PatchError> claim_assets(const AssetPlan& plan, const Patch& document,
                                               const ClaimedAssets* prepared_sources);

// The same definitions: the same objects, or equal identities and contents
// bit for bit.
bool prepared_layouts_equal(const ClaimedAssets& a, const ClaimedAssets& b) noexcept;

}  // namespace orrin::synth::compile
