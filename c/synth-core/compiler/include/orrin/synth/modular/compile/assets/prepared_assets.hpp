// The asset definitions a compiled program holds (wavetables, spectra and
// samples, each through a shared handle so that programs share one object)
// and the prepared sources built from them through the source road.
#pragma once

#include <optional>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/modular/compile/assets/sources.hpp"
#include "orrin/synth/modular/patch/error.hpp"
#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::synth::compile {

// The definitions of one compilation, ascending by identity; on the budgeted
// road the plan of every source that is not reused, on the direct road the
// sources already built.
struct AssetPlan {
    std::vector<WavetableHandle> wavetables;
    std::vector<SpectrumHandle> spectra;
    std::vector<SampleHandle> samples;
    bool reuse_permitted = true;
    std::optional<SourcePlan> planned;
    std::optional<PreparedSources> prepared;
    std::vector<std::optional<MixtureHandle>> prepared_mixtures;  // with `prepared`, one per wavetable
    std::optional<dsp::SynthesisBudget> budget;                   // what the planned shares are reserved from

    // What the lease of the planned sources must hold (nothing unplanned).
    dsp::StorageSize planned_total() const noexcept { return planned ? planned->total : dsp::StorageSize{}; }
};

// What a program holds of its assets: the definitions, per wavetable the
// prepared mixture when a `moment20` wavetable node uses it, and every
// prepared source as the next compilation may reuse it.
struct ClaimedAssets {
    std::vector<WavetableHandle> wavetables;
    std::vector<SpectrumHandle> spectra;
    std::vector<SampleHandle> samples;
    std::vector<std::optional<MixtureHandle>> mixtures;
    bool reuse_permitted = true;
    PreviousSources sources;
    // The budget the planned sources were charged to; none when unaccounted.
    std::optional<dsp::SynthesisBudget> budget;
};

// The patch-level source checks, then the definitions of the patch. A
// definition bit-identical to one of the earlier program keeps that
// program's object.
Result<AssetPlan, PatchError> prepare_patch_sources(const Patch& patch, const ClaimedAssets* prepared_sources);

// Plans every source of `document` that cannot be reused from the earlier
// program's sources charged to `budget`, so that a budgeted compilation
// reserves them with the program. Nothing is reserved here.
Status<PatchError> prepare_sources_explicit(AssetPlan& plan, const Patch& document,
                                            const ClaimedAssets* prepared_sources, const dsp::SynthesisBudget& budget);

// Builds every source of `document` that cannot be reused from the earlier
// program, unaccounted, with the mixtures of its moment-read wavetables.
Status<PatchError> prepare_sources_direct(AssetPlan& plan, const Patch& document,
                                          const ClaimedAssets* prepared_sources);

// The prepared sources of the plan: a planned preparation builds from its
// lease, which must hold exactly the planned total and goes back to the
// budget on a refusal; the plain one (no lease) takes what the direct road
// built, building it first when it has not run.
Result<ClaimedAssets, PatchError> claim_assets(const AssetPlan& plan, const Patch& document,
                                               const ClaimedAssets* prepared_sources,
                                               std::optional<dsp::SynthesisReservation> lease = std::nullopt);

// The same definitions: the same objects, or equal identities and contents
// bit for bit.
bool prepared_layouts_equal(const ClaimedAssets& a, const ClaimedAssets& b) noexcept;

}  // namespace orrin::synth::compile
