// Any bytes as the numerator and denominator texts of the tuning window's
// ratio editor (split at the first newline): each reads as a u64 exactly
// when it is an optional "+" then decimal digits within u64, and the value
// read is the one those digits spell; anything else changes nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orrin/vale/views/panels/tuning/window.hpp"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

void check_text(std::string_view text) {
    const auto value = orrin::vale::views::ratio_text_value(text);
    std::string_view digits = text;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    const bool grammar =
        !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!grammar) {
        require(!value);
        return;
    }
    const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
    const std::string_view significant = digits.substr(first);
    const std::string_view largest = "18446744073709551615";
    const bool fits =
        significant.size() < largest.size() || (significant.size() == largest.size() && significant <= largest);
    require(value.has_value() == fits);
    if (value) require(std::to_string(*value) == (significant.empty() ? std::string_view("0") : significant));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t split = text.find('\n');
    check_text(text.substr(0, split));
    if (split != std::string_view::npos) check_text(text.substr(split + 1));
    return 0;
}
