// The MIDI-timed acceptance pair of the command line: create an artifact folder
// from the timed-input oracle, and replay one in a fresh process.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/service/playback/engine/error.hpp"

namespace orrin::service {

// "X1", "X2" and "X4" (exactly) as the quality codes 0, 1 and 2.
std::optional<std::uint8_t> timed_acceptance_quality(std::string_view text) noexcept;

Result<void, BoxedError> midi_timed_acceptance_create(std::string_view folder, std::uint32_t rate,
                                                      std::string_view quality);
Result<void, BoxedError> midi_timed_acceptance_replay(std::string_view folder);

}  // namespace orrin::service
