/*
 * Checks a patch's wavetables, spectra and samples and prepares the objects that play them, on one
 * of two roads. The direct road builds at once: prepare_sources, then prepare_mixtures over its
 * banks, then remember_sources for the record. The planned road first counts storage in
 * plan_sources, and admit_source_plan then builds from a lease of exactly that total. Both follow
 * the order of the checked definitions, so definition i and object i belong together, and later
 * compilations rely on this when they look for objects to reuse. Reuse needs a bit-identical
 * definition and standard arithmetic on both sides.
 */
#include "orrin/synth/modular/compile/assets/sources.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/synth/sample/data.hpp"
#include "orrin/synth/wavetable/reconstruction/mixture/geometry.hpp"

namespace orrin::synth::compile {
namespace {

// Compares bytes, not numbers: 0.0 and -0.0 differ, while a NaN equals the same NaN pattern. The
// empty case is settled before memcmp because an empty span may have a null pointer, which memcmp
// must not be given.
bool same_bits(std::span<const float> a, std::span<const float> b) noexcept {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

std::unexpected<PatchError> invalid(std::string reason) {
    return std::unexpected(PatchError::invalid(std::move(reason)));
}

// The refusal build_prepared_sample gives when a sample, its plan and its reservation do not fit
// together.
std::unexpected<PatchError> share_refusal() {
    return std::unexpected(PatchError::storage(SynthesisStorageError(dsp::StorageLayoutError::InvalidShape)));
}

std::unexpected<PatchError> layout_refusal(ConstructionShapeError error) {
    return std::unexpected(PatchError::storage(SynthesisStorageError(error)));
}

// A bad partial keeps its field, frame and partial number, so the caller can point at the place.
// Other shape errors and errors of another kind carry their message text.
PatchError spectra_refusal(const SpectraError& error) {
    if (error.kind() != SpectraError::Kind::Shape) return PatchError::invalid(error.message());
    const SpectrumShapeError& shape = error.shape();
    if (shape.kind() == SpectrumShapeError::Kind::InvalidPartial) {
        return PatchError::spectral(std::string(field_name(shape.field())), shape.frame(), shape.partial());
    }
    return PatchError::spectral_shape(shape.message());
}

// Previous sources that may be reused at all: both preparations under the
// standard arithmetic.
const PreviousSources* reusable(const PreviousSources* previous, bool standard) noexcept {
    // Callers overwrite their own `previous` with this result, so a null here switches off reuse
    // for the rest of their work. Under different arithmetic, equal definitions need not give
    // equal objects.
    return previous && standard && previous->standard_arithmetic ? previous : nullptr;
}

// The index of the previous asset definition equal to `spec`, if any.
template <class Spec>
std::optional<std::size_t> equal_previous(const std::vector<dsp::SharedHandle<Spec>>& previous,
                                          const Spec& spec) noexcept {
    // The first entry with the same identity decides. If its contents differ, the definition was
    // edited and there is nothing to reuse, so the search does not go on.
    for (std::size_t i = 0; i < previous.size(); ++i) {
        if (previous[i]->id == spec.id) {
            return storage_layout_eq(*previous[i], spec) ? std::optional(i) : std::nullopt;
        }
    }
    return std::nullopt;
}

// An object with no recorded budget fails this test on the planned road, so it is counted and
// built again there instead of being shared without a charge.
bool charged_to(const std::optional<dsp::SynthesisBudget>& charged, const dsp::SynthesisBudget* budget) noexcept {
    if (!budget) return true;  // the direct road reuses whatever it is given
    return charged && charged->same_account(*budget);
}

// `specs` and `objects` are parallel lists: the index found among the definitions selects the
// object. The size test covers an object list shorter than its definitions. Otherwise an object is
// returned only if its charge also suits `budget`.
template <class Handle, class Spec>
std::optional<Handle> reuse(const PreviousSources* previous, const std::vector<dsp::SharedHandle<Spec>>& specs,
                            const std::vector<ChargedSource<Handle>>& objects, const Spec& spec,
                            const dsp::SynthesisBudget* budget) {
    if (!previous) return std::nullopt;
    const auto index = equal_previous(specs, spec);
    if (!index || *index >= objects.size() || !charged_to(objects[*index].budget, budget)) return std::nullopt;
    return objects[*index].object;
}

// One Wavetable node with the Moment20 law is enough, and several nodes on the same bank share one
// reconstruction. The kind is tested first, so bank() is asked of Wavetable nodes only.
bool needs_reconstruction(const Patch& patch, std::uint32_t wavetable) noexcept {
    return std::any_of(patch.nodes.begin(), patch.nodes.end(), [&](const NodeSpec& node) {
        return node.kind.code() == NodeKindCode::Wavetable && node.kind.bank() == wavetable &&
               node.phase_source_law == PhaseSourceLaw::Moment20;
    });
}

// The previous reconstruction built for the very same bank (on the planned
// road also charged to `budget`).
std::optional<ReconstructionHandle> reuse_reconstruction(const PreviousSources* previous, const BankHandle& bank,
                                                         const dsp::SynthesisBudget* budget) {
    // The match is on the bank object, not on its contents. A bank that was built again, even from
    // an equal definition, finds no earlier reconstruction, because the old one was made over the
    // old bank.
    if (!previous) return std::nullopt;
    for (const PreviousReconstruction& earlier : previous->reconstructions) {
        if (earlier.bank.same_block(bank) && charged_to(earlier.reconstruction.budget, budget)) {
            return earlier.reconstruction.object;
        }
    }
    return std::nullopt;
}

// The running storage need of a source plan. Reused objects are never added, so the final total is
// what the lease must hold for new objects alone.
class Totals {
public:
    Status<PatchError> add(std::uint64_t bytes, std::uint64_t allocations) {
        // The new sum is stored only once it has succeeded, so a refused addition leaves the total
        // unchanged.
        auto sum = dsp::StorageSize::sum({total_, {bytes, allocations}});
        if (!sum) return layout_refusal(sum.error());
        total_ = *sum;
        return {};
    }
    dsp::StorageSize total() const noexcept { return total_; }

private:
    dsp::StorageSize total_;
};

// Makes new definition objects in the order given. The order matters: callers pass identity-sorted
// lists so that entry i matches prepared object i.
template <class Spec>
std::vector<dsp::SharedHandle<Spec>> handles(const std::vector<const Spec*>& sorted) {
    std::vector<dsp::SharedHandle<Spec>> out;
    out.reserve(sorted.size());
    for (const Spec* spec : sorted) out.emplace_back(std::nullopt, *spec);
    return out;
}

// The stage name of a refused mixture preparation, as the user reads it: the
// two bound failures share one name.
std::string mixture_stage_name(ReconstructionPreparationError error) {
    const bool bounds =
        error == ReconstructionPreparationError::Nonfinite || error == ReconstructionPreparationError::Bounds;
    return bounds ? "NonfiniteBounds" : message(error);
}

// The bank must already exist, since the mixture is prepared over it. `share` is empty on the
// direct road and holds the plan's exact part of the lease on the planned road.
Result<ReconstructionHandle, PatchError> build_mixture(const BankHandle& bank, const MixturePlan& plan,
                                                       std::optional<dsp::SynthesisReservation> share) {
    auto mixture = WavetableMixture::prepare(bank, plan, std::move(share));
    if (!mixture) {
        return std::unexpected(
            PatchError::invalid("wavetable mixture preparation: " + mixture_stage_name(mixture.error())));
    }
    return ReconstructionHandle(std::nullopt, std::move(*mixture));
}

// The next share of a lease that holds exactly the plan's total.
dsp::SynthesisReservation take_share(dsp::SynthesisReservation& lease, std::uint64_t bytes, std::uint64_t allocations) {
    // The caller has already compared the lease with the plan's total, so a split that fails means
    // the parts and the total disagree. That is a broken invariant, not something the user can
    // correct, and it stops the process.
    auto share = lease.split(bytes, allocations);
    if (!share) stop("planned source share within its lease");
    return std::move(*share);
}

}  // namespace

// Wavetables are checked first, then spectra, then samples, and the first failure is the one
// reported. The lists hold pointers to definitions rather than copies, so `patch` must outlive the
// result.
Result<CheckedSources, PatchError> check_patch_sources(const Patch& patch) {
    CheckedSources checked;
    auto wavetables = WavetableBank::validate(patch.wavetables);
    if (!wavetables) return std::unexpected(PatchError::invalid(message(wavetables.error())));
    checked.wavetables = std::move(*wavetables);
    ORRIN_ASSIGN_OR_RETURN_WITH(auto spectra, validate_spectra(patch.spectra), spectra_refusal);
    checked.spectra = std::move(spectra);
    ORRIN_ASSIGN_OR_RETURN(checked.samples, collect_source_specs(patch.samples));
    return checked;
}

Result<std::vector<const SampleSpec*>, PatchError> collect_source_specs(std::span<const SampleSpec> samples) {
    if (samples.size() > kMaxSampleBanks) return invalid("at most 16 sample banks");
    std::vector<const SampleSpec*> ordered;
    ordered.reserve(samples.size());
    for (const SampleSpec& sample : samples) ordered.push_back(&sample);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const SampleSpec* a, const SampleSpec* b) { return a->id < b->id; });
    // Sorting has put equal identities side by side, so comparing neighbours finds every
    // duplicate: 7, 3, 7 becomes 3, 7, 7 and is refused.
    if (std::adjacent_find(ordered.begin(), ordered.end(),
                           [](const SampleSpec* a, const SampleSpec* b) { return a->id == b->id; }) != ordered.end()) {
        return invalid("duplicate sample identity");
    }
    std::uint64_t points = 0;
    for (const SampleSpec* sample : ordered) {
        // The limit applies to all samples together and counts points, not frames: 1000 stereo
        // frames add 2000. The sum is tested before the sample itself is checked, so when both
        // would fail, the limit is what gets reported.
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
    // The channel count is tested before the remainder is taken, so zero channels never reach the
    // division. Ten points in two channels give 5 frames; nine points in two channels are refused.
    if ((sample.channels != 1 && sample.channels != 2) || points == 0 || points > kMaxSamplePoints ||
        points % sample.channels != 0) {
        return std::nullopt;
    }
    const std::uint64_t frames = points / sample.channels;
    const auto data = SampleData::channel_storage(frames);
    const auto levels = SampleLevelPlan::create(frames);
    if (!data || !levels) return std::nullopt;
    // The total covers channel data and levels together. build_prepared_sample later requires a
    // reservation of exactly this size and splits it back into the two parts.
    const auto total = dsp::StorageSize::sum({*data, {levels->bytes, levels->allocations}});
    if (!total) return std::nullopt;
    return PreparedSamplePlan{frames, sample.channels, *data, *levels, *total};
}

Result<PreparedSampleHandle, PatchError> build_prepared_sample(const SampleSpec& sample, const PreparedSamplePlan& plan,
                                                               std::optional<dsp::SynthesisReservation> reservation) {
    const auto refuse = [] { return share_refusal(); };
    // The plan must have been made for this sample: its 5 frames in 2 channels fit 10 points and
    // nothing else. The channel reads below depend on this to stay inside the PCM.
    if (sample.channels != plan.channels || sample.pcm.size() != plan.frames * plan.channels) return refuse();
    std::optional<dsp::SynthesisReservation> data_share;
    if (reservation) {
        // The reservation must match the plan exactly. After the data part is split off, what
        // remains in it is the part for the levels, which is handed over at the end.
        if (reservation->size() != plan.total) return refuse();
        auto split = reservation->split(plan.data.bytes, plan.data.allocations);
        if (!split) return refuse();
        data_share = std::move(*split);
    }
    const auto channel = [&](std::size_t which) {
        // Stereo points are interleaved, so channel 1 starts at index 1 and steps by 2, reading 1,
        // 3, 5 and so on. A mono source starts at 0 for both requests, so both sides get the same
        // values.
        const std::size_t first = which == 1 && plan.channels == 2 ? 1 : 0;
        std::vector<float> out;
        out.reserve(plan.frames);
        for (std::uint64_t i = 0; i < plan.frames; ++i) out.push_back(sample.pcm[first + i * plan.channels]);
        return out;
    };
    auto data = SampleData::new_shared(channel(0), channel(1), sample.sample_rate, data_share);
    if (!data) return refuse();
    // Without a reservation the levels are not tied to the plan, and a failure carries the
    // sample's own message. With one, the levels are built from `plan.levels` and a failure is
    // reported as a storage refusal.
    if (!reservation) {
        auto prepared = PreparedSample::create(std::move(*data), sample.edge, sample.reduction);
        if (!prepared) return std::unexpected(PatchError::sampled_source(prepared.error().message()));
        return std::move(*prepared);
    }
    auto prepared = PreparedSample::with_reservation(plan.levels, std::move(*data), sample.edge, sample.reduction,
                                                     std::move(*reservation));
    if (!prepared) return refuse();
    return std::move(*prepared);
}

bool storage_layout_eq(const WavetableSpec& a, const WavetableSpec& b) noexcept {
    if (a.id != b.id || a.frames.size() != b.frames.size()) return false;
    for (std::size_t f = 0; f < a.frames.size(); ++f) {
        // Frames are compared bit for bit, so an edit that only turns 0.0 into -0.0 counts as a
        // different wavetable and its bank is not reused.
        if (!same_bits(a.frames[f], b.frames[f])) return false;
    }
    return true;
}

bool storage_layout_eq(const SpectrumSpec& a, const SpectrumSpec& b) noexcept {
    if (a.id != b.id || a.frames.size() != b.frames.size()) return false;
    // The memcmp below covers whole partials. With exactly three floats there are no padding
    // bytes, whose contents could make equal partials look different.
    static_assert(sizeof(SpectralPartial) == 3 * sizeof(float));
    for (std::size_t f = 0; f < a.frames.size(); ++f) {
        const auto& x = a.frames[f];
        const auto& y = b.frames[f];
        if (x.size() != y.size() ||
            (!x.empty() && std::memcmp(x.data(), y.data(), x.size() * sizeof(SpectralPartial)) != 0)) {
            return false;
        }
    }
    return true;
}

bool storage_layout_eq(const SampleSpec& a, const SampleSpec& b) noexcept {
    // The root frequency is compared as a bit pattern, so a NaN matches itself and the two zeros
    // differ. The PCM comes last, so a difference in a short field ends the comparison before the
    // long walk.
    return a.id == b.id && a.sample_rate == b.sample_rate &&
           orrin::bit_cast<std::uint32_t>(a.root_frequency) == orrin::bit_cast<std::uint32_t>(b.root_frequency) &&
           a.channels == b.channels && a.edge == b.edge && a.reduction == b.reduction && same_bits(a.pcm, b.pcm);
}

// Whatever made the plan fail, bad channels, no points, an uneven count or a size that cannot be
// laid out, becomes the single shape error.
Result<PreparedSamplePlan, ConstructionShapeError> plan_sample(const SampleSpec& sample) {
    auto plan = plan_prepared_sample(sample);
    if (!plan) return std::unexpected(ConstructionShapeError::InvalidShape);
    return *plan;
}

Result<std::vector<PreparedSampleHandle>, PatchError> build_samples(std::span<const SampleSpec* const> samples,
                                                                    const PreviousSources* previous) {
    std::vector<PreparedSampleHandle> built;
    built.reserve(samples.size());
    for (const SampleSpec* sample : samples) {
        // The null budget accepts an earlier object whatever account it was charged to. Reused and
        // new samples go into the same list in the order of `samples`, which keeps the index
        // pairing.
        if (auto earlier = previous ? reuse(previous, previous->samples, previous->prepared_samples, *sample, nullptr)
                                    : std::nullopt) {
            built.push_back(std::move(*earlier));
            continue;
        }
        auto plan = plan_sample(*sample);
        if (!plan) return layout_refusal(plan.error());
        ORRIN_ASSIGN_OR_RETURN(auto prepared, build_prepared_sample(*sample, *plan, std::nullopt));
        built.push_back(std::move(prepared));
    }
    return built;
}

Result<PreparedSources, PatchError> prepare_sources(const Patch& patch, const PreviousSources* previous) {
    PreparedSources prepared;
    // The arithmetic is recorded before anything is built: it decides here whether earlier objects
    // may be used, prepare_mixtures reads it again, and remember_sources passes it on to the next
    // compilation.
    prepared.standard_arithmetic = standard_float_control();
    previous = reusable(previous, prepared.standard_arithmetic);
    ORRIN_ASSIGN_OR_RETURN(const CheckedSources checked, check_patch_sources(patch));
    prepared.banks.reserve(checked.wavetables.size());
    for (const WavetableSpec* spec : checked.wavetables) {
        if (auto earlier =
                previous ? reuse(previous, previous->wavetables, previous->banks, *spec, nullptr) : std::nullopt) {
            prepared.banks.push_back(std::move(*earlier));
        } else {
            prepared.banks.emplace_back(std::nullopt, WavetableBank::build(*spec));
        }
    }
    prepared.spectra.reserve(checked.spectra.size());
    for (const SpectrumSpec* spec : checked.spectra) {
        if (auto earlier = previous ? reuse(previous, previous->spectra, previous->spectrum_banks, *spec, nullptr)
                                    : std::nullopt) {
            prepared.spectra.push_back(std::move(*earlier));
        } else {
            prepared.spectra.emplace_back(std::nullopt, SpectrumBank::build(*spec));
        }
    }
    ORRIN_ASSIGN_OR_RETURN(prepared.samples, build_samples(checked.samples, previous));
    return prepared;
}

// Builds no source objects: each slot receives either a handle to an earlier object or a plan for
// a new one. For example, if one wavetable is reused and another needs 4096 bytes in 3
// allocations, the total grows by 4096 and 3 only.
Result<SourcePlan, PatchError> plan_sources(const Patch& patch, const PreviousSources* previous,
                                            const dsp::SynthesisBudget& budget) {
    SourcePlan plan;
    plan.standard_arithmetic = standard_float_control();
    previous = reusable(previous, plan.standard_arithmetic);
    ORRIN_ASSIGN_OR_RETURN(const CheckedSources checked, check_patch_sources(patch));
    Totals totals;
    plan.wavetables.reserve(checked.wavetables.size());
    plan.reconstructions.reserve(checked.wavetables.size());
    for (const WavetableSpec* spec : checked.wavetables) {
        std::optional<BankHandle> bank =
            previous ? reuse(previous, previous->wavetables, previous->banks, *spec, &budget) : std::nullopt;
        if (bank) {
            plan.wavetables.emplace_back(*bank);
        } else {
            auto planned = WavetableBank::plan(*spec);
            if (!planned) return layout_refusal(planned.error());
            ORRIN_TRY(totals.add(planned->total_bytes, planned->total_allocations));
            plan.wavetables.emplace_back(*planned);
        }
        if (!needs_reconstruction(patch, spec->id)) {
            // The placeholder keeps one reconstruction slot per wavetable. admit_source_plan reads
            // both lists with the same index, so leaving the slot out would shift all later ones.
            plan.reconstructions.emplace_back(ReconstructionNotNeeded{});
            continue;
        }
        // An earlier reconstruction is considered only when the bank itself is reused. A reused
        // bank can still need a new one, for example when a node has since been switched to the
        // Moment20 law.
        if (auto earlier = bank ? reuse_reconstruction(previous, *bank, &budget) : std::nullopt) {
            plan.reconstructions.emplace_back(std::move(*earlier));
            continue;
        }
        auto planned = mixture_plan(*spec);
        if (!planned) return layout_refusal(planned.error());
        ORRIN_TRY(totals.add(planned->total.bytes, planned->total.allocations));
        plan.reconstructions.emplace_back(std::move(*planned));
    }
    plan.spectra.reserve(checked.spectra.size());
    for (const SpectrumSpec* spec : checked.spectra) {
        if (auto earlier = previous ? reuse(previous, previous->spectra, previous->spectrum_banks, *spec, &budget)
                                    : std::nullopt) {
            plan.spectra.emplace_back(std::move(*earlier));
            continue;
        }
        auto planned = SpectrumBank::plan(*spec);
        if (!planned) return layout_refusal(planned.error());
        ORRIN_TRY(totals.add(planned->spectrum.total_bytes, planned->spectrum.total_allocations));
        plan.spectra.emplace_back(*planned);
    }
    plan.samples.reserve(checked.samples.size());
    for (const SampleSpec* spec : checked.samples) {
        if (auto earlier = previous ? reuse(previous, previous->samples, previous->prepared_samples, *spec, &budget)
                                    : std::nullopt) {
            plan.samples.emplace_back(std::move(*earlier));
            continue;
        }
        auto planned = plan_sample(*spec);
        if (!planned) return layout_refusal(planned.error());
        ORRIN_TRY(totals.add(planned->total.bytes, planned->total.allocations));
        // The slot keeps a pointer to the definition inside `patch`, and admit_source_plan reads
        // through it. The patch must therefore stay alive and in place until the plan has been
        // admitted.
        plan.samples.emplace_back(PlannedSample{spec, *planned});
    }
    plan.total = totals.total();
    return plan;
}

Result<PreviousSources, PatchError> admit_source_plan(const Patch& patch, const SourcePlan& plan,
                                                      const dsp::SynthesisBudget& budget,
                                                      dsp::SynthesisReservation lease) {
    // A lease of any other size is a broken invariant. It is released explicitly before the
    // process stops.
    if (lease.size() != plan.total) {
        lease.release();
        stop("complete source plan reservation");
    }
    ORRIN_ASSIGN_OR_RETURN(const CheckedSources checked, check_patch_sources(patch));
    // Only the list lengths are compared, so the caller must pass the same patch that was planned;
    // another patch with equal counts would get past this check.
    check(checked.wavetables.size() == plan.wavetables.size() && checked.spectra.size() == plan.spectra.size() &&
              checked.samples.size() == plan.samples.size(),
          "source plan of this patch");
    PreviousSources admitted;
    admitted.standard_arithmetic = plan.standard_arithmetic;
    admitted.wavetables = handles(checked.wavetables);
    admitted.spectra = handles(checked.spectra);
    admitted.samples = handles(checked.samples);
    for (std::size_t i = 0; i < plan.wavetables.size(); ++i) {
        const WavetableSource& source = plan.wavetables[i];
        if (const auto* reused = std::get_if<BankHandle>(&source)) {
            // No share is taken, as the plan did not count this object. Recording `budget` is
            // right because plan_sources reused it only if it was already charged to the same
            // account.
            admitted.banks.push_back({*reused, budget});
        } else {
            const auto& planned = std::get<WavetableBankPlan>(source);
            auto share = take_share(lease, planned.total_bytes, planned.total_allocations);
            admitted.banks.push_back(
                {BankHandle(std::nullopt, WavetableBank::build_reserved(planned, std::move(share))), budget});
        }
        // The bank of wavetable i was appended just above, so banks.back() is the one this
        // reconstruction belongs to. Storing that handle beside it is what lets
        // reuse_reconstruction and mixtures_of find it again.
        const ReconstructionSource& reconstruction = plan.reconstructions[i];
        if (const auto* reused = std::get_if<ReconstructionHandle>(&reconstruction)) {
            // A slot that needs no reconstruction matches neither branch and adds nothing, so this
            // list can be shorter than the list of banks.
            admitted.reconstructions.push_back({{*reused, budget}, admitted.banks.back().object});
        } else if (const auto* planned = std::get_if<MixturePlan>(&reconstruction)) {
            auto share = take_share(lease, planned->total.bytes, planned->total.allocations);
            ORRIN_ASSIGN_OR_RETURN(auto mixture,
                                   build_mixture(admitted.banks.back().object, *planned, std::move(share)));
            admitted.reconstructions.push_back({{std::move(mixture), budget}, admitted.banks.back().object});
        }
    }
    for (const SpectrumSource& source : plan.spectra) {
        if (const auto* reused = std::get_if<SpectrumBankHandle>(&source)) {
            admitted.spectrum_banks.push_back({*reused, budget});
            continue;
        }
        const auto& planned = std::get<SpectrumBankPlan>(source);
        auto share = take_share(lease, planned.spectrum.total_bytes, planned.spectrum.total_allocations);
        admitted.spectrum_banks.push_back(
            {SpectrumBankHandle(std::nullopt, SpectrumBank::build_reserved(planned, std::move(share))), budget});
    }
    for (const SampleSource& source : plan.samples) {
        if (const auto* reused = std::get_if<PreparedSampleHandle>(&source)) {
            admitted.prepared_samples.push_back({*reused, budget});
            continue;
        }
        const auto& planned = std::get<PlannedSample>(source);
        auto share = take_share(lease, planned.plan.total.bytes, planned.plan.total.allocations);
        ORRIN_ASSIGN_OR_RETURN(auto sample, build_prepared_sample(*planned.spec, planned.plan, std::move(share)));
        admitted.prepared_samples.push_back({std::move(sample), budget});
    }
    // The shares must use up the lease. Anything left over would mean that the plan counted
    // storage no object holds.
    check(lease.size() == dsp::StorageSize{}, "complete source plan consumed");
    return admitted;
}

Result<std::vector<std::optional<ReconstructionHandle>>, PatchError> prepare_mixtures(const Patch& patch,
                                                                                      const PreparedSources& prepared,
                                                                                      const PreviousSources* previous) {
    previous = reusable(previous, prepared.standard_arithmetic);
    std::vector<std::optional<ReconstructionHandle>> mixtures;
    mixtures.reserve(prepared.banks.size());
    for (const BankHandle& bank : prepared.banks) {
        if (!needs_reconstruction(patch, bank->id())) {
            // An empty entry stands for a bank without a reconstruction, so entry i still belongs
            // to bank i.
            mixtures.emplace_back();
            continue;
        }
        if (auto earlier = reuse_reconstruction(previous, bank, nullptr)) {
            mixtures.emplace_back(std::move(*earlier));
            continue;
        }
        // The mixture is planned from the wavetable's definition, which is looked up by the bank's
        // identity. Not finding it means the banks were prepared from another patch.
        const WavetableSpec* spec = nullptr;
        for (const WavetableSpec& w : patch.wavetables) {
            if (w.id == bank->id()) spec = &w;
        }
        check(spec != nullptr, "compiled wavetable identity");
        auto planned = mixture_plan(*spec);
        if (!planned) return layout_refusal(planned.error());
        ORRIN_ASSIGN_OR_RETURN(auto mixture, build_mixture(bank, *planned, std::nullopt));
        mixtures.emplace_back(std::move(mixture));
    }
    return mixtures;
}

PreviousSources remember_sources(const Patch& patch, const PreparedSources& prepared,
                                 std::span<const std::optional<ReconstructionHandle>> mixtures) {
    PreviousSources remembered;
    remembered.standard_arithmetic = prepared.standard_arithmetic;
    // Sorts by identity, the order in which the objects were prepared, so that definition i
    // describes object i whatever order the patch has. The element type is only named through
    // front(), never read, so an empty list is fine.
    const auto sorted = [](const auto& specs) {
        using Spec = std::remove_cvref_t<decltype(specs.front())>;
        std::vector<const Spec*> order;
        for (const Spec& spec : specs) order.push_back(&spec);
        std::stable_sort(order.begin(), order.end(), [](const Spec* a, const Spec* b) { return a->id < b->id; });
        return handles(order);
    };
    remembered.wavetables = sorted(patch.wavetables);
    remembered.spectra = sorted(patch.spectra);
    remembered.samples = sorted(patch.samples);
    // Empty `mixtures` means that none were handed in; otherwise there must be one entry per bank,
    // because the loop below uses the same index for both.
    check(remembered.wavetables.size() == prepared.banks.size() &&
              remembered.spectra.size() == prepared.spectra.size() &&
              remembered.samples.size() == prepared.samples.size() &&
              (mixtures.empty() || mixtures.size() == prepared.banks.size()),
          "prepared sources of this patch");
    // These objects were built without a reservation, so no budget is recorded for them. A later
    // direct preparation can reuse them, while a planned one will build its own.
    for (const BankHandle& bank : prepared.banks) remembered.banks.push_back({bank, std::nullopt});
    for (const SpectrumBankHandle& bank : prepared.spectra) remembered.spectrum_banks.push_back({bank, std::nullopt});
    for (const PreparedSampleHandle& sample : prepared.samples) {
        remembered.prepared_samples.push_back({sample, std::nullopt});
    }
    for (std::size_t i = 0; i < mixtures.size(); ++i) {
        if (mixtures[i]) remembered.reconstructions.push_back({{*mixtures[i], std::nullopt}, prepared.banks[i]});
    }
    return remembered;
}

// Spreads the compact reconstruction list out to one slot per bank, matching by bank object. With
// three banks and a reconstruction for the second, the result is empty, filled, empty.
std::vector<std::optional<ReconstructionHandle>> mixtures_of(const PreviousSources& sources) {
    std::vector<std::optional<ReconstructionHandle>> out(sources.banks.size());
    for (const PreviousReconstruction& r : sources.reconstructions) {
        for (std::size_t i = 0; i < sources.banks.size(); ++i) {
            if (sources.banks[i].object.same_block(r.bank)) out[i] = r.reconstruction.object;
        }
    }
    return out;
}

}  // namespace orrin::synth::compile
