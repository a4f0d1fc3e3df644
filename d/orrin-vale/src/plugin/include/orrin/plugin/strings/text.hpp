// Texts across the VST3 boundary: the plug-in keeps UTF-8, the host gets
// fixed UTF-16 arrays, byte arrays and NUL-terminated UTF-16 strings.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orrin/plugin/interface/vst3.hpp"

namespace orrin::plugin {

// Fills all of `out` with zeros, then the text in UTF-16, cut before the first
// character that would reach out.size() units: a surrogate pair is never split
// and at least one zero unit stays. Text past an ill-formed byte is not
// written.
void write_tchar(std::string_view text, std::span<vst::TChar> out) noexcept;
inline void write_string128(std::string_view text, vst::String128& out) noexcept {
    write_tchar(text, std::span<vst::TChar>(out, vst::kString128Units));
}

// Fills all of `out` with zeros, then the first min(size - 1, length) bytes of
// the text (the cut may fall inside a character).
void write_char8(std::string_view text, std::span<vst::char8> out) noexcept;

// A host's NUL-terminated string as UTF-8: none for a null pointer, for no
// terminator within 128 units, or for an unpaired surrogate.
std::optional<std::string> read_tchar(const vst::TChar* text);

}  // namespace orrin::plugin
