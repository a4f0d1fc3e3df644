#include "orrin/synth/modular/compile/assets/prepared_assets.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/compile/assets/sources.hpp"
#include "orrin/synth/sample/data.hpp"

namespace orrin::synth::compile {
namespace {

std::unexpected<PatchError> invalid(std::string reason) {
    return std::unexpected(PatchError::invalid(std::move(reason)));
}

template <class T>
bool same_objects(const std::vector<dsp::SharedHandle<T>>& a, const std::vector<dsp::SharedHandle<T>>& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.same_block(y); });
}

// Lists ascending by identity: equal as sets keyed by identity.
template <class T>
bool same_definitions(const std::vector<dsp::SharedHandle<T>>& a, const std::vector<dsp::SharedHandle<T>>& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.same_block(y) || storage_layout_eq(*x, *y); });
}

template <class T>
std::vector<dsp::SharedHandle<T>> sorted_handles(std::span<const T> specs) {
    std::vector<const T*> order;
    order.reserve(specs.size());
    for (const T& spec : specs) order.push_back(&spec);
    std::stable_sort(order.begin(), order.end(), [](const T* a, const T* b) { return a->id < b->id; });
    std::vector<dsp::SharedHandle<T>> handles;
    handles.reserve(order.size());
    for (const T* spec : order) handles.emplace_back(std::nullopt, *spec);
    return handles;
}

const WavetableHandle* find_wavetable(const std::vector<WavetableHandle>& list, std::uint32_t id) noexcept {
    const auto it = std::lower_bound(list.begin(), list.end(), id,
                                     [](const WavetableHandle& h, std::uint32_t key) { return h->id < key; });
    return it != list.end() && (*it)->id == id ? &*it : nullptr;
}

bool moment_source_uses(const Patch& document, std::uint32_t wavetable) noexcept {
    return std::any_of(document.nodes.begin(), document.nodes.end(), [&](const NodeSpec& node) {
        return node.kind.code() == NodeKindCode::Wavetable && node.kind.bank() == wavetable &&
               node.phase_source_law == PhaseSourceLaw::Moment20;
    });
}

std::unexpected<PatchError> share_refusal() {
    return std::unexpected(PatchError::storage(SynthesisStorageError(dsp::StorageLayoutError::InvalidShape)));
}

bool moment_source_in(const Patch& document, std::uint32_t wavetable) noexcept {
    const bool used = moment_source_uses(document, wavetable);
    if (used) {
        check(std::any_of(document.wavetables.begin(), document.wavetables.end(),
                          [&](const WavetableSpec& w) { return w.id == wavetable; }),
              "compiled wavetable identity");
    }
    return used;
}

// The next planned share out of the lease; a lease holding less refuses.
Result<dsp::SynthesisReservation, PatchError> take_share(dsp::SynthesisReservation& lease, std::uint64_t bytes,
                                                         std::uint64_t allocations) {
    if (lease.size().bytes < bytes || lease.size().allocations < allocations) return share_refusal();
    auto share = lease.split(bytes, allocations);
    if (!share) return share_refusal();
    return std::move(*share);
}

std::unexpected<PatchError> storage_refusal(dsp::StorageLayoutError error) {
    return std::unexpected(PatchError::storage(SynthesisStorageError(error)));
}

// The stage name of a refused mixture preparation, as the user reads it: the
// two bound failures share one name.
std::string mixture_stage_name(ReconstructionPreparationError error) {
    const bool bounds =
        error == ReconstructionPreparationError::Nonfinite || error == ReconstructionPreparationError::Bounds;
    return bounds ? "NonfiniteBounds" : message(error);
}

Result<SourceToBuild, PatchError> plan_source(const WavetableHandle& definition) {
    auto bank = WavetableBank::plan(*definition);
    if (!bank) return storage_refusal(bank.error());
    auto mixture = mixture_plan(*definition);
    if (!mixture) return storage_refusal(mixture.error());
    const auto total =
        dsp::StorageSize::sum({{bank->total_bytes, bank->total_allocations}, mixture->total});
    if (!total) return storage_refusal(total.error());
    return SourceToBuild{definition, *bank, std::move(*mixture), *total};
}

// The earlier program's mixture of the very same definition object, when
// both programs permit reuse.
std::optional<MixtureHandle> earlier_mixture(const AssetPlan& plan, const WavetableHandle& wavetable,
                                             const ClaimedAssets* prepared_sources) {
    if (!plan.reuse_permitted || !prepared_sources || !prepared_sources->reuse_permitted) return std::nullopt;
    const auto& earlier = prepared_sources->wavetables;
    const WavetableHandle* found = find_wavetable(earlier, wavetable->id);
    if (!found || !found->same_block(wavetable)) return std::nullopt;
    return prepared_sources->mixtures[static_cast<std::size_t>(found - earlier.data())];
}

}  // namespace

Result<std::vector<const SampleSpec*>, PatchError> collect_source_specs(std::span<const SampleSpec> samples) {
    if (samples.size() > kMaxSampleBanks) return invalid("at most 16 sample banks");
    std::vector<const SampleSpec*> ordered;
    ordered.reserve(samples.size());
    for (const SampleSpec& sample : samples) ordered.push_back(&sample);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const SampleSpec* a, const SampleSpec* b) { return a->id < b->id; });
    if (std::adjacent_find(ordered.begin(), ordered.end(), [](const SampleSpec* a, const SampleSpec* b) {
            return a->id == b->id;
        }) != ordered.end()) {
        return invalid("duplicate sample identity");
    }
    std::uint64_t points = 0;
    for (const SampleSpec* sample : ordered) {
        points += sample->pcm.size();
        if (points > kMaxSamplePoints) return invalid("at most 2097152 sample PCM points");
        if (auto valid = validate_sample_asset(*sample); !valid) {
            return std::unexpected(PatchError::sampled_source(valid.error().message()));
        }
    }
    return ordered;
}

std::optional<PreparedSamplePlan> plan_prepared_sample(const SampleSpec& sample) noexcept {
    const std::uint64_t points = sample.pcm.size();
    if ((sample.channels != 1 && sample.channels != 2) || points == 0 || points > kMaxSamplePoints ||
        points % sample.channels != 0) {
        return std::nullopt;
    }
    const std::uint64_t frames = points / sample.channels;
    const auto data = SampleData::channel_storage(frames);
    const auto levels = SampleLevelPlan::create(frames);
    if (!data || !levels) return std::nullopt;
    const auto total = dsp::StorageSize::sum({*data, {levels->bytes, levels->allocations}});
    if (!total) return std::nullopt;
    return PreparedSamplePlan{frames, sample.channels, *data, *levels, *total};
}

Result<PreparedSampleHandle, PatchError> build_prepared_sample(const SampleSpec& sample, const PreparedSamplePlan& plan,
                                                               std::optional<dsp::SynthesisReservation> reservation) {
    const auto refuse = [] { return share_refusal(); };
    if (sample.channels != plan.channels || sample.pcm.size() != plan.frames * plan.channels) return refuse();
    std::optional<dsp::SynthesisReservation> data_share;
    if (reservation) {
        if (reservation->size() != plan.total) return refuse();
        auto split = reservation->split(plan.data.bytes, plan.data.allocations);
        if (!split) return refuse();
        data_share = std::move(*split);
    }
    const auto channel = [&](std::size_t which) {
        const std::size_t first = which == 1 && plan.channels == 2 ? 1 : 0;
        std::vector<float> out;
        out.reserve(plan.frames);
        for (std::uint64_t i = 0; i < plan.frames; ++i) out.push_back(sample.pcm[first + i * plan.channels]);
        return out;
    };
    auto data = SampleData::new_shared(channel(0), channel(1), sample.sample_rate, data_share);
    if (!data) return refuse();
    if (!reservation) {
        auto prepared = PreparedSample::create(std::move(*data), sample.edge, sample.reduction);
        if (!prepared) return std::unexpected(PatchError::sampled_source(prepared.error().message()));
        return std::move(*prepared);
    }
    auto prepared =
        PreparedSample::with_reservation(plan.levels, std::move(*data), sample.edge, sample.reduction, std::move(*reservation));
    if (!prepared) return refuse();
    return std::move(*prepared);
}

Result<AssetPlan, PatchError> prepare_patch_sources(const Patch& patch, const ClaimedAssets* prepared_sources) {
    if (auto wavetables = WavetableBank::validate(patch.wavetables); !wavetables) {
        return invalid(message(wavetables.error()));
    }
    ORRIN_ASSIGN_OR_RETURN(auto samples, collect_source_specs(patch.samples));
    AssetPlan plan;
    plan.wavetables = sorted_handles<WavetableSpec>(patch.wavetables);
    if (prepared_sources) {
        for (WavetableHandle& wavetable : plan.wavetables) {
            const WavetableHandle* earlier = find_wavetable(prepared_sources->wavetables, wavetable->id);
            if (earlier && storage_layout_eq(**earlier, *wavetable)) wavetable = *earlier;
        }
    }
    plan.spectra = sorted_handles<SpectrumSpec>(patch.spectra);
    plan.samples.reserve(samples.size());
    plan.sample_plans.reserve(samples.size());
    for (const SampleSpec* sample : samples) {
        plan.samples.emplace_back(std::nullopt, *sample);
        plan.sample_plans.push_back(plan_prepared_sample(*sample));
    }
    return plan;
}

Status<PatchError> prepare_sources_explicit(AssetPlan& plan, const Patch& document,
                                            const ClaimedAssets* prepared_sources,
                                            const dsp::SynthesisBudget& budget) {
    const auto refusal = [](dsp::StorageLayoutError error) {
        return std::unexpected(PatchError::storage(SynthesisStorageError(error)));
    };
    ExplicitPreparation prepared;
    std::vector<dsp::StorageSize> shares;
    prepared.banks.reserve(plan.wavetables.size());
    for (const WavetableHandle& wavetable : plan.wavetables) {
        auto bank = WavetableBank::plan(*wavetable);
        if (!bank) return refusal(bank.error());
        shares.push_back({bank->total_bytes, bank->total_allocations});
        prepared.banks.push_back(*bank);
    }
    prepared.spectra.reserve(plan.spectra.size());
    for (const SpectrumHandle& spectrum : plan.spectra) {
        auto planned = PreparedSpectrum::plan(spectrum->frames);
        if (!planned) return refusal(planned.error());
        shares.push_back({planned->total_bytes, planned->total_allocations});
        prepared.spectra.push_back(*planned);
    }
    for (const auto& sample : plan.sample_plans) {
        if (sample) shares.push_back(sample->total);
    }
    prepared.missing.reserve(plan.wavetables.size());
    for (const WavetableHandle& wavetable : plan.wavetables) {
        MissingSource& entry = prepared.missing.emplace_back();
        if (!moment_source_in(document, wavetable->id)) continue;
        // A kept mixture must already be paid by this budget, or the program
        // would hold storage that its reservation does not account for.
        auto earlier = earlier_mixture(plan, wavetable, prepared_sources);
        if (earlier && prepared_sources->budget && prepared_sources->budget->same_account(budget)) {
            entry.present = std::move(earlier);
            continue;
        }
        ORRIN_ASSIGN_OR_RETURN(auto source, plan_source(wavetable));
        shares.push_back(source.total);
        entry.to_build = std::move(source);
    }
    const auto total = dsp::StorageSize::sum(shares);
    if (!total) return refusal(total.error());
    prepared.total = *total;
    prepared.budget = budget;
    plan.explicit_preparation = std::move(prepared);
    return {};
}

Status<PatchError> admit_claimed_assets(const AssetPlan& plan, dsp::SynthesisReservation lease, ClaimedAssets& claimed) {
    check(plan.explicit_preparation.has_value(), "explicit source preparation consumes its reservation");
    const ExplicitPreparation& prepared = *plan.explicit_preparation;
    check(lease.size() == prepared.total, "complete missing-source reservation");
    claimed.banks.reserve(prepared.banks.size());
    for (const WavetableBankPlan& bank : prepared.banks) {
        ORRIN_ASSIGN_OR_RETURN(auto share, take_share(lease, bank.total_bytes, bank.total_allocations));
        claimed.banks.push_back(WavetableBank::build_reserved(bank, std::move(share)));
    }
    claimed.spectrum_shares.reserve(prepared.spectra.size());
    claimed.prepared_spectra.reserve(prepared.spectra.size());
    for (const SpectrumPlan& spectrum : prepared.spectra) {
        ORRIN_ASSIGN_OR_RETURN(auto share, take_share(lease, spectrum.total_bytes, spectrum.total_allocations));
        claimed.spectrum_shares.push_back(std::move(share));
        claimed.prepared_spectra.push_back(PreparedSpectrum::from_plan(spectrum));
    }
    claimed.prepared_samples.reserve(plan.samples.size());
    for (std::size_t i = 0; i < plan.samples.size(); ++i) {
        const auto& sample_plan = plan.sample_plans[i];
        if (!sample_plan) {
            claimed.prepared_samples.emplace_back();
            continue;
        }
        ORRIN_ASSIGN_OR_RETURN(auto share, take_share(lease, sample_plan->total.bytes, sample_plan->total.allocations));
        ORRIN_ASSIGN_OR_RETURN(auto sample, build_prepared_sample(*plan.samples[i], *sample_plan, std::move(share)));
        claimed.prepared_samples.emplace_back(std::move(sample));
    }
    claimed.mixtures.reserve(prepared.missing.size());
    for (const MissingSource& entry : prepared.missing) {
        if (entry.present) {
            claimed.mixtures.push_back(entry.present);
        } else if (entry.to_build) {
            ORRIN_ASSIGN_OR_RETURN(auto share, take_share(lease, entry.to_build->total.bytes,
                                                          entry.to_build->total.allocations));
            ORRIN_ASSIGN_OR_RETURN(auto mixture, prepare_wavetable_source(*entry.to_build, std::move(share)));
            claimed.mixtures.emplace_back(std::move(mixture));
        } else {
            claimed.mixtures.emplace_back();
        }
    }
    check(lease.size() == dsp::StorageSize{}, "complete asset plan consumed");
    return {};
}

Result<MixtureHandle, PatchError> prepare_wavetable_source(const SourceToBuild& source,
                                                           std::optional<dsp::SynthesisReservation> share) {
    std::optional<dsp::SynthesisReservation> bank_share;
    if (share) {
        if (share->size() != source.total) return share_refusal();
        auto split = share->split(source.bank.total_bytes, source.bank.total_allocations);
        if (!split) return share_refusal();
        bank_share = std::move(*split);
        if (share->size() != source.mixture.total) return share_refusal();
    }
    WavetableBank bank = bank_share ? WavetableBank::build_reserved(source.bank, std::move(*bank_share))
                                    : WavetableBank::build(*source.definition);
    auto mixture = WavetableMixture::prepare(std::move(bank), source.mixture, std::move(share));
    if (!mixture) {
        return invalid("wavetable mixture preparation: " + mixture_stage_name(mixture.error()));
    }
    return MixtureHandle(std::nullopt, std::move(*mixture));
}

Result<std::vector<std::optional<MixtureHandle>>, PatchError> resolve_prepared_sources(
    const AssetPlan& plan, const Patch& document, const ClaimedAssets* prepared_sources) {
    std::vector<std::optional<MixtureHandle>> mixtures;
    mixtures.reserve(plan.wavetables.size());
    for (const WavetableHandle& wavetable : plan.wavetables) {
        if (!moment_source_in(document, wavetable->id)) {
            mixtures.emplace_back();
            continue;
        }
        if (auto earlier = earlier_mixture(plan, wavetable, prepared_sources)) {
            mixtures.push_back(std::move(earlier));
            continue;
        }
        ORRIN_ASSIGN_OR_RETURN(auto source, plan_source(wavetable));
        ORRIN_ASSIGN_OR_RETURN(auto mixture, prepare_wavetable_source(source, std::nullopt));
        mixtures.emplace_back(std::move(mixture));
    }
    return mixtures;
}

Result<ClaimedAssets, PatchError> claim_assets(const AssetPlan& plan, const Patch& document,
                                               const ClaimedAssets* prepared_sources,
                                               std::optional<dsp::SynthesisReservation> lease) {
    ClaimedAssets claimed{plan.wavetables, plan.spectra, plan.samples, {}, plan.reuse_permitted, {}, {}, {}, {}, {}};
    if (plan.explicit_preparation) {
        check(lease.has_value(), "explicit source preparation consumes its reservation");
        ORRIN_TRY(admit_claimed_assets(plan, std::move(*lease), claimed));
        claimed.budget = plan.explicit_preparation->budget;
    } else {
        check(!lease.has_value(), "assertion failed: lease.is_none()");
        ORRIN_ASSIGN_OR_RETURN(claimed.mixtures, resolve_prepared_sources(plan, document, prepared_sources));
    }
    return claimed;
}

bool prepared_layouts_equal(const ClaimedAssets& a, const ClaimedAssets& b) noexcept {
    if (same_objects(a.wavetables, b.wavetables) && same_objects(a.spectra, b.spectra) &&
        same_objects(a.samples, b.samples)) {
        return true;
    }
    return same_definitions(a.wavetables, b.wavetables) && same_definitions(a.spectra, b.spectra) &&
           same_definitions(a.samples, b.samples);
}

}  // namespace orrin::synth::compile
