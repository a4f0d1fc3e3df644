/*
 * Prices the storage that a program's nodes share, then builds it out of one reservation of
 * exactly that size. ResourcePlan::plan adds up bytes and allocations for the header, the
 * reconstruction tables, the banks and the grain windows, and refuses a program that exceeds the
 * slots or overflows the sums. NodeResources::build walks the same parts and splits a share off
 * the reservation for each, so the two functions must charge identical amounts. When a reservation
 * is given, a mismatch stops at a split or at the final check. Comb layouts are worked out in
 * build and carry no charge.
 */
#include "orrin/synth/modular/nodes/resources/plan.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"

namespace orrin::synth {

namespace {

// Bytes of a prepared reconstruction's shared record, counted beside its layout.
constexpr std::uint64_t kReconstructionRecordBytes = 64;

constexpr dsp::StorageSize kHeader = dsp::SharedHandle<ResourceHeader>::block_size();
constexpr dsp::StorageSize kFilterPair = dsp::SharedHandle<ResourceFilterPair>::block_size();
constexpr dsp::StorageSize kPhasePlan = PhaseResourceBlock::block_size();
constexpr dsp::StorageSize kMomentPrefilter = MomentPrefilterHandle::block_size();
constexpr dsp::StorageSize kWindowOwner = dsp::SharedHandle<PreparedGrainWindow>::block_size();

// Running sums with a sticky overflow flag. A wrapped sum is still stored, so the numbers mean
// nothing once overflow is set, and plan tests the flag before it publishes them.
struct Totals {
    std::uint64_t bytes = 0;
    std::uint64_t allocations = 0;
    bool overflow = false;
    void add(std::uint64_t b, std::uint64_t a) noexcept {
        overflow |= __builtin_add_overflow(bytes, b, &bytes);
        overflow |= __builtin_add_overflow(allocations, a, &allocations);
    }
};

// Splits a share off from, which keeps the remainder, and stops with what when the split is
// refused. The share is itself optional because build may run without a reservation.
std::optional<dsp::SynthesisReservation> take(std::optional<dsp::SynthesisReservation>& from, std::uint64_t bytes,
                                              std::uint64_t allocations, const char* what) {
    auto share = dsp::split(from, bytes, allocations);
    if (!share) stop(what);
    return std::move(*share);
}

}  // namespace

std::string message(ResourcePlanRefusal refusal) {
    return refusal == ResourcePlanRefusal::TooManyNodesOrBanks ? "too many nodes or wavetable banks for node resources"
                                                               : "node resource totals overflow";
}

// The plan copies what it keeps, so the spans inside program need to live only for the length of
// this call.
std::expected<ResourcePlan, ResourcePlanRefusal> ResourcePlan::plan(const ResourceProgramShape& program,
                                                                    float sample_rate) noexcept {
    // Tested first because banks_ and windows_ are indexed up to these counts below.
    if (program.node_count > kResourceNodeSlots || program.bank_layouts.size() > kResourceBankSlots) {
        return std::unexpected(ResourcePlanRefusal::TooManyNodesOrBanks);
    }
    ResourcePlan plan;
    plan.node_count_ = program.node_count;
    plan.bank_count_ = program.bank_layouts.size();
    // Quality 2 runs at four times the sample rate, 1 at twice and any other value at the plain
    // rate: 48000 Hz at quality 2 gives 192000 Hz.
    const float oversampling = program.quality == 2 ? 4.0f : program.quality == 1 ? 2.0f : 1.0f;
    plan.effective_rate_ = sample_rate * oversampling;
    plan.any_reconstructed_ = program.any_reconstructed;
    plan.any_moment_ = program.any_moment;

    Totals totals;
    totals.add(kHeader.bytes, 1);
    if (program.any_reconstructed) {
        totals.add(kPhasePlan.bytes, 1);
        totals.add(kFilterPair.bytes, 1);
    }
    if (program.any_moment) {
        totals.add(kMomentPrefilter.bytes, 1);
    }
    for (std::size_t b = 0; b < program.bank_layouts.size(); ++b) {
        const auto& layout = program.bank_layouts[b];
        plan.banks_[b] = layout;
        // No layout costs nothing, and build skips the bank by the same test. A layout of 0 bytes
        // is different: it still costs the 64-byte record and one allocation, while 1000 bytes
        // cost 1064 and two allocations.
        if (!layout) continue;
        totals.add(*layout, 1);
        totals.add(kReconstructionRecordBytes, *layout > 0 ? 1 : 0);
    }
    if (totals.overflow) return std::unexpected(ResourcePlanRefusal::Overflow);

    // Fresh windows draw on this one pool in node order, so an early node can leave a later one
    // with fewer values than it asked for, or with none.
    std::uint64_t pool = kGrainWindowPool;
    const std::size_t walked = std::min(program.node_count, program.grain_requests.size());
    for (std::size_t i = 0; i < walked; ++i) {
        const GrainWindowRequest& request = program.grain_requests[i];
        if (request.shape == kNoGrainWindow) continue;
        GrainWindowEntry& entry = plan.windows_[i];
        // Equal requests share the first window prepared for them: if nodes 2, 5 and 7 ask for the
        // same one, 5 and 7 both name 2 and draw nothing from the pool. Searching only before i
        // means build finds the owner already made when it copies the handle.
        const auto earlier = std::find_if(plan.windows_.begin(), plan.windows_.begin() + static_cast<long>(i),
                                          [&](const GrainWindowEntry& e) { return e.fresh() && e.request == request; });
        if (earlier != plan.windows_.begin() + static_cast<long>(i)) {
            entry.state = GrainWindowEntry::Shared;
            entry.shared_with = static_cast<std::uint16_t>(earlier - plan.windows_.begin());
            continue;
        }
        const std::uint64_t count = std::min({request.length, pool, kGrainWindowPool});
        // With the pool used up the entry stays empty, and build makes no window for the node.
        if (count == 0) continue;
        entry.state = request.shape;
        entry.request = request;
        entry.prepared = count;
        // A value takes 8 bytes and the values are one allocation beside the owner block, so 100
        // values cost 800 bytes plus the owner's, in two allocations.
        entry.value_bytes = 8 * count;
        entry.owner_bytes = kWindowOwner.bytes;
        entry.owner_allocations = 1;
        entry.total_bytes = entry.value_bytes + entry.owner_bytes;
        entry.total_allocations = 2;
        totals.add(entry.total_bytes, 2);
        pool -= count;
        plan.value_bytes_ += entry.value_bytes;
        if (totals.overflow) return std::unexpected(ResourcePlanRefusal::Overflow);
    }
    plan.total_bytes_ = totals.bytes;
    plan.total_allocations_ = totals.allocations;
    return plan;
}

const GrainWindowEntry& ResourcePlan::grain_window(std::size_t node) const noexcept {
    check(node < kResourceNodeSlots, "index out of bounds");
    return windows_[node];
}

// Empties the plan's window entries as it goes, so a plan serves one build. Without a reservation
// the same objects are made and the checks on its size are skipped.
NodeResources NodeResources::build(ResourcePlan& plan, std::span<const NodeKind> nodes, std::size_t bank_count,
                                   std::optional<dsp::SynthesisReservation> reservation) {
    if (reservation) {
        check(reservation->size() == plan.total(), "node resource reservation matches its plan");
    }
    check(nodes.size() == plan.node_count_ && bank_count == plan.bank_count_, "node resource program counts");
    constexpr const char* kSplit = "consumed resource layout split";
    NodeResources resources;
    if (plan.any_reconstructed_) {
        resources.phase_plan_ = make_phase_resources(take(reservation, kPhasePlan.bytes, 1, kSplit));
        auto share = take(reservation, kFilterPair.bytes, 1, kSplit);
        ResourceFilterPair pair{filter::kaiser_fir_beta8(), filter::kaiser_fir_beta7()};
        resources.filter_pair_.emplace(std::move(share), pair);
    }
    if (plan.any_moment_) {
        resources.moment_prefilter_.emplace(take(reservation, kMomentPrefilter.bytes, 1, kSplit),
                                            PreparedMomentPrefilter::prepare());
    }
    for (std::size_t b = 0; b < plan.bank_count_; ++b) {
        const auto& layout = plan.banks_[b];
        if (!layout) continue;
        // One share covers what plan charged in two steps, the layout and its record; the sums
        // must stay equal.
        resources.bank_shares_[b] =
            take(reservation, *layout + kReconstructionRecordBytes, 1 + (*layout > 0 ? 1 : 0), kSplit);
    }
    const double rate = static_cast<double>(plan.effective_rate_);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].code() != NodeKindCode::CombResonator) continue;
        // A comb node with no minimum frequency passes 0. A layout that cannot be made stops here
        // instead of being reported to the caller.
        auto layout = CombMemoryLayout::create(rate, nodes[i].minimum_frequency_hz().value_or(0));
        check(layout.has_value(), "comb memory layout of an admitted node");
        resources.combs_[i] = *layout;
    }
    // Ascending order matters: a shared entry copies the handle from an earlier slot, which must
    // be filled by then.
    for (std::size_t i = 0; i < kResourceNodeSlots; ++i) {
        GrainWindowEntry entry = std::exchange(plan.windows_[i], GrainWindowEntry{});
        if (entry.state == GrainWindowEntry::None) continue;
        if (entry.state == GrainWindowEntry::Shared) {
            check(entry.shared_with < i, "shared grain window names an earlier node");
            resources.windows_[i] = resources.windows_[entry.shared_with];
            continue;
        }
        // The window's charge is cut out whole and the owner block's part is then cut from it.
        // What stays in total pays for the values and moves into the window with them.
        auto total = take(reservation, entry.total_bytes, entry.total_allocations, kSplit);
        auto owner = take(total, entry.owner_bytes, entry.owner_allocations, "checked grain-window owner split");
        if (total) {
            const dsp::StorageSize rest = total->size();
            check(rest == (entry.value_bytes == 0 ? dsp::StorageSize{0, 0} : dsp::StorageSize{entry.value_bytes, 1}),
                  kSplit);
        }
        // The window keeps the requested length even where the pool granted fewer values, so
        // request.length and entry.prepared can differ.
        PreparedGrainWindow window{entry.request.length,
                                   entry.request.width,
                                   entry.request.peak,
                                   entry.state,
                                   grain_window_values(entry.prepared, entry.request),
                                   std::move(total)};
        resources.windows_[i].emplace(std::move(owner), std::move(window));
    }
    auto header_share = take(reservation, kHeader.bytes, 1, kSplit);
    resources.header_.emplace(std::move(header_share), ResourceHeader{plan.effective_rate_, plan.value_bytes_});
    if (reservation) {
        check(reservation->size() == dsp::StorageSize{0, 0}, "node resource reservation fully consumed");
        reservation->release();
    }
    return resources;
}

// Copies handles, so the twin refers to the objects already prepared. bank_shares_ is not copied:
// the bank charges stay with the original.
NodeResources NodeResources::share_all() const {
    NodeResources twin;
    twin.phase_plan_ = phase_plan_;
    twin.filter_pair_ = filter_pair_;
    twin.moment_prefilter_ = moment_prefilter_;
    twin.windows_ = windows_;
    twin.combs_ = combs_;
    twin.header_ = header_;
    return twin;
}

const std::optional<dsp::SharedHandle<PreparedGrainWindow>>& NodeResources::grain_window(
    std::size_t node) const noexcept {
    check(node < kResourceNodeSlots, "index out of bounds");
    return windows_[node];
}

const std::optional<CombMemoryLayout>& NodeResources::comb_layout(std::size_t node) const noexcept {
    check(node < kResourceNodeSlots, "index out of bounds");
    return combs_[node];
}

}  // namespace orrin::synth
