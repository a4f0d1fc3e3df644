// What one staged frame of an instrument tells its caller: an optional report
// (a fault or an observation of some kind, with a code) and the frame's work
// statistics, which the caller sums over every instrument of a staged block.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace orrin::synth {

struct StagedStatistics {
    static constexpr std::size_t kCounters = 33;

    std::array<std::uint64_t, kCounters> counters{};
    bool saturated = false;

    // Adds a frame's counters, each saturating; the flag is set by either
    // side's flag or by a saturated addition, and stays set.
    void accumulate(const StagedStatistics& frame) noexcept;

    friend constexpr bool operator==(const StagedStatistics&, const StagedStatistics&) = default;
};

struct StagedReport {
    // Code 16: the renderer met a non-finite frame; code 17: the running
    // statistics saturated.
    static constexpr std::uint8_t kNonFinite = 16;
    static constexpr std::uint8_t kSaturated = 17;

    std::uint8_t kind = 0;
    std::uint8_t code = 0;
    std::array<std::optional<std::uint64_t>, 2> values{};

    friend constexpr bool operator==(const StagedReport&, const StagedReport&) = default;
};

struct StagedFrameReport {
    std::optional<StagedReport> report;  // none: the frame reported nothing
    StagedStatistics statistics;
};

}  // namespace orrin::synth
