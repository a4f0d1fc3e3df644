/*
 * Small helpers for reading and checking the terms of a description: where a value ends, what
 * number it holds, whether text has control characters and how high a parameter may go.
 */
#include "sound_design/generation/term.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/utf8.hpp"
#include "orrin/base/white_space.hpp"
#include "orrin/synth/modular/patch/parameters.hpp"
#include "orrin/synth/modular/patch/plain_number.hpp"

namespace orrin::sound_design::generation {

namespace {

// Full-width marks take several bytes in UTF-8, hence strings and not single characters.
constexpr std::string_view kValueEnds[] = {",", "，", "。", ";", "；"};

}  // namespace

// Returns a length in bytes, so "0.5，warm" gives 3. Text that starts with an end mark gives 0, and
// text without one gives its full size.
std::size_t value_length(std::string_view rest) noexcept {
    std::size_t at = 0;
    while (at < rest.size()) {
        const std::string_view tail = rest.substr(at);
        if (white_space_at(tail) != 0) return at;
        for (const std::string_view end : kValueEnds) {
            if (tail.starts_with(end)) return at;
        }
        ++at;
    }
    return at;
}

// The false asks the parser for single precision; read_binary64 passes true. A text that does not
// parse gives an empty optional.
std::optional<float> read_binary32(std::string_view text) {
    const auto value = synth::parse_parameter_value(text, false);
    if (!value) return std::nullopt;
    return value->binary32_value();
}

std::optional<double> read_binary64(std::string_view text) {
    const auto value = synth::parse_parameter_value(text, true);
    if (!value) return std::nullopt;
    return value->binary64_value();
}

std::string debug_text(std::string_view text) { return synth::debug_quoted(text); }

bool free_of_controls(std::string_view text, bool allow_line_controls) noexcept {
    // Must come first: in valid UTF-8 the byte 0xC2 can only start a two-byte character, which the
    // test for U+0080..U+009F below relies on.
    if (!valid_utf8(text)) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const bool line = b == '\t' || b == '\n' || b == '\r';
        if (b < 0x20 && !(line && allow_line_controls)) return false;
        if (b == 0x7F) return false;
        // U+0080..U+009F
        if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return false;
    }
    return true;
}

// The sample rate limits Hertz parameters alone. A NaN maximum yields the cap, because std::min
// would otherwise return the NaN.
float upper_bound(const synth::ParameterDescriptor& descriptor, bool has_sample_rate,
                  std::uint32_t sample_rate) noexcept {
    if (!has_sample_rate || descriptor.unit != synth::ParameterUnit::Hertz) return descriptor.maximum;
    const float cap = synth::hertz_cap(static_cast<float>(sample_rate));
    return std::isnan(descriptor.maximum) ? cap : std::min(descriptor.maximum, cap);
}

}  // namespace orrin::sound_design::generation
