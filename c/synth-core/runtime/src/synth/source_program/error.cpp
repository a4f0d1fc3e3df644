/*
 * Describes why a source program was refused, as a readable sentence or as a bare variant name.
 * The kind selects the text, and only a generation mismatch carries extra numbers. Both switches
 * must be extended together when a kind is added, or one of the two forms comes out empty.
 */
#include "orrin/synth/source_program/error.hpp"

#include <fmt/format.h>

namespace orrin::synth {

// Takes the generation the publication expected first and the slot's current one second. Swapping
// the arguments would still compile, as both have the same type, but would reverse the meaning of
// the reported text.
SourceProgramError SourceProgramError::generation_differs(std::uint64_t expected, std::uint64_t actual) noexcept {
    SourceProgramError e(Kind::GenerationDiffers);
    e.expected_ = expected;
    e.actual_ = actual;
    return e;
}

std::string SourceProgramError::message() const {
    switch (kind_) {
        case Kind::InvalidCallbackLimits: return "invalid source-program callback limits";
        case Kind::RateMismatch: return "source program does not match the supplying engine rate";
        case Kind::TracksNotDistinct: return "source program needs distinct, generation-bound physical tracks";
        case Kind::CommandOutsideOwnedTracks: return "source program contains a command outside its owned note tracks";
        case Kind::LegacyNoteSequences: return "source-program tracks must have empty legacy note sequences";
        case Kind::InvalidTimeline: return "source program timeline or cursor preparation is invalid";
        case Kind::RecordingPreparationRefused: return "source program structural recording preparation was refused";
        case Kind::ForeignEngine: return "source program belongs to another engine";
        case Kind::GenerationDiffers:
            // Expecting 4 while the slot is at 6 reads "source program generation differs:
            // expected 4, actual 6".
            return fmt::format("source program generation differs: expected {}, actual {}", expected_, actual_);
        case Kind::GenerationExhausted: return "source program generation is exhausted";
        case Kind::EventBlockOverBudget: return "source program event block exceeds the shared callback budget";
        case Kind::ReservedTrackTouched: return "legacy input attempted to mutate a track reserved by source programs";
        case Kind::CursorRejectedPrefix: return "source program cursor rejected its applied prefix";
        case Kind::NotEnabled: return "source programs were not enabled for this supplying output";
        case Kind::OutputStopped: return "the source program output has stopped";
        case Kind::Superseded: return "a later source publication superseded this request";
    }
    // Left for a kind value outside the enumerators. With no default case in the switch, compilers
    // that check enum coverage can warn about a kind that was forgotten.
    return {};
}

// Returns names that match the enumerators, so this text can be searched for in the code, unlike
// the sentences from message.
std::string SourceProgramError::debug() const {
    switch (kind_) {
        case Kind::InvalidCallbackLimits: return "InvalidCallbackLimits";
        case Kind::RateMismatch: return "RateMismatch";
        case Kind::TracksNotDistinct: return "TracksNotDistinct";
        case Kind::CommandOutsideOwnedTracks: return "CommandOutsideOwnedTracks";
        case Kind::LegacyNoteSequences: return "LegacyNoteSequences";
        case Kind::InvalidTimeline: return "InvalidTimeline";
        case Kind::RecordingPreparationRefused: return "RecordingPreparationRefused";
        case Kind::ForeignEngine: return "ForeignEngine";
        case Kind::GenerationDiffers:
            // The doubled braces are format escapes and print singly, as in GenerationDiffers {
            // expected: 4, actual: 6 }.
            return fmt::format("GenerationDiffers {{ expected: {}, actual: {} }}", expected_, actual_);
        case Kind::GenerationExhausted: return "GenerationExhausted";
        case Kind::EventBlockOverBudget: return "EventBlockOverBudget";
        case Kind::ReservedTrackTouched: return "ReservedTrackTouched";
        case Kind::CursorRejectedPrefix: return "CursorRejectedPrefix";
        case Kind::NotEnabled: return "NotEnabled";
        case Kind::OutputStopped: return "OutputStopped";
        case Kind::Superseded: return "Superseded";
    }
    return {};
}

}  // namespace orrin::synth
