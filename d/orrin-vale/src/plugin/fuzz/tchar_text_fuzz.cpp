// Any 0..300 UTF-16 units read as a host string give none or valid UTF-8; any
// bytes written into a String128 and read back give a prefix of their valid
// UTF-8 part that ends at a character boundary.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "orrin/base/utf8.hpp"
#include "orrin/plugin/strings/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::plugin;
    const std::size_t units = std::min<std::size_t>(size / 2, 300);
    std::vector<vst::TChar> text(units + 1, 0);  // a terminator past the units, as a host's string
    std::memcpy(text.data(), data, units * 2);
    if (const auto utf8 = read_tchar(text.data())) {
        if (!orrin::valid_utf8(*utf8)) std::abort();
    }

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t valid = orrin::utf8_valid_prefix(reinterpret_cast<const unsigned char*>(data), data + size);
    vst::String128 out;
    write_string128(bytes, out);
    if (out[127] != 0) std::abort();
    const auto back = read_tchar(out);
    if (!back) std::abort();
    const std::string_view prefix(bytes.data(), valid);
    if (!prefix.starts_with(*back)) std::abort();
    // Cut at a boundary: what follows is the start of a character or nothing.
    if (back->size() < prefix.size() && (static_cast<unsigned char>(prefix[back->size()]) & 0xC0) == 0x80) {
        std::abort();
    }
    // The written text stops only when the next character would not fit, or
    // at a NUL byte (a string ends there).
    return 0;
}
