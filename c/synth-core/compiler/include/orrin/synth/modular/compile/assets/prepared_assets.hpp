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
#include "orrin/synth/spectrum/prepared_spectrum.hpp"
#include "orrin/synth/wavetable/bank.hpp"
#include "orrin/synth/wavetable/reconstruction/mixture/plan.hpp"

namespace orrin::synth::compile {

inline constexpr std::size_t kMaxSampleBanks = 16;
inline constexpr std::uint64_t kMaxSamplePoints = 2'097'152;

using WavetableHandle = dsp::SharedHandle<WavetableSpec>;
using SpectrumHandle = dsp::SharedHandle<SpectrumSpec>;
using SampleHandle = dsp::SharedHandle<SampleSpec>;

// One wavetable's prepared source in an explicit preparation: kept from the
// earlier program (`present`), not needed (neither), or built from the
// definition inside its share (`to_build`: the bank's part, then the mixture's).
struct SourceToBuild {
    WavetableHandle definition;
    WavetableBankPlan bank;
    MixturePlan mixture;
    dsp::StorageSize total;  // bank and mixture
};

struct MissingSource {
    std::optional<MixtureHandle> present;
    std::optional<SourceToBuild> to_build;
};

// The storage of one prepared sample: two binary32 channels of `frames`
// frames, then the level pyramid read at lower rates.
struct PreparedSamplePlan {
    std::uint64_t frames = 0;
    std::uint8_t channels = 1;
    dsp::StorageSize data;
    SampleLevelPlan levels;
    dsp::StorageSize total;  // data and levels
};

// The planned shares of a budgeted compilation: a bank per wavetable and a
// prepared spectrum per spectrum definition (in plan order; the prepared
// samples take their `sample_plans` totals), one missing-source entry per
// wavetable, and the sum the lease must hold.
struct ExplicitPreparation {
    std::vector<WavetableBankPlan> banks;
    std::vector<SpectrumPlan> spectra;
    std::vector<MissingSource> missing;
    dsp::StorageSize total;
    std::optional<dsp::SynthesisBudget> budget;  // what the shares will be reserved from
};

// The definitions of one compilation, ascending by identity.
struct AssetPlan {
    std::vector<WavetableHandle> wavetables;
    std::vector<SpectrumHandle> spectra;
    std::vector<SampleHandle> samples;
    std::vector<std::optional<PreparedSamplePlan>> sample_plans;  // one per sample
    bool reuse_permitted = true;
    std::optional<ExplicitPreparation> explicit_preparation;
};

// What a program holds of its assets: the definitions and, per wavetable, the
// prepared mixture when a `moment20` wavetable node uses it.
struct ClaimedAssets {
    std::vector<WavetableHandle> wavetables;
    std::vector<SpectrumHandle> spectra;
    std::vector<SampleHandle> samples;
    std::vector<std::optional<MixtureHandle>> mixtures;
    bool reuse_permitted = true;
    // Built only by an explicit preparation, each from its own share. The
    // spectra's shares are declared first so that they return after the frames go.
    std::vector<WavetableBank> banks;
    std::vector<dsp::SynthesisReservation> spectrum_shares;
    std::vector<PreparedSpectrum> prepared_spectra;
    std::vector<std::optional<PreparedSampleHandle>> prepared_samples;  // one per sample
    // The budget an explicit preparation charged its sources to; none when unaccounted.
    std::optional<dsp::SynthesisBudget> budget;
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

// Plans the shares of the plan's banks, spectra, prepared samples and missing
// mixtures, so that a budgeted compilation reserves them with the program. A
// mixture of `prepared_sources` is kept for the very same definition object
// when that program's sources are charged to `budget` too.
Status<PatchError> prepare_sources_explicit(AssetPlan& plan, const Patch& document,
                                            const ClaimedAssets* prepared_sources,
                                            const dsp::SynthesisBudget& budget);

// The mixture of every wavetable that a `moment20` wavetable node of
// `document` uses, shared from `prepared_sources` when it holds the very same
// definition object, else built without accounting.
Result<std::vector<std::optional<MixtureHandle>>, PatchError> resolve_prepared_sources(
    const AssetPlan& plan, const Patch& document, const ClaimedAssets* prepared_sources);

// Builds the bank and then the mixture of one source, each from its part of a
// share that must hold exactly the planned total (else the storage refusal
// InvalidShape); without a share, unaccounted. A bank refusal is the bank's
// text, a mixture refusal "wavetable mixture preparation: {stage}".
Result<MixtureHandle, PatchError> prepare_wavetable_source(const SourceToBuild& source,
                                                           std::optional<dsp::SynthesisReservation> share);

// The prepared sources of the plan's definitions: a mixture for every
// wavetable that a `moment20` wavetable node of `document` uses, shared from
// `prepared_sources` when it holds the very same definition object. An
// explicit preparation needs its lease (and the plain one none); the lease is
// returned to the budget on every path.
Result<ClaimedAssets, PatchError> claim_assets(const AssetPlan& plan, const Patch& document,
                                               const ClaimedAssets* prepared_sources,
                                               std::optional<dsp::SynthesisReservation> lease = std::nullopt);

// Builds the banks, prepared spectra, prepared samples and missing mixtures
// of an explicit preparation into `claimed`, each from its planned share of
// `lease`, which must hold exactly the planned total.
Status<PatchError> admit_claimed_assets(const AssetPlan& plan, dsp::SynthesisReservation lease, ClaimedAssets& claimed);

// The same definitions: the same objects, or equal identities and contents
// bit for bit.
bool prepared_layouts_equal(const ClaimedAssets& a, const ClaimedAssets& b) noexcept;

}  // namespace orrin::synth::compile
