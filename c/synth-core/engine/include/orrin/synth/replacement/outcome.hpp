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

namespace orrin::synth {

struct RenderOutcome {
    // Every command committed and every frame rendered.
    bool complete = true;
    std::uint64_t completed_host_frames = 0;
    // Always a prefix of the commands handed in.
    std::uint64_t committed_commands = 0;
    // Passed on untouched by the renderers.
    BlockRenderReport report;
    friend constexpr bool operator==(const RenderOutcome&, const RenderOutcome&) = default;
};

// A block's command list that is unsorted or reaches past the block.
struct CommandListError {
    enum class Kind : std::uint8_t { BeyondBlock = 0, Unordered = 1 };
    Kind kind = Kind::BeyondBlock;
    std::uint64_t index = 0;
    // BeyondBlock: the command's offset and the block's frames.
    // Unordered: the previous offset and the command's offset.
    std::uint64_t first = 0;
    std::uint64_t second = 0;

    // The first offending command of a list for a block of `frames`, if any.
    static std::optional<CommandListError> check(std::span<const TimedCommand> commands, std::uint64_t frames) noexcept;

    std::string debug() const;
    friend constexpr bool operator==(const CommandListError&, const CommandListError&) = default;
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
