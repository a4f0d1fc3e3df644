// Arbitrary bytes as the text of a parameter's number field, read in both
// precisions. A decimal text that the C library reads whole gives the same
// bits; every value read writes as a plain number that reads back to the same
// bits.
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "orrin/synth/modular/patch/parameters.hpp"
#include "orrin/synth/modular/patch/plain_number.hpp"

using namespace orrin::synth;

namespace {

bool same_bits(MappingValue a, MappingValue b) {
    if (a.precision() != b.precision()) return false;
    if (a.is_binary64()) {
        const double x = a.binary64_value();
        const double y = b.binary64_value();
        return std::isnan(x) ? std::isnan(y) : std::memcmp(&x, &y, sizeof x) == 0;
    }
    const float x = a.binary32_value();
    const float y = b.binary32_value();
    return std::isnan(x) ? std::isnan(y) : std::memcmp(&x, &y, sizeof x) == 0;
}

// Signed decimal digits with an optional point and exponent, and nothing else.
bool plain_decimal_alphabet(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return false;
    }
    return true;
}

void check(std::string_view text, bool binary64) {
    const auto value = parse_parameter_value(text, binary64);
    if (!value) {
        if ((value.error() == ValueParseError::Empty) != text.empty()) std::abort();
    } else if (value->is_binary64() != binary64) {
        std::abort();
    }

    // The C library reads decimal text correctly rounded too.
    if (plain_decimal_alphabet(text)) {
        const std::string copy(text);
        char* end = nullptr;
        const MappingValue reference = binary64 ? MappingValue::binary64(std::strtod(copy.c_str(), &end))
                                                : MappingValue::binary32(std::strtof(copy.c_str(), &end));
        if (end == copy.c_str() + copy.size() && (!value || !same_bits(*value, reference))) std::abort();
    }

    if (!value) return;
    const std::string written =
        binary64 ? plain_number_text(value->binary64_value()) : plain_number_text(value->binary32_value());
    const auto back = parse_parameter_value(written, binary64);
    if (!back || !same_bits(*back, *value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check(text, false);
    check(text, true);
    return 0;
}
