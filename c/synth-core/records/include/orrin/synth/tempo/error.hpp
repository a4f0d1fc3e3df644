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

    static constexpr MusicalTimeError tempo_out_of_range() noexcept {
        return MusicalTimeError(Kind::TempoOutOfRange);
    }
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

class MusicalClockError {
public:
    enum class Kind : std::uint8_t {
        Quantum,   // "tempo sampling quantum must be one or more host frames"
        Size,      // "musical clock authoring exceeds its bounded limit"
        Version,   // "unsupported musical clock document or project version"
        Invalid,   // "invalid or noncanonical musical clock document/project"
        TempoMap,            // the tempo map's own message
        TempoOutOfRange,     // "tempo must be finite and in (0, 1000000] BPM"
        PositionOutOfRange,  // "quarter-note position outside the supported finite range"
    };

    static constexpr MusicalClockError quantum() noexcept { return MusicalClockError(Kind::Quantum); }
    static constexpr MusicalClockError size() noexcept { return MusicalClockError(Kind::Size); }
    static constexpr MusicalClockError version() noexcept { return MusicalClockError(Kind::Version); }
    static constexpr MusicalClockError invalid() noexcept { return MusicalClockError(Kind::Invalid); }
    static constexpr MusicalClockError tempo_map(rhythm::RhythmError error) noexcept {
        MusicalClockError e(Kind::TempoMap);
        e.tempo_map_ = error;
        return e;
    }
    static constexpr MusicalClockError tempo_out_of_range() noexcept {
        return MusicalClockError(Kind::TempoOutOfRange);
    }
    static constexpr MusicalClockError position_out_of_range() noexcept {
        return MusicalClockError(Kind::PositionOutOfRange);
    }

    Kind kind() const noexcept { return kind_; }
    // Meaningful for Kind::TempoMap only.
    rhythm::RhythmError tempo_map_error() const noexcept { return tempo_map_; }
    std::string message() const;

    friend bool operator==(const MusicalClockError&, const MusicalClockError&) = default;

private:
    constexpr explicit MusicalClockError(Kind kind) noexcept : kind_(kind) {}

    Kind kind_;
    rhythm::RhythmError tempo_map_ = rhythm::RhythmError::InvalidTempoPoints;
};

}  // namespace orrin::synth
