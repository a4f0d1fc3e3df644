// Refusals of a source program's publication or preparation.
#pragma once

#include <cstdint>
#include <string>

namespace orrin::synth {

// Carries a refusal as a small value: a kind plus two generation numbers that stay 0 unless a
// factory sets them. Callers build one through the static factories, then branch on the kind or
// ask for text.
class SourceProgramError {
public:
    enum class Kind : std::uint8_t {
        InvalidCallbackLimits = 0,
        RateMismatch = 1,
        TracksNotDistinct = 2,
        CommandOutsideOwnedTracks = 3,
        LegacyNoteSequences = 4,
        InvalidTimeline = 5,
        RecordingPreparationRefused = 6,
        ForeignEngine = 7,
        GenerationDiffers = 8,
        GenerationExhausted = 9,
        EventBlockOverBudget = 10,
        ReservedTrackTouched = 11,
        CursorRejectedPrefix = 12,
        NotEnabled = 13,
        OutputStopped = 14,
        Superseded = 15,
    };

    // Leaves both generations at 0, even when given GenerationDiffers; use `generation_differs`
    // when the numbers matter.
    static SourceProgramError of(Kind kind) noexcept { return SourceProgramError(kind); }
    static SourceProgramError generation_differs(std::uint64_t expected, std::uint64_t actual) noexcept;

    Kind kind() const noexcept { return kind_; }
    // The generations of GenerationDiffers.
    std::uint64_t expected() const noexcept { return expected_; }
    std::uint64_t actual() const noexcept { return actual_; }

    std::string message() const;
    std::string debug() const;

    // Compares the generations as well as the kind, so GenerationDiffers with 3 and 4 is unequal
    // to one with 3 and 5.
    friend bool operator==(const SourceProgramError&, const SourceProgramError&) = default;

private:
    // Private and explicit, so a bare Kind never converts silently into an error.
    explicit SourceProgramError(Kind kind) noexcept : kind_(kind) {}

    Kind kind_;
    std::uint64_t expected_ = 0;
    std::uint64_t actual_ = 0;
};

}  // namespace orrin::synth
