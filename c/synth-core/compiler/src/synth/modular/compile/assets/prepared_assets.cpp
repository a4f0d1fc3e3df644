/*
 * Carries a patch's wavetables, spectra and samples from their definitions to the source objects a
 * program owns. prepare_patch_sources checks the definitions and starts a plan; the explicit road
 * then adds a costed source plan with its budget, while the direct road adds finished objects.
 * claim_assets reads from the plan which road was taken and returns the same kind of record for
 * both. An earlier program's assets can be handed in along the way, so that unchanged definitions
 * and objects are shared instead of made again.
 */
#include "orrin/synth/modular/compile/assets/prepared_assets.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"

namespace orrin::synth::compile {
namespace {

template <class T>
bool same_objects(const std::vector<dsp::SharedHandle<T>>& a, const std::vector<dsp::SharedHandle<T>>& b) noexcept {
    // The four-iterator form also compares lengths, so lists of different size are unequal and
    // neither is read past its end. Contents are not looked at.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.same_block(y); });
}

// Lists ascending by identity: equal as sets keyed by identity.
template <class T>
bool same_definitions(const std::vector<dsp::SharedHandle<T>>& a, const std::vector<dsp::SharedHandle<T>>& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.same_block(y) || storage_layout_eq(*x, *y); });
}

// The sorted definitions, keeping the earlier program's object for a
// bit-identical definition.
template <class T>
std::vector<dsp::SharedHandle<T>> definitions(const std::vector<const T*>& sorted,
                                              const std::vector<dsp::SharedHandle<T>>* earlier) {
    std::vector<dsp::SharedHandle<T>> out;
    out.reserve(sorted.size());
    for (const T* spec : sorted) {
        const dsp::SharedHandle<T>* kept = nullptr;
        if (earlier) {
            // The search needs `earlier` in ascending identity order. With earlier identities 2, 5
            // and 9, looking for 5 finds its entry, while 6 lands on 9, fails the identity test
            // and gets a new object.
            const auto it = std::lower_bound(earlier->begin(), earlier->end(), spec->id,
                                             [](const auto& h, std::uint32_t key) { return h->id < key; });
            if (it != earlier->end() && (*it)->id == spec->id && storage_layout_eq(**it, *spec)) kept = &*it;
        }
        if (kept) {
            out.push_back(*kept);
        } else {
            out.emplace_back(std::nullopt, *spec);
        }
    }
    return out;
}

// Both sides must permit reuse; null makes the preparation build everything anew.
// prepare_patch_sources shares definitions without asking these flags.
const PreviousSources* earlier_sources(const AssetPlan& plan, const ClaimedAssets* prepared_sources) noexcept {
    if (!plan.reuse_permitted || !prepared_sources || !prepared_sources->reuse_permitted) return nullptr;
    return &prepared_sources->sources;
}

}  // namespace

Result<AssetPlan, PatchError> prepare_patch_sources(const Patch& patch, const ClaimedAssets* prepared_sources) {
    ORRIN_ASSIGN_OR_RETURN(const CheckedSources checked, check_patch_sources(patch));
    AssetPlan plan;
    plan.wavetables = definitions(checked.wavetables, prepared_sources ? &prepared_sources->wavetables : nullptr);
    plan.spectra = definitions(checked.spectra, prepared_sources ? &prepared_sources->spectra : nullptr);
    plan.samples = definitions(checked.samples, prepared_sources ? &prepared_sources->samples : nullptr);
    return plan;
}

Status<PatchError> prepare_sources_explicit(AssetPlan& plan, const Patch& document,
                                            const ClaimedAssets* prepared_sources, const dsp::SynthesisBudget& budget) {
    ORRIN_ASSIGN_OR_RETURN(plan.planned, plan_sources(document, earlier_sources(plan, prepared_sources), budget));
    plan.budget = budget;
    return {};
}

Status<PatchError> prepare_sources_direct(AssetPlan& plan, const Patch& document,
                                          const ClaimedAssets* prepared_sources) {
    const PreviousSources* earlier = earlier_sources(plan, prepared_sources);
    ORRIN_ASSIGN_OR_RETURN(plan.prepared, prepare_sources(document, earlier));
    // Mixtures are built over the banks prepared just above, so the two steps cannot be swapped.
    ORRIN_ASSIGN_OR_RETURN(plan.prepared_mixtures, prepare_mixtures(document, *plan.prepared, earlier));
    return {};
}

Result<ClaimedAssets, PatchError> claim_assets(const AssetPlan& plan, const Patch& document,
                                               const ClaimedAssets* prepared_sources,
                                               std::optional<dsp::SynthesisReservation> lease) {
    ClaimedAssets claimed{plan.wavetables, plan.spectra, plan.samples, {}, plan.reuse_permitted, {}, {}};
    if (plan.planned) {
        // A lease belongs to a costed plan: a missing one here, like a present one on the direct
        // road below, stops the process.
        check(lease.has_value(), "explicit source preparation consumes its reservation");
        check(plan.budget.has_value(), "planned sources name their budget");
        ORRIN_ASSIGN_OR_RETURN(claimed.sources,
                               admit_source_plan(document, *plan.planned, *plan.budget, std::move(*lease)));
        claimed.budget = plan.budget;
    } else {
        check(!lease.has_value(), "assertion failed: lease.is_none()");
        if (plan.prepared) {
            claimed.sources = remember_sources(document, *plan.prepared, plan.prepared_mixtures);
        } else {
            // The plan is const and holds no prepared sources, so the work is done on a copy and
            // the caller's plan stays as it was.
            AssetPlan direct = plan;
            ORRIN_TRY(prepare_sources_direct(direct, document, prepared_sources));
            claimed.sources = remember_sources(document, *direct.prepared, direct.prepared_mixtures);
        }
    }
    // The program's definition objects serve as the record's too.
    claimed.sources.wavetables = claimed.wavetables;
    // Definition i must keep describing prepared object i, because later reuse pairs the two lists
    // by index. Both definition lists are in ascending identity order, so replacing one with the
    // other keeps that pairing.
    claimed.sources.spectra = claimed.spectra;
    claimed.sources.samples = claimed.samples;
    claimed.mixtures = mixtures_of(claimed.sources);
    return claimed;
}

bool prepared_layouts_equal(const ClaimedAssets& a, const ClaimedAssets& b) noexcept {
    // When all three lists share their objects, the answer comes without reading any contents.
    if (same_objects(a.wavetables, b.wavetables) && same_objects(a.spectra, b.spectra) &&
        same_objects(a.samples, b.samples)) {
        return true;
    }
    return same_definitions(a.wavetables, b.wavetables) && same_definitions(a.spectra, b.spectra) &&
           same_definitions(a.samples, b.samples);
}

}  // namespace orrin::synth::compile
