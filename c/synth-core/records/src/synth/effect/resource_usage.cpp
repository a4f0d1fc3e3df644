/*
 * Adds up the bytes and allocations a nested plan needs and, given a budget, reserves them and
 * splits the reservation into a header share and a parts share.
 */
#include "orrin/synth/effect/resource_usage.hpp"

#include <limits>

namespace orrin::synth::resource_usage {

namespace {

using dsp::StorageLayoutError;

// Running total whose overflow flag stays set once raised, so callers can test it once at the end.
// An empty array adds no allocation: one bus with entry counts {2, 0} and no bindings makes three
// allocations, for the bus, its controls and the two entries.
struct Sum {
    dsp::StorageSize size;
    bool overflow = false;
    void add(std::uint64_t count, std::uint64_t each) noexcept {
        std::uint64_t bytes = 0;
        overflow |= __builtin_mul_overflow(count, each, &bytes);
        overflow |= __builtin_add_overflow(size.bytes, bytes, &size.bytes);
        if (count > 0) overflow |= __builtin_add_overflow(size.allocations, std::uint64_t{1}, &size.allocations);
    }
};

}  // namespace

std::expected<NestedPlanStorage, SynthesisStorageError> measure_nested_plan(
    std::span<const BusShape> buses, std::size_t bindings, const std::optional<dsp::SynthesisBudget>& budget) {
    const auto layout_error = [](StorageLayoutError e) {
        return std::unexpected(SynthesisStorageError(dsp::SynthesisResourceError(e)));
    };
    Sum sum;
    sum.add(buses.size(), kBusBytes);
    sum.add(bindings, kBindingBytes);
    for (const BusShape& bus : buses) {
        sum.add(bus.size(), kControlBytes);
        for (std::size_t entries : bus) sum.add(entries, kEntryBytes);
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // Subtracting from the maximum tests the header's addition without wrapping.
    if (sum.overflow || sum.size.bytes > kMax - kHeader.bytes || sum.size.allocations == kMax) {
        return layout_error(StorageLayoutError::CapacityOverflow);
    }
    NestedPlanStorage storage;
    storage.parts = sum.size;
    // Without a budget the caller gets the measurement alone.
    if (!budget) return storage;
    ORRIN_ASSIGN_OR_RETURN_WITH(
        auto reservation, budget->reserve(sum.size.bytes + kHeader.bytes, sum.size.allocations + kHeader.allocations),
        SynthesisStorageError);
    if (reservation.size().bytes < kHeader.bytes || reservation.size().allocations == 0) {
        return layout_error(StorageLayoutError::InvalidShape);
    }
    // Split before the move below, which hands over what remains.
    ORRIN_ASSIGN_OR_RETURN_WITH(auto header, reservation.split(kHeader.bytes, kHeader.allocations),
                                SynthesisStorageError);
    storage.header.emplace(std::move(header));
    storage.parts_share.emplace(std::move(reservation));
    return storage;
}

}  // namespace orrin::synth::resource_usage
