/*
 * Stores a parameter id in a binary document as a length byte, the name, a flag byte and, when the
 * flag is 1, an index byte, and reads it back in that order. A six-byte name takes 8 bytes without
 * an index and 9 with one.
 */
#include "orrin/synth/modular/patch/parameters_bytes.hpp"

#include <string_view>

namespace orrin::synth {

WriteStatus write_parameter_id(DocumentWriter& writer, ParameterId id) noexcept {
    const auto name = id.canonical_name();
    // A size of 256 would wrap to 0 in the one-byte prefix, so longer names are refused before
    // anything is written.
    if (name.name.size() > 255) {
        return WriteStatus::Invalid;
    }
    WriteStatus status = writer.put_u8(static_cast<std::uint8_t>(name.name.size()));
    if (status == WriteStatus::Written) {
        status = writer.put_bytes(name.name);
    }
    if (status == WriteStatus::Written) {
        status = writer.put_u8(name.indexed ? 1 : 0);
    }
    if (status == WriteStatus::Written && name.indexed) {
        status = writer.put_u8(name.index);
    }
    // The first status other than Written skips the later puts and is returned unchanged.
    return status;
}

std::optional<ParameterId> read_parameter_id(DocumentCursor& cursor) noexcept {
    const auto length = cursor.read_u8();
    if (!length) {
        return std::nullopt;
    }
    const auto bytes = cursor.read_bytes(*length);
    if (!bytes) {
        return std::nullopt;
    }
    const auto flag = cursor.read_u8();
    if (!flag || *flag > 1) {
        return std::nullopt;
    }
    std::uint8_t index = 0;
    if (*flag == 1) {
        const auto read = cursor.read_u8();
        if (!read) {
            return std::nullopt;
        }
        index = *read;
    }
    // Every name of the vocabulary is ASCII, so matching it also rules out
    // invalid UTF-8.
    const std::string_view name(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return ParameterId::from_canonical(name, *flag == 1, index);
}

}  // namespace orrin::synth
