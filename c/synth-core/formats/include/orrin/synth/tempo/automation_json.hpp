// The tempo automation document as JSON text, written compact.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "orrin/synth/tempo/automation.hpp"

namespace orrin::synth {

// Validates, then writes the compact JSON text.
Result<std::vector<std::uint8_t>, MusicalClockError> encode_tempo_automation(const TempoAutomation& automation);
// Exactly one document (only JSON white space after it), then validated.
// Every reading failure is the invalid-document error.
Result<TempoAutomation, MusicalClockError> decode_tempo_automation(std::span<const std::uint8_t> bytes);

}  // namespace orrin::synth
