// The text intent language: a short English or Simplified Chinese description
// of a sound ("warm evolving pad, slow attack", "明亮的拨弦，调频") read into a
// creation brief, or refused with a sentence for its author.
#pragma once

#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/sound_design/generation/interpretation/brief.hpp"
#include "orrin/sound_design/session/editing/error.hpp"

namespace orrin::sound_design {

inline constexpr std::size_t kMaxIntentDescriptionBytes = 2048;
inline constexpr std::size_t kMaxDescriptionTerms = 128;

// 1..=2048 bytes of UTF-8 without control characters but tab, line feed and
// carriage return; no trimming.
bool description_allowed(std::string_view text) noexcept;

Result<Brief, CreationError> parse_sound_intent(std::string_view description);

}  // namespace orrin::sound_design
