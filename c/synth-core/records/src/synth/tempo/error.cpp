/*
 * Turns musical time and clock errors into text. A clock error's kind decides where its message
 * comes from: a fixed sentence, the nested tempo map or value error, or a string stored by
 * wrapped().
 */
#include "orrin/synth/tempo/error.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/patch/plain_number.hpp"

namespace orrin::synth {

std::string MusicalTimeError::debug() const { return "MusicalTimeError(" + debug_quoted(text()) + ")"; }

MusicalClockError MusicalClockError::wrapped(Kind kind, std::string message) {
    // The range test relies on enumerator order: kinds that carry a stored string must stay
    // between Automation and EffectGraph, and message() must return wrapped_ for them.
    check(kind >= Kind::Automation && kind <= Kind::EffectGraph, "musical clock error kind carries no message");
    MusicalClockError e(kind);
    e.wrapped_ = std::move(message);
    return e;
}

std::string MusicalClockError::message() const {
    switch (kind_) {
        case Kind::Quantum: return "tempo sampling quantum must be one or more host frames";
        case Kind::Size: return "musical clock authoring exceeds its bounded limit";
        case Kind::Version: return "unsupported musical clock document or project version";
        case Kind::Invalid: return "invalid or noncanonical musical clock document/project";
        case Kind::EchoSync: return "echo sync link is duplicated or does not address an echo node";
        case Kind::MusicalDelay: return "musical delay does not fit the prepared echo's physical range";
        case Kind::MidiClockRate: return "MIDI clock sample rate differs from the saved scene";
        case Kind::TempoMap: return rhythm::message(tempo_map_);
        case Kind::Value: return value_.message();
        case Kind::Automation:
        case Kind::MidiClock:
        case Kind::Schedule:
        case Kind::Project:
        case Kind::EffectGraph: return wrapped_;
    }
    // Reached only when kind_ matches no case above; the switch has no default, so a new kind
    // needs its own case to get its own text.
    return "invalid or noncanonical musical clock document/project";
}

}  // namespace orrin::synth
