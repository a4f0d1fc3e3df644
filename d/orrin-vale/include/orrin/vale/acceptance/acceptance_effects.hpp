// The output effects acceptance: a chain of four effects built and typed
// through the editor headless, kept exactly through a preset, Undo and Redo
// and the preset library, rendered from the design, the preset, the portable
// project and live playback; and its replay in a fresh process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "orrin/vale/acceptance/acceptance_protocol.hpp"

namespace orrin::vale::app {

AcceptanceStatus effects_acceptance_create(const std::filesystem::path& dir, std::uint32_t rate,
                                           std::string_view quality);
AcceptanceStatus effects_acceptance_replay(const std::filesystem::path& dir);

}  // namespace orrin::vale::app
