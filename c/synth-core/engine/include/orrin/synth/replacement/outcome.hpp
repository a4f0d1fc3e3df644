// What one engine block render returns, what it refuses, and the narrow
// interface through which the schedule consumers drive it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "orrin/base/error.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/engine/render_report.hpp"
#include "orrin/synth/instrument/contract/staged.hpp"
#include "orrin/synth/observation/probe.hpp"

namespace orrin::synth {

// Where and when the staged probe stopped a block.
struct StagedObservation {
    enum class Where : std::uint64_t { Track = 0, OldTail = 1 };
    Where where = Where::Track;
    std::uint64_t slot = 0;  // the old-tail slot, for an old tail
    StagedReport record;
    std::uint64_t frame = 0;  // within the block
    std::uint64_t track = 0;
    // The track's generation, or the one an old tail kept from its track.
    std::uint64_t generation = 0;
    friend constexpr bool operator==(const StagedObservation&, const StagedObservation&) = default;
};

// What the staged probe read with a replay's request: the place of the
// instrument that answered (as in StagedObservation) and its answer.
struct ProbedSignals {
    StagedObservation::Where where = StagedObservation::Where::Track;
    std::uint64_t slot = 0;
    std::uint64_t frame = 0;  // within the block: the staged frame just rendered
    std::uint64_t track = 0;
    std::uint64_t generation = 0;
    ProbeObservation values;
    friend constexpr bool operator==(const ProbedSignals&, const ProbedSignals&) = default;
};

// What a replay carries through its blocks by value: the running statistics
// of the staged probe and, with a request, what the staged instruments
// answered it. After every staged frame that reported nothing the staged
// instruments are asked in probe order and the first answer replaces
// `observed`, so after a block it holds the last frame anyone answered.
struct ObservationProbe {
    StagedStatistics totals;
    std::optional<ProbeRequest> request;
    std::optional<ProbedSignals> observed;
    friend constexpr bool operator==(const ObservationProbe&, const ObservationProbe&) = default;
};

struct RenderOutcome {
    // Every command committed and every frame rendered.
    bool complete = true;
    std::uint64_t completed_host_frames = 0;
    // Always a prefix of the commands handed in.
    std::uint64_t committed_commands = 0;
    // Passed on untouched by the renderers.
    BlockRenderReport report;
    // Absent when the block completed.
    std::optional<StagedObservation> observation;
    // The replay's probe after the block; empty for the other renders.
    ObservationProbe probe;
    friend constexpr bool operator==(const RenderOutcome&, const RenderOutcome&) = default;
};

// A block's command list that is unsorted or reaches past the block.
class CommandListError {
public:
    enum class Kind : std::uint8_t { BeyondBlock = 0, Unordered = 1 };

    constexpr CommandListError(Kind kind, std::uint64_t index, std::uint64_t first, std::uint64_t second) noexcept
        : kind_(kind), index_(index), first_(first), second_(second) {}
    static constexpr CommandListError beyond_block(std::uint64_t index, std::uint64_t offset,
                                                   std::uint64_t frames) noexcept {
        return {Kind::BeyondBlock, index, offset, frames};
    }
    static constexpr CommandListError unordered(std::uint64_t index, std::uint64_t previous,
                                                std::uint64_t offset) noexcept {
        return {Kind::Unordered, index, previous, offset};
    }

    // The first offending command of a list for a block of `frames`, if any.
    static std::optional<CommandListError> check(std::span<const TimedCommand> commands, std::uint64_t frames) noexcept;

    constexpr Kind kind() const noexcept { return kind_; }
    // The offending command's place in the list.
    constexpr std::uint64_t index() const noexcept { return index_; }
    // BeyondBlock: the command's offset and the block's frames.
    // Unordered: the previous offset and the command's offset.
    constexpr std::uint64_t first() const noexcept { return first_; }
    constexpr std::uint64_t second() const noexcept { return second_; }
    std::string message() const;

    friend constexpr bool operator==(const CommandListError&, const CommandListError&) = default;

private:
    Kind kind_;
    std::uint64_t index_;
    std::uint64_t first_;
    std::uint64_t second_;
};

class BlockRecorder;

// The engine's block render as the schedule consumers call it: commands carry
// offsets inside the block, applied in list order; a refused list leaves the
// engine untouched.
class BlockRender {
public:
    virtual ~BlockRender() = default;
    virtual float sample_rate() const noexcept = 0;
    virtual Result<RenderOutcome, CommandListError> render(std::span<float> left, std::span<float> right,
                                                           std::span<const TimedCommand> commands,
                                                           BlockRecorder* recorder) noexcept = 0;
};

}  // namespace orrin::synth
