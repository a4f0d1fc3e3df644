// Arbitrary bytes through the read cursor of the binary documents: each step
// takes an operation byte and its arguments from the input, then reads with
// the shared value encodings or the pluck settings. Every
// successful read writes back to exactly the bytes it consumed; the fixed-width
// reads fail only on short input and then consume nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>

#include "orrin/synth/instruments/models/pluck_config_bytes.hpp"
#include "orrin/synth/modular/patch/parameters.hpp"
#include "orrin/synth/project/document/bytes.hpp"

using namespace orrin::synth;

namespace {

// Well-formed UTF-8 by the table of valid byte ranges (no overlongs, no
// surrogates, nothing past U+10FFFF), written apart from the decoder under test.
bool well_formed_utf8(std::span<const std::uint8_t> s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const std::uint8_t b = s[i];
        std::size_t n = 0;
        std::uint8_t lo = 0x80;
        std::uint8_t hi = 0xBF;
        if (b <= 0x7F) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            n = 1;
        } else if (b == 0xE0) {
            n = 2, lo = 0xA0;
        } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
            n = 2;
        } else if (b == 0xED) {
            n = 2, hi = 0x9F;
        } else if (b == 0xF0) {
            n = 3, lo = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            n = 3;
        } else if (b == 0xF4) {
            n = 3, hi = 0x8F;
        } else {
            return false;
        }
        if (s.size() - i <= n || s[i + 1] < lo || s[i + 1] > hi) return false;
        for (std::size_t k = 2; k <= n; ++k) {
            if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
        }
        i += n + 1;
    }
    return true;
}

class Steps {
public:
    explicit Steps(std::span<const std::uint8_t> input) : input_(input), cursor_(input) {}

    std::size_t position() const { return input_.size() - cursor_.remaining(); }
    DocumentCursor& cursor() { return cursor_; }

    // The bytes consumed since `start` must be exactly what `writer` holds.
    void expect_written(std::size_t start, const DocumentWriter& writer) const {
        const auto consumed = input_.subspan(start, position() - start);
        const auto written = writer.bytes();
        if (consumed.size() != written.size() ||
            (!consumed.empty() && std::memcmp(consumed.data(), written.data(), consumed.size()) != 0)) {
            std::abort();
        }
    }

    // A fixed-width read fails exactly when fewer than `width` bytes remain,
    // and then consumes nothing.
    template <class Read>
    auto fixed(std::size_t width, Read read) {
        const std::size_t before = cursor_.remaining();
        auto value = read(cursor_);
        if (value.has_value() != (before >= width)) std::abort();
        if (cursor_.remaining() != (value ? before - width : before)) std::abort();
        if (!value && value.error() != ReadCode::Invalid) std::abort();
        return value;
    }

private:
    std::span<const std::uint8_t> input_;
    DocumentCursor cursor_;
};

// One step; false stops the walk.
bool step(Steps& s, std::span<const std::uint8_t> input) {
    const auto op = s.cursor().read_u8();
    if (!op) return false;
    const std::size_t start = s.position();
    DocumentWriter writer;
    switch (*op % 7) {
        case 0: {  // text with a cap from the next byte
            const auto cap = s.cursor().read_u8();
            if (!cap) return false;
            const std::size_t at = s.position();
            const std::size_t max_bytes = *cap == 255 ? SIZE_MAX : *cap;
            const auto text = read_text(s.cursor(), max_bytes);
            if (!text) {
                // Refused a well-formed text that fits both the cap and the input.
                if (input.size() - at >= 4) {
                    std::uint32_t length = 0;
                    std::memcpy(&length, input.data() + at, 4);  // little-endian host
                    if (length <= max_bytes && length <= input.size() - at - 4 &&
                        well_formed_utf8(input.subspan(at + 4, length))) {
                        std::abort();
                    }
                }
                return false;
            }
            const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text->data()),
                                                      text->size());
            if (text->size() > max_bytes || !well_formed_utf8(bytes)) std::abort();
            if (put_text(writer, *text) != WriteStatus::Written) std::abort();
            DocumentWriter expected;
            if (expected.put_u8(*cap) != WriteStatus::Written || put_text(expected, *text) != WriteStatus::Written) {
                std::abort();
            }
            s.expect_written(start, expected);
            return true;
        }
        case 1: {  // counted list: bound, element size and the code for an over-bound count
            const auto bound = s.cursor().read_u16();
            const auto element = s.cursor().read_u8();
            if (!bound || !element) return false;
            const ReadCode over = (*element & 0x80) != 0 ? ReadCode::Limit : ReadCode::Invalid;
            const std::size_t min_element = *element & 0x7F;
            const auto count = read_count(s.cursor(), *bound, min_element, over);
            if (!count) return false;
            if (*count > *bound || (min_element != 0 && *count > s.cursor().remaining() / min_element)) std::abort();
            DocumentWriter expected;
            if (expected.put_u16(*bound) != WriteStatus::Written || expected.put_u8(*element) != WriteStatus::Written ||
                expected.put_u32(*count) != WriteStatus::Written) {
                std::abort();
            }
            s.expect_written(start, expected);
            return true;
        }
        case 2: {
            const auto value = read_tagged_value(s.cursor());
            if (!value) return false;
            if (put_tagged_value(writer, *value) != WriteStatus::Written) std::abort();
            break;
        }
        case 3: {
            const auto flag = read_flag(s.cursor());
            if (!flag) return false;
            if (put_flag(writer, *flag) != WriteStatus::Written) std::abort();
            break;
        }
        case 4: {
            const auto pluck = decode_pluck_config(s.cursor());
            if (!pluck) return false;
            if (s.position() - start != PluckConfig::kEncodedBytes) std::abort();
            if (encode_pluck_config(writer, *pluck) != WriteStatus::Written) std::abort();
            break;
        }
        case 5: {  // fixed-width reads
            const auto width = s.cursor().read_u8();
            if (!width) return false;
            const std::size_t at = s.position();
            switch (*width % 6) {
                case 0: return s.fixed(1, [](DocumentCursor& c) { return c.read_u8(); }).has_value();
                case 1: return s.fixed(2, [](DocumentCursor& c) { return c.read_u16(); }).has_value();
                case 2: return s.fixed(4, [](DocumentCursor& c) { return c.read_u32(); }).has_value();
                case 3: return s.fixed(8, [](DocumentCursor& c) { return c.read_u64(); }).has_value();
                case 4: {
                    const auto f = s.fixed(4, [](DocumentCursor& c) { return c.read_f32(); });
                    if (f && std::memcmp(&*f, input.data() + at, 4) != 0) std::abort();
                    return f.has_value();
                }
                default: {
                    const auto d = s.fixed(8, [](DocumentCursor& c) { return c.read_f64(); });
                    if (d && std::memcmp(&*d, input.data() + at, 8) != 0) std::abort();
                    return d.has_value();
                }
            }
        }
        default: {  // a run of raw bytes, its length from the next byte
            const auto length = s.cursor().read_u8();
            if (!length) return false;
            const std::size_t at = s.position();
            const auto bytes = s.fixed(*length, [&](DocumentCursor& c) { return c.read_bytes(*length); });
            if (bytes && (bytes->data() != input.data() + at || bytes->size() != *length)) std::abort();
            return bytes.has_value();
        }
    }
    s.expect_written(start, writer);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    if (is_valid_utf8(input) != well_formed_utf8(input)) std::abort();
    Steps steps(input);
    while (step(steps, input)) {
    }
    return 0;
}
