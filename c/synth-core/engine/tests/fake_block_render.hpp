// A stand-in for the engine's block render: it checks the command list as the
// real render does, commits a chosen prefix and logs what it applied, with
// the block's first host frame added back to each offset.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "orrin/synth/replacement/outcome.hpp"

namespace orrin::synth::testing {

struct LoggedCommand {
    TimedCommand command;  // frame: the offset inside its block
    std::uint64_t block = 0;
};

class FakeBlockRender final : public BlockRender {
public:
    FakeBlockRender() { applied.reserve(1 << 16); }

    float rate = 48000.0f;
    // The prefix to commit given the block's commands; all of them when unset.
    std::function<std::uint64_t(std::span<const TimedCommand>)> commit;
    std::vector<LoggedCommand> applied;
    std::uint64_t blocks = 0;

    float sample_rate() const noexcept override { return rate; }

    Result<RenderOutcome, CommandListError> render(std::span<float> left, std::span<float> right,
                                                   std::span<const TimedCommand> commands,
                                                   BlockRecorder*) noexcept override {
        const std::uint64_t frames = std::min(left.size(), right.size());
        if (auto refused = CommandListError::check(commands, frames)) return std::unexpected(*refused);
        const std::uint64_t c = commit ? commit(commands) : commands.size();
        for (std::uint64_t i = 0; i < c && i < commands.size(); ++i) applied.push_back({commands[i], blocks});
        ++blocks;
        RenderOutcome outcome;
        outcome.committed_commands = c;
        outcome.complete = c == commands.size();
        // An early stop renders up to the first uncommitted command.
        outcome.completed_host_frames = outcome.complete ? frames : commands[c].frame;
        for (std::uint64_t i = 0; i < outcome.completed_host_frames; ++i) left[i] = right[i] = 1.0f;
        return outcome;
    }
};

}  // namespace orrin::synth::testing
