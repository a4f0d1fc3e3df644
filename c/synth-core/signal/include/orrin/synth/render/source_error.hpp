// Failures of an instrument's sound source while it renders a voice, and the
// refusals they carry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// Variant 0 (the phase integrator's own failure) joins with the phase
// integrator.
class InstrumentSourceError {
public:
    enum class Kind : std::uint8_t {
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

    Kind kind() const noexcept { return kind_; }
    WavetablePreparationFault fault() const noexcept { return fault_; }
    SourceCallbackError callback_error() const noexcept { return callback_; }

    std::string message() const;
    std::string debug() const;

    friend bool operator==(const InstrumentSourceError&, const InstrumentSourceError&) = default;

private:
    explicit InstrumentSourceError(Kind kind) noexcept : kind_(kind) {}

    Kind kind_;
    WavetablePreparationFault fault_ = WavetablePreparationFault::InvalidRate;
    SourceCallbackError callback_ = SourceCallbackError::EventCapacity;
};

}  // namespace orrin::synth
