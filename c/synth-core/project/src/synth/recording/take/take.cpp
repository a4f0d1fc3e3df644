/*
 * Checks that a command list and its metadata describe one consistent, closed take, and builds a
 * Take only when they do. Take::validate bounds the count and sample rate, then commands_agree
 * walks the list in one pass; replacement positions have their own order check.
 */
#include "orrin/synth/recording/take/take.hpp"

#include <utility>

namespace orrin::synth {
namespace {

bool commands_agree(const TakeMetadata& m, std::span<const RecordedCommand> commands) noexcept {
    const std::uint64_t n = commands.size();
    if (!m.closed || m.start_frame > m.end_frame || m.gap_flags > kMaxTakeGapFlags) return false;
    if (m.command_count != n || n > m.next_sequence) return false;
    const bool gapless = m.gap_flags == 0;
    // With no gap flags the sequences must be exactly 0 to n-1, so three commands need
    // next_sequence 3. With a flag set, sequences 0, 2, 5 pass once next_sequence is 6 or more.
    if (gapless && m.next_sequence != n) return false;
    for (std::uint64_t i = 0; i < n; ++i) {
        const RecordedCommand& c = commands[i];
        if (c.frame < m.start_frame || c.frame > m.end_frame || c.sequence >= m.next_sequence) return false;
        if (i > 0 && (c.frame < commands[i - 1].frame || c.sequence <= commands[i - 1].sequence)) return false;
        if (gapless && c.sequence != i) return false;
    }
    return true;
}

}  // namespace

Result<Take, RecordingError> Take::validate(const TakeMetadata& metadata, std::vector<RecordedCommand> commands) {
    if (commands.size() > kMaxTakeCommands) return fail(RecordingError::TooLarge);
    if (metadata.sample_rate < 8000 || metadata.sample_rate > 384000) return fail(RecordingError::InvalidSampleRate);
    if (!commands_agree(metadata, commands)) return fail(RecordingError::InvalidTake);
    return Take(metadata, std::move(commands));
}

Status<RecordingError> check_replacement_positions(std::span<const ReplacementPosition> entries) noexcept {
    if (entries.size() > kMaxTakeCommands) return fail(RecordingError::TooLarge);
    // Frames and command indices may repeat but not fall; an empty or single-entry list passes.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (entries[i].frame < entries[i - 1].frame || entries[i].command_index < entries[i - 1].command_index) {
            return fail(RecordingError::InvalidTake);
        }
    }
    return {};
}

}  // namespace orrin::synth
