// The "Software Update" dialog for one frame: it draws a copy of the phase,
// holds no lock and changes no state; the driver carries out what it returns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/update/ui/phase.hpp"
#include "orrin/update/ui/texts.hpp"

namespace orrin::update {

// Bytes as megabytes (10^6) with one decimal and " MB".
std::string megabytes_text(std::uint64_t bytes);
// "received / expected MB".
std::string progress_text(std::uint64_t received, std::uint64_t expected);
// received / expected, at most 1; 0 when nothing is expected.
float download_fraction(std::uint64_t received, std::uint64_t expected) noexcept;

DialogOutcome show_update_dialog(ulvar::gui::Context& ctx, ulvar::gui::Id id, std::string_view version, bool automatic,
                                 const UpdatePhase& phase, const UpdateTexts& texts);

}  // namespace orrin::update
