// Failures of an instrument's sound source while it renders a voice, and the
// refusals they carry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orrin/synth/phase_reconstruction/source/moments/errors.hpp"

namespace orrin::synth {

// Why a wavetable mixture cannot be prepared for rendering. No text of its
// own: the source error names it.
enum class WavetablePreparationFault : std::uint8_t {
    InvalidRate = 0,
    UnsupportedArithmetic = 1,
    HarmonicPreparation = 2,
    TaylorPreparation = 3,
    ReaderPreparation = 4,
    NonfiniteBounds = 5,
};

std::string_view debug(WavetablePreparationFault fault) noexcept;

// A source program's refusal of one block of its callback.
enum class SourceCallbackError : std::uint8_t {
    EventCapacity = 0,
    ExternalCommand = 1,
    CursorCommit = 2,
};

std::string message(SourceCallbackError error);
std::string_view debug(SourceCallbackError error) noexcept;

class InstrumentSourceError {
public:
    enum class Kind : std::uint8_t {
        Phase = 0,  // a moment source's failure, shown by its own text
        WavetablePreparation = 1,
        NonfiniteSample = 2,
        WorkOverflow = 3,
        SourceRejected = 4,
        SourceProgram = 5,
    };

    // NonfiniteSample, WorkOverflow or SourceRejected.
    static InstrumentSourceError of(Kind kind) noexcept { return InstrumentSourceError(kind); }
    static InstrumentSourceError wavetable_preparation(WavetablePreparationFault fault) noexcept;
    static InstrumentSourceError source_program(SourceCallbackError error) noexcept;
    static InstrumentSourceError phase(const MomentSourceError& error) noexcept;

    Kind kind() const noexcept { return kind_; }
    WavetablePreparationFault fault() const noexcept { return fault_; }
    SourceCallbackError callback_error() const noexcept { return callback_; }
    const MomentSourceError& phase_error() const noexcept { return phase_; }

    std::string message() const;
    std::string debug() const;

    friend bool operator==(const InstrumentSourceError&, const InstrumentSourceError&) = default;

private:
    explicit InstrumentSourceError(Kind kind) noexcept : kind_(kind) {}

    Kind kind_;
    WavetablePreparationFault fault_ = WavetablePreparationFault::InvalidRate;
    SourceCallbackError callback_ = SourceCallbackError::EventCapacity;
    MomentSourceError phase_;
};

}  // namespace orrin::synth
