// The prepared sources of a patch (wavetable banks with the reconstruction
// mixtures that moment-read wavetables need, spectrum banks, prepared
// samples): built at once without a budget, or only planned with one, so that
// the compiler reserves the sum in one step and builds each source inside its
// share. This is the compiler's one road to its sources. Sources unchanged since the previous
// compilation are shared instead of rebuilt, but only when both preparations
// ran under the standard floating-point control, since the tables' bits
// depend on it. Runs on the compiling thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/base/lifetime.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/synth/engine/stream_identity.hpp"
#include "orrin/synth/modular/patch/error.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/synth/sample/prepared/levels.hpp"
#include "orrin/synth/spectrum/bank.hpp"
#include "orrin/synth/wavetable/bank.hpp"
#include "orrin/synth/wavetable/reconstruction/mixture/plan.hpp"

namespace orrin::synth::compile {

inline constexpr std::size_t kMaxSampleBanks = 16;
inline constexpr std::uint64_t kMaxSamplePoints = 2'097'152;

using WavetableHandle = dsp::SharedHandle<WavetableSpec>;
using SpectrumHandle = dsp::SharedHandle<SpectrumSpec>;
using SampleHandle = dsp::SharedHandle<SampleSpec>;

// The storage of one prepared sample: two binary32 channels of `frames`
// frames, then the level pyramid read at lower rates.
struct PreparedSamplePlan {
    std::uint64_t frames = 0;
    std::uint8_t channels = 1;
    dsp::StorageSize data;
    SampleLevelPlan levels;
    dsp::StorageSize total;  // data and levels
};

// The samples ordered by identity: at most 16 ("at most 16 sample banks",
// checked first), unique identities ("duplicate sample identity"), at most
// 2097152 points in total ("at most 2097152 sample PCM points", counted before
// each sample is validated), each valid as a sample.
Result<std::vector<const SampleSpec*>, PatchError> collect_source_specs(std::span<const SampleSpec> samples);
template <class R>
requires OwningTemporary<R> Result<std::vector<const SampleSpec*>, PatchError> collect_source_specs(R&& samples)
= delete;

// None unless the sample has 1 or 2 channels and 1..=2097152 points divisible
// by the channel count.
std::optional<PreparedSamplePlan> plan_prepared_sample(const SampleSpec& sample) noexcept;

// The sample data and its level pyramid, each from its own part of a
// reservation that must hold exactly the plan's total (else the storage
// refusal InvalidShape); without a reservation, built unaccounted.
Result<PreparedSampleHandle, PatchError> build_prepared_sample(const SampleSpec& sample, const PreparedSamplePlan& plan,
                                                               std::optional<dsp::SynthesisReservation> reservation);

// A patch's sources after the patch-level checks, each list ascending by id.
struct CheckedSources {
    std::vector<const WavetableSpec*> wavetables;
    std::vector<const SpectrumSpec*> spectra;
    std::vector<const SampleSpec*> samples;
};

// The checks in their order, the first refusal ending them: the wavetables
// (as banks), the patch-level spectrum checks, then the sample checks.
Result<CheckedSources, PatchError> check_patch_sources(const Patch& patch);

// Equal identities, frame counts and, frame by frame, lengths and bits (so
// -0.0 and 0.0 differ and one NaN pattern equals itself); samples also by
// rate, root, channels, edge and reduction.
bool storage_layout_eq(const WavetableSpec& previous, const WavetableSpec& next) noexcept;
bool storage_layout_eq(const SpectrumSpec& previous, const SpectrumSpec& next) noexcept;
bool storage_layout_eq(const SampleSpec& previous, const SampleSpec& next) noexcept;

using BankHandle = dsp::SharedHandle<WavetableBank>;
using SpectrumBankHandle = dsp::SharedHandle<SpectrumBank>;

// The reconstruction of one wavetable: its mixture (level tables, the
// integrator's tables and template), sharing the wavetable's bank.
using ReconstructionHandle = MixtureHandle;

// A prepared object, the budget it is charged to (none when unbudgeted) and
// the engine stream it was admitted to.
template <class Handle>
struct ChargedSource {
    Handle object;
    std::optional<dsp::SynthesisBudget> budget;
    StreamIdentity stream = kNoStream;
};

struct PreviousReconstruction {
    ChargedSource<ReconstructionHandle> reconstruction;
    BankHandle bank;  // the bank it was built for
};

// What one preparation leaves for the next: the specs it was prepared from
// (each list ascending by id, shared rather than copied) and, at the same
// index, the object built from it.
struct PreviousSources {
    bool standard_arithmetic = false;
    std::vector<WavetableHandle> wavetables;
    std::vector<SpectrumHandle> spectra;
    std::vector<SampleHandle> samples;
    std::vector<ChargedSource<BankHandle>> banks;
    std::vector<ChargedSource<SpectrumBankHandle>> spectrum_banks;
    std::vector<ChargedSource<PreparedSampleHandle>> prepared_samples;
    std::vector<PreviousReconstruction> reconstructions;
};

// The direct road: every source built, in id order.
struct PreparedSources {
    std::vector<BankHandle> banks;
    std::vector<SpectrumBankHandle> spectra;
    std::vector<PreparedSampleHandle> samples;
    bool standard_arithmetic = false;
};

struct PlannedSample {
    const SampleSpec* spec = nullptr;
    PreparedSamplePlan plan;
};

struct ReconstructionNotNeeded {
    friend bool operator==(ReconstructionNotNeeded, ReconstructionNotNeeded) = default;
};

using WavetableSource = std::variant<BankHandle, WavetableBankPlan>;
using ReconstructionSource = std::variant<ReconstructionNotNeeded, ReconstructionHandle, MixturePlan>;
using SpectrumSource = std::variant<SpectrumBankHandle, SpectrumBankPlan>;
using SampleSource = std::variant<PreparedSampleHandle, PlannedSample>;

// The planned road: per source, in id order, a reused object or its plan. The
// plans point into the patch, which must outlive the plan. `total` covers
// the planned sources only.
struct SourcePlan {
    std::vector<WavetableSource> wavetables;
    std::vector<ReconstructionSource> reconstructions;  // one per wavetable
    std::vector<SpectrumSource> spectra;
    std::vector<SampleSource> samples;
    dsp::StorageSize total;
    bool standard_arithmetic = false;
};

// The sample plan, InvalidShape for a shape the prepared sample refuses.
Result<PreparedSamplePlan, ConstructionShapeError> plan_sample(const SampleSpec& sample);

// Every sample of the (already collected) list built without a reservation,
// equal ones shared from `previous` when it may be reused.
Result<std::vector<PreparedSampleHandle>, PatchError> build_samples(std::span<const SampleSpec* const> samples,
                                                                    const PreviousSources* previous);

// Checks wavetables, then spectra, then samples (the first refusal ends it),
// then builds every source that cannot be reused. Reconstructions are not
// built here (see `prepare_mixtures`).
Result<PreparedSources, PatchError> prepare_sources(const Patch& patch, const PreviousSources* previous);

// The direct road's reconstructions, one entry per bank of `prepared`: none
// unless a `moment20` wavetable node reads the wavetable; the previous one
// built for the very same bank; else built without accounting. A refusal is
// "wavetable mixture preparation: {stage}".
Result<std::vector<std::optional<ReconstructionHandle>>, PatchError> prepare_mixtures(const Patch& patch,
                                                                                      const PreparedSources& prepared,
                                                                                      const PreviousSources* previous);

// The same checks, then a plan per source that cannot be reused from objects
// charged to `budget`. Nothing is reserved.
Result<SourcePlan, PatchError> plan_sources(const Patch& patch, const PreviousSources* previous,
                                            const dsp::SynthesisBudget& budget);
Result<SourcePlan, PatchError> plan_sources(const Patch&& patch, const PreviousSources* previous,
                                            const dsp::SynthesisBudget& budget) = delete;

// Builds the planned sources of `plan`, each from its share of `lease`, which
// must hold exactly the plan's total (else the process stops), and records
// everything for the next preparation as charged to `budget`.
Result<PreviousSources, PatchError> admit_source_plan(const Patch& patch, const SourcePlan& plan,
                                                      const dsp::SynthesisBudget& budget,
                                                      dsp::SynthesisReservation lease);

// Records a direct preparation and its mixtures for the next one (nothing charged).
PreviousSources remember_sources(const Patch& patch, const PreparedSources& prepared,
                                 std::span<const std::optional<ReconstructionHandle>> mixtures = {});

// The reconstruction of each wavetable of `sources` in id order (none where
// no reconstruction was prepared).
std::vector<std::optional<ReconstructionHandle>> mixtures_of(const PreviousSources& sources);

}  // namespace orrin::synth::compile
