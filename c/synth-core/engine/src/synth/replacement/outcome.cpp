#include "orrin/synth/replacement/outcome.hpp"

#include <fmt/format.h>

namespace orrin::synth {

std::optional<CommandListError> CommandListError::check(std::span<const TimedCommand> commands,
                                                        std::uint64_t frames) noexcept {
    std::uint64_t previous = 0;
    for (std::uint64_t i = 0; i < commands.size(); ++i) {
        const std::uint64_t f = commands[i].frame;
        if (f > frames) return CommandListError{Kind::BeyondBlock, i, f, frames};
        if (f < previous) return CommandListError{Kind::Unordered, i, previous, f};
        previous = f;
    }
    return std::nullopt;
}

std::string CommandListError::debug() const {
    if (kind == Kind::BeyondBlock) {
        return fmt::format("OffsetOutOfRange {{ index: {}, offset: {}, frames: {} }}", index, first, second);
    }
    return fmt::format("DescendingOffsets {{ index: {}, previous: {}, offset: {} }}", index, first, second);
}

}  // namespace orrin::synth
