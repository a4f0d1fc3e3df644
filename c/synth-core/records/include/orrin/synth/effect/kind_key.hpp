// The key text of each effect kind, the same text that names the kind in effect
// documents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orrin::synth {

inline constexpr std::size_t kEffectKindCount = 35;
// Marks an entry without an effect; it has no key and never matches one.
inline constexpr std::uint8_t kNoEffectKind = 35;

// The key of effect kind 0..34 (a static text). Callers test for kNoEffectKind
// first; any other kind outside the table stops the process.
std::string_view effect_kind_key(std::uint8_t kind) noexcept;

}  // namespace orrin::synth
