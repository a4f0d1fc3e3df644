#include "orrin/synth/modular/patch/plain_number.hpp"

#include <fmt/format.h>

#include <cmath>

#include "orrin/base/shortest_digits.hpp"

namespace orrin::synth {
namespace {

template <class T>
std::string plain_text(T value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    const ShortestDigits digits = shortest_digits(value);
    std::string out(plain_decimal_size(digits), '\0');
    out.resize(static_cast<std::size_t>(write_plain_decimal(digits, out.data()) - out.data()));
    return out;
}

}  // namespace

std::string plain_number_text(float value) { return plain_text(value); }
std::string plain_number_text(double value) { return plain_text(value); }

std::string debug_quoted(std::string_view text) { return fmt::format("{:?}", text); }

}  // namespace orrin::synth
