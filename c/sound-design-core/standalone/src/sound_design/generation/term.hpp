// Pieces the description languages share: where a value ends, how its number
// reads and how a text is quoted in a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::sound_design::generation {

// Length of the value at the start of `rest`: up to the first White_Space
// character or one of "," "，" "。" ";" "；" ("." and "-" belong to it).
std::size_t value_length(std::string_view rest) noexcept;

// A decimal number with optional sign, fraction and exponent, or inf,
// infinity or nan in any case, correctly rounded; none for anything else.
std::optional<float> read_binary32(std::string_view text);
std::optional<double> read_binary64(std::string_view text);

// `text` between double quotes, with backslash, quote, tab, carriage return
// and line feed escaped by a backslash. Every other character that does not
// print is written as a hexadecimal code point escape (\xHH below U+0100,
// \uHHHH, \UHHHHHHHH): the general categories Cc, Cf, Cs, Co, Cn, Zl, Zp
// and Zs but the space, as the formatting library's debug form classifies
// them (its own Unicode tables, which may lag the case tables' 15.0).
std::string debug_text(std::string_view text);

// Valid UTF-8 without a character in U+0000..U+001F or U+007F..U+009F; tab,
// line feed and carriage return pass when `allow_line_controls`.
bool free_of_controls(std::string_view text, bool allow_line_controls) noexcept;

// The largest value a catalogued control admits; Hz controls are capped at the
// sample rate when one is given (the cap alone when the maximum is NaN).
float upper_bound(const synth::ParameterDescriptor& descriptor, bool has_sample_rate,
                  std::uint32_t sample_rate) noexcept;

}  // namespace orrin::sound_design::generation
