/*
 * Bounds the memory that comb resonators may need before any of it is built. One function walks a
 * patch's nodes and refuses it when a comb's lowest frequency is out of range or the summed
 * history size passes a fixed limit. The other gives the layout of a single comb at a concrete
 * rate and relies on the frequency having been accepted already.
 */
#include "orrin/synth/modular/compile/comb_memory.hpp"

#include <fmt/format.h>

#include "orrin/base/assert.hpp"

#include <limits>

namespace orrin::synth::compile {

namespace {

constexpr std::uint64_t kBytesPerFrame = 8;
constexpr std::uint64_t kBytesPerComb = 32;
constexpr std::string_view kInvalidMinimum = "comb construction minimum must be in 20..=1000 Hz";
constexpr std::string_view kTooLarge = "comb history capacity or byte count exceeds addressable memory";

std::unexpected<PatchError> node_failure(NodeId id, std::string_view reason) {
    return std::unexpected(PatchError::invalid(fmt::format("comb node {}: {}", id.value, reason)));
}

}  // namespace

Status<PatchError> comb_memory_layout(std::span<const NodeSpec> nodes) {
    std::uint64_t total = 0;
    for (const NodeSpec& node : nodes) {
        if (node.kind.code() != NodeKindCode::CombResonator) continue;
        // A comb without a minimum frequency reads as 0 and so fails the range test, which also
        // keeps the division below from dividing by zero.
        const std::uint64_t lowest = node.kind.minimum_frequency_hz().value_or(0);
        if (lowest < 20 || lowest > 1000) {
            return node_failure(node.id, kInvalidMinimum);
        }
        // Rounds up so that a whole period of the lowest frequency fits: a rate of 1000 and a
        // lowest of 300 would give 1299 / 300 = 4 frames, not 3.
        const std::uint64_t frames = (kCombMaximumRate + lowest - 1) / lowest;
        if (frames > std::numeric_limits<std::size_t>::max()) {
            return node_failure(node.id, kTooLarge);
        }
        std::uint64_t bytes = 0;
        if (__builtin_mul_overflow(frames, kBytesPerFrame, &bytes) ||
            __builtin_add_overflow(bytes, kBytesPerComb, &bytes)) {
            return std::unexpected(PatchError::invalid("comb history size overflow"));
        }
        if (__builtin_add_overflow(total, bytes, &total)) {
            return std::unexpected(PatchError::invalid("comb history aggregate overflow"));
        }
        // The running sum is tested after each comb; a total exactly at the limit passes.
        if (total > kCombHistoryLimitBytes) {
            return std::unexpected(PatchError::invalid(fmt::format(
                "comb histories require {} bytes at maximum internal rate and voice capacity; limit is {} bytes", total,
                kCombHistoryLimitBytes)));
        }
    }
    return {};
}

std::optional<CombMemoryLayout> comb_history_frames(NodeKindCode kind, std::int32_t lowest_hz, double rate) {
    if (kind != NodeKindCode::CombResonator) return std::nullopt;
    auto layout = CombMemoryLayout::create(rate, lowest_hz);
    check(layout.has_value(), "prepared comb construction and bounded internal sample rate");
    return *layout;
}

}  // namespace orrin::synth::compile
