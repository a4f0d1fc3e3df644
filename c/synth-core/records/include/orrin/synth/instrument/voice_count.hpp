// Instrument kinds in memory and the voice count the factory gives each one.
// The kind order is the alternative order of InstrumentSettings.
#pragma once

#include <cstdint>

namespace orrin::synth {

enum class InstrumentKind : std::uint8_t {
    Modular = 0,
    Subtractive = 1,
    Additive = 2,
    Fm = 3,
    Pluck = 4,
    Guitar = 5,
    Sampler = 6,
    Piano = 7,
    GuitarString = 8,
};

inline constexpr std::uint64_t kMaxInstrumentVoices = 64;

// A stored count of 0 selects the kind's default (16; 8 for additive, 32 for
// piano); counts above 64 give 64. A modular instrument gets its count only
// when its patch plays polyphonically, else 1; a guitar string always has 1.
std::uint64_t instrument_voice_count(InstrumentKind kind, std::uint64_t stored, bool polyphonic_patch) noexcept;

}  // namespace orrin::synth
