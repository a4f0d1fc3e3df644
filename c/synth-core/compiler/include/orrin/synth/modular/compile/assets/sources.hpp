// The prepared sources of a patch (wavetable banks with their reconstruction
// storage, spectrum banks, prepared samples): built at once without a budget,
// or only planned with one, so that the compiler reserves the sum in one step
// and builds each source inside its share. Sources unchanged since the previous
// compilation are shared instead of rebuilt, but only when both preparations
// ran under the standard floating-point control, since the tables' bits
// depend on it. Runs on the compiling thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/synth/modular/compile/assets/prepared_assets.hpp"
#include "orrin/synth/modular/patch/error.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/synth/spectrum/bank.hpp"
#include "orrin/synth/wavetable/bank.hpp"
#include "orrin/synth/wavetable/reconstruction/storage/plan.hpp"

namespace orrin::synth::compile {

// Equal identities, frame counts and, frame by frame, lengths and bits (so
// -0.0 and 0.0 differ and one NaN pattern equals itself); samples also by
// rate, root, channels, edge and reduction.
bool storage_layout_eq(const WavetableSpec& previous, const WavetableSpec& next) noexcept;
bool storage_layout_eq(const SpectrumSpec& previous, const SpectrumSpec& next) noexcept;
bool storage_layout_eq(const SampleSpec& previous, const SampleSpec& next) noexcept;

using BankHandle = dsp::SharedHandle<WavetableBank>;
using SpectrumBankHandle = dsp::SharedHandle<SpectrumBank>;

// The reconstruction of one wavetable: its storage and the reservation of the
// harmonic records, frame references and moment trees its tables fill (none
// when built without a budget).
struct PreparedReconstruction {
    ReconstructionStorageHandle storage;
    std::optional<dsp::SynthesisReservation> tables;
};
using ReconstructionHandle = dsp::SharedHandle<PreparedReconstruction>;

// A prepared object and the budget it is charged to (none when unbudgeted).
template <class Handle>
struct ChargedSource {
    Handle object;
    std::optional<dsp::SynthesisBudget> budget;
};

struct PreviousReconstruction {
    ChargedSource<ReconstructionHandle> reconstruction;
    BankHandle bank;  // the bank it was built for
};

// What one preparation leaves for the next: the specs it was prepared from
// (each list ascending by id) and, at the same index, the object built from it.
struct PreviousSources {
    bool standard_arithmetic = false;
    std::vector<WavetableSpec> wavetables;
    std::vector<SpectrumSpec> spectra;
    std::vector<SampleSpec> samples;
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
using ReconstructionSource = std::variant<ReconstructionNotNeeded, ReconstructionHandle, ReconstructionPlan>;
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
// then builds every source that cannot be reused. Reconstruction storage is
// not built here (see `prepare_reconstruction`).
Result<PreparedSources, PatchError> prepare_sources(const Patch& patch, const PreviousSources* previous);

// The same checks, then a plan per source that cannot be reused from objects
// charged to `budget`. Nothing is reserved.
Result<SourcePlan, PatchError> plan_sources(const Patch& patch, const PreviousSources* previous,
                                            const dsp::SynthesisBudget& budget);

// Builds the planned sources of `plan`, each from its share of `lease`, which
// must hold exactly the plan's total (else the process stops), and records
// everything for the next preparation as charged to `budget`.
Result<PreviousSources, PatchError> admit_source_plan(const Patch& patch, const SourcePlan& plan,
                                                      const dsp::SynthesisBudget& budget,
                                                      dsp::SynthesisReservation lease);

// Records a direct preparation for the next one (nothing charged).
PreviousSources remember_sources(const Patch& patch, const PreparedSources& prepared);

}  // namespace orrin::synth::compile
