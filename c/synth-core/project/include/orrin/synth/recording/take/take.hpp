// A take: the timed engine commands applied while one output played, in
// application order, with the frame range, rate and gap flags they belong to.
// Only validated takes exist.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/recording/error.hpp"

namespace orrin::synth {

inline constexpr std::uint64_t kMaxTakeCommands = 1'000'000;
inline constexpr std::uint32_t kMaxTakeGapFlags = 127;
// The only gap flag a project accepts: replacements recorded beside the take.
inline constexpr std::uint32_t kReplacementGapFlag = 4;

struct RecordedCommand {
    EngineCommand command;
    std::uint64_t frame = 0;
    std::uint64_t sequence = 0;
    friend bool operator==(const RecordedCommand&, const RecordedCommand&) = default;
};

struct TakeMetadata {
    std::uint64_t start_frame = 0;
    std::uint64_t end_frame = 0;
    std::uint64_t next_sequence = 0;
    std::uint64_t command_count = 0;
    std::uint32_t sample_rate = 48000;
    std::uint32_t gap_flags = 0;
    bool closed = false;
    friend bool operator==(const TakeMetadata&, const TakeMetadata&) = default;
};

// Identity and count of the replacement recording made beside a take.
struct ReplacementStamp {
    std::uint64_t recording = 0;
    std::uint64_t count = 0;
    friend bool operator==(const ReplacementStamp&, const ReplacementStamp&) = default;
};

class Take {
public:
    // A take without a replacement stamp when metadata and commands agree:
    // too many commands is TooLarge, a bad rate InvalidSampleRate, anything
    // else out of order InvalidTake.
    static Result<Take, RecordingError> validate(const TakeMetadata& metadata, std::vector<RecordedCommand> commands);

    const TakeMetadata& metadata() const noexcept { return metadata_; }
    std::span<const RecordedCommand> commands() const noexcept { return commands_; }
    const std::optional<ReplacementStamp>& replacement_stamp() const noexcept { return stamp_; }
    // The replacement recording made beside the take.
    void set_replacement_stamp(const ReplacementStamp& stamp) noexcept { stamp_ = stamp; }

    friend bool operator==(const Take&, const Take&) = default;

private:
    Take(const TakeMetadata& metadata, std::vector<RecordedCommand> commands) noexcept
        : metadata_(metadata), commands_(std::move(commands)) {}
    std::optional<ReplacementStamp> stamp_;
    TakeMetadata metadata_;
    std::vector<RecordedCommand> commands_;
};

// Where a replacement entry sits in a take.
struct ReplacementPosition {
    std::uint64_t frame = 0;
    std::uint64_t command_index = 0;
};

// At most 1,000,000 entries (else TooLarge), each at or after the one before
// in both frame and command index (else InvalidTake).
Status<RecordingError> check_replacement_positions(std::span<const ReplacementPosition> entries) noexcept;

}  // namespace orrin::synth
