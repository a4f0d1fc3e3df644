/*
 * Turns the errors of instrument sources into text, sentences for message and enumerator names for
 * debug. InstrumentSourceError is a tagged value: a factory sets the kind together with the
 * payload that belongs to it, and the two text methods switch on the kind before they read a
 * payload. Kinds without a payload give fixed text.
 */
#include "orrin/synth/render/source_error.hpp"

#include <fmt/format.h>

namespace orrin::synth {

// The views refer to string literals, so they stay valid for the whole program and nothing is
// allocated. A value outside the enum gives an empty view.
std::string_view debug(WavetablePreparationFault fault) noexcept {
    switch (fault) {
        case WavetablePreparationFault::InvalidRate: return "InvalidRate";
        case WavetablePreparationFault::UnsupportedArithmetic: return "UnsupportedArithmetic";
        case WavetablePreparationFault::HarmonicPreparation: return "HarmonicPreparation";
        case WavetablePreparationFault::TaylorPreparation: return "TaylorPreparation";
        case WavetablePreparationFault::ReaderPreparation: return "ReaderPreparation";
        case WavetablePreparationFault::NonfiniteBounds: return "NonfiniteBounds";
    }
    return {};
}

std::string message(SourceCallbackError error) {
    switch (error) {
        case SourceCallbackError::EventCapacity: return "source program event block exceeds the shared callback budget";
        case SourceCallbackError::ExternalCommand:
            return "legacy input attempted to mutate a track reserved by source programs";
        case SourceCallbackError::CursorCommit: return "source program cursor rejected its applied prefix";
    }
    return {};
}

std::string_view debug(SourceCallbackError error) noexcept {
    switch (error) {
        case SourceCallbackError::EventCapacity: return "EventCapacity";
        case SourceCallbackError::ExternalCommand: return "ExternalCommand";
        case SourceCallbackError::CursorCommit: return "CursorCommit";
    }
    return {};
}

// Sets only the field that belongs to this kind; the other payloads keep their initial values and
// are not read for it.
InstrumentSourceError InstrumentSourceError::wavetable_preparation(WavetablePreparationFault fault) noexcept {
    InstrumentSourceError e(Kind::WavetablePreparation);
    e.fault_ = fault;
    return e;
}

InstrumentSourceError InstrumentSourceError::source_program(SourceCallbackError error) noexcept {
    InstrumentSourceError e(Kind::SourceProgram);
    e.callback_ = error;
    return e;
}

InstrumentSourceError InstrumentSourceError::phase(const MomentSourceError& error) noexcept {
    InstrumentSourceError e(Kind::Phase);
    e.phase_ = error;
    return e;
}

std::string InstrumentSourceError::message() const {
    switch (kind_) {
        case Kind::Phase: return phase_.message();
        // The synth:: prefix is needed: inside the class, plain debug finds the member function,
        // which hides the free overloads.
        case Kind::WavetablePreparation: return fmt::format("wavetable mixture preparation: {}", synth::debug(fault_));
        case Kind::NonfiniteSample: return "nonfinite instrument source sample";
        case Kind::WorkOverflow: return "instrument render work counter overflow";
        case Kind::SourceRejected: return "instrument source rejected the frame";
        case Kind::SourceProgram: return fmt::format("source program refused the block: {}", synth::message(callback_));
    }
    return {};
}

// For a full event block this gives SourceProgram(EventCapacity), where message gives a sentence.
// A phase error has its message text placed in the brackets instead of an enumerator name.
std::string InstrumentSourceError::debug() const {
    switch (kind_) {
        case Kind::Phase: return fmt::format("Phase({})", phase_.message());
        case Kind::WavetablePreparation: return fmt::format("WavetablePreparation({})", synth::debug(fault_));
        case Kind::NonfiniteSample: return "NonfiniteSample";
        case Kind::WorkOverflow: return "WorkOverflow";
        case Kind::SourceRejected: return "SourceRejected";
        case Kind::SourceProgram: return fmt::format("SourceProgram({})", synth::debug(callback_));
    }
    return {};
}

}  // namespace orrin::synth
