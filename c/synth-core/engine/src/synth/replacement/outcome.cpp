/*
 * Checks that command frames ascend and stay within the block, and words the first failure as
 * text.
 */
#include "orrin/synth/replacement/outcome.hpp"

#include <fmt/format.h>

namespace orrin::synth {

std::optional<CommandListError> CommandListError::check(std::span<const TimedCommand> commands,
                                                        std::uint64_t frames) noexcept {
    std::uint64_t previous = 0;
    for (std::uint64_t i = 0; i < commands.size(); ++i) {
        const std::uint64_t f = commands[i].frame;
        // The block length itself is allowed, and so are repeats: for 64 frames the list 0, 64, 64
        // passes, while 65 is refused.
        if (f > frames) return CommandListError::beyond_block(i, f, frames);
        if (f < previous) return CommandListError::unordered(i, previous, f);
        previous = f;
    }
    return std::nullopt;
}

std::string CommandListError::message() const {
    if (kind_ == Kind::BeyondBlock) {
        return fmt::format("OffsetOutOfRange {{ index: {}, offset: {}, frames: {} }}", index_, first_, second_);
    }
    return fmt::format("DescendingOffsets {{ index: {}, previous: {}, offset: {} }}", index_, first_, second_);
}

}  // namespace orrin::synth
