// Failures of musical time: of a change to the running time and of the tempo
// (musical clock) documents.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orrin/rhythm/clock/tempo.hpp"

namespace orrin::synth {

// The bounds of musical time: the largest quarter-note position magnitude
// (2^53, where whole positions stay exact) and the fastest tempo.
inline constexpr double kMaxQuarterNotePosition = 9007199254740992.0;
inline constexpr double kMaxTempoBpm = 1'000'000.0;

// Why a musical-time change or conversion was refused.
class MusicalTimeError {
public:
    enum class Kind : std::uint8_t { TempoOutOfRange, PositionOutOfRange };

    static constexpr MusicalTimeError tempo_out_of_range() noexcept { return MusicalTimeError(Kind::TempoOutOfRange); }
    static constexpr MusicalTimeError position_out_of_range() noexcept {
        return MusicalTimeError(Kind::PositionOutOfRange);
    }

    constexpr Kind kind() const noexcept { return kind_; }
    // The fixed text, usable in constant expressions.
    constexpr std::string_view text() const noexcept {
        return kind_ == Kind::TempoOutOfRange ? "tempo must be finite and in (0, 1000000] BPM"
                                              : "quarter-note position outside the supported finite range";
    }
    std::string message() const { return std::string(text()); }
    // MusicalTimeError("...")
    std::string debug() const;

    friend bool operator==(const MusicalTimeError&, const MusicalTimeError&) = default;

private:
    constexpr explicit MusicalTimeError(Kind kind) noexcept : kind_(kind) {}

    Kind kind_;
};

// Failures of tempo authoring and of the musical-clock documents, and of
// applying such a document to a running engine. The wrapped kinds (9..13)
// come from layers above this record and keep only their message text.
class MusicalClockError {
public:
    enum class Kind : std::uint8_t {
        Quantum = 0,        // "tempo sampling quantum must be one or more host frames"
        Size = 1,           // "musical clock authoring exceeds its bounded limit"
        Version = 2,        // "unsupported musical clock document or project version"
        Invalid = 3,        // "invalid or noncanonical musical clock document/project"
        EchoSync = 4,       // "echo sync link is duplicated or does not address an echo node"
        MusicalDelay = 5,   // "musical delay does not fit the prepared echo's physical range"
        MidiClockRate = 6,  // "MIDI clock sample rate differs from the saved scene"
        TempoMap = 7,       // the tempo map's own message
        Value = 8,          // a tempo or quarter-note position out of range
        Automation = 9,
        MidiClock = 10,
        Schedule = 11,
        Project = 12,
        EffectGraph = 13,
    };

    static MusicalClockError quantum() noexcept { return MusicalClockError(Kind::Quantum); }
    static MusicalClockError size() noexcept { return MusicalClockError(Kind::Size); }
    static MusicalClockError version() noexcept { return MusicalClockError(Kind::Version); }
    static MusicalClockError invalid() noexcept { return MusicalClockError(Kind::Invalid); }
    static MusicalClockError echo_sync() noexcept { return MusicalClockError(Kind::EchoSync); }
    static MusicalClockError musical_delay() noexcept { return MusicalClockError(Kind::MusicalDelay); }
    static MusicalClockError midi_clock_rate() noexcept { return MusicalClockError(Kind::MidiClockRate); }
    static MusicalClockError tempo_map(rhythm::RhythmError error) noexcept {
        MusicalClockError e(Kind::TempoMap);
        e.tempo_map_ = error;
        return e;
    }
    static MusicalClockError value(MusicalTimeError error) noexcept {
        MusicalClockError e(Kind::Value);
        e.value_ = error;
        return e;
    }
    static MusicalClockError tempo_out_of_range() noexcept { return value(MusicalTimeError::tempo_out_of_range()); }
    static MusicalClockError position_out_of_range() noexcept {
        return value(MusicalTimeError::position_out_of_range());
    }
    // One of the wrapped kinds 9..13 with the wrapped error's message.
    static MusicalClockError wrapped(Kind kind, std::string message);

    Kind kind() const noexcept { return kind_; }
    // Meaningful for Kind::TempoMap only.
    rhythm::RhythmError tempo_map_error() const noexcept { return tempo_map_; }
    // Meaningful for Kind::Value only.
    MusicalTimeError value_error() const noexcept { return value_; }
    std::string message() const;

    friend bool operator==(const MusicalClockError&, const MusicalClockError&) = default;

private:
    explicit MusicalClockError(Kind kind) noexcept : kind_(kind) {}

    Kind kind_;
    rhythm::RhythmError tempo_map_ = rhythm::RhythmError::InvalidTempoPoints;
    MusicalTimeError value_ = MusicalTimeError::tempo_out_of_range();
    std::string wrapped_;
};

}  // namespace orrin::synth
