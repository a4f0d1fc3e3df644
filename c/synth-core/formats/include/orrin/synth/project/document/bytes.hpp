// The byte layer of the saved binary documents (scenes, projects, takes,
// automation): a capped little-endian writer, a bounds-checked read cursor, the
// shared value encodings and SHA-256 digests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/project/document/sha256.hpp"

namespace orrin::synth {

class MappingValue;

// Result of every append and of every encoder built from appends.
enum class WriteStatus : std::uint8_t {
    Written = 0,
    // Past the size cap, or the buffer could not grow; nothing was appended.
    Limit = 1,
    // The value has no encoding; nothing further is appended.
    Invalid = 2,
};

// Failure of a decoder: short or malformed input, or a count above its bound.
enum class ReadCode : std::uint8_t {
    Invalid = 0,
    Limit = 1,
};

std::string message(ReadCode code);

// Growable byte buffer owned by one encoder. Appends never pass the cap and
// never abort on allocation failure: both come back as WriteStatus::Limit.
class DocumentWriter {
public:
    static constexpr std::size_t kCapacityLimit = 268'435'456;

    DocumentWriter() noexcept = default;
    DocumentWriter(DocumentWriter&& other) noexcept;
    DocumentWriter& operator=(DocumentWriter&& other) noexcept;
    DocumentWriter(const DocumentWriter&) = delete;
    DocumentWriter& operator=(const DocumentWriter&) = delete;
    ~DocumentWriter();

    [[nodiscard]] WriteStatus put_u8(std::uint8_t value) noexcept;
    [[nodiscard]] WriteStatus put_u16(std::uint16_t value) noexcept;
    [[nodiscard]] WriteStatus put_u32(std::uint32_t value) noexcept;
    [[nodiscard]] WriteStatus put_u64(std::uint64_t value) noexcept;
    [[nodiscard]] WriteStatus put_bytes(std::span<const std::uint8_t> bytes) noexcept;
    [[nodiscard]] WriteStatus put_bytes(std::string_view bytes) noexcept;
    // Bit patterns, written as they are (NaN payloads and signed zeros kept).
    [[nodiscard]] WriteStatus put_f32(float value) noexcept;
    [[nodiscard]] WriteStatus put_f64(double value) noexcept;

    // Makes room for `additional` more bytes up front; Limit when that would
    // pass the cap or the memory cannot be had.
    [[nodiscard]] WriteStatus reserve(std::size_t additional) noexcept;

    std::size_t size() const noexcept { return size_; }
    std::span<const std::uint8_t> bytes() const noexcept { return {data_, size_}; }
    // Hands the document over; the writer is empty afterwards.
    std::vector<std::uint8_t> take();

private:
    WriteStatus append(const void* source, std::size_t count) noexcept;
    bool grow_to(std::size_t capacity) noexcept;

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Read position over a borrowed byte slice. A read that needs more bytes than
// remain fails with ReadCode::Invalid and consumes nothing.
class DocumentCursor {
public:
    explicit DocumentCursor(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

    Result<std::uint8_t, ReadCode> read_u8() noexcept;
    Result<std::uint16_t, ReadCode> read_u16() noexcept;
    Result<std::uint32_t, ReadCode> read_u32() noexcept;
    Result<std::uint64_t, ReadCode> read_u64() noexcept;
    Result<float, ReadCode> read_f32() noexcept;
    Result<double, ReadCode> read_f64() noexcept;
    Result<std::span<const std::uint8_t>, ReadCode> read_bytes(std::size_t count) noexcept;
    std::size_t remaining() const noexcept { return bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
};

// Shared value encodings.
[[nodiscard]] WriteStatus put_flag(DocumentWriter& writer, bool value) noexcept;
Result<bool, ReadCode> read_flag(DocumentCursor& cursor) noexcept;
// Tag byte of an optional value: false absent, true present; other bytes refused.
Result<bool, ReadCode> read_presence(DocumentCursor& cursor) noexcept;
// u32 byte length, then the bytes.
[[nodiscard]] WriteStatus put_text(DocumentWriter& writer, std::string_view text) noexcept;
// Refuses invalid UTF-8 (Invalid) and a length above max_bytes (Limit); the
// result borrows the cursor's bytes.
Result<std::string_view, ReadCode> read_text(DocumentCursor& cursor, std::size_t max_bytes) noexcept;
// Count of a counted list: above `bound` is `over_bound`; more than the
// remaining bytes can hold at `min_element_bytes` each is Invalid.
Result<std::uint32_t, ReadCode> read_count(DocumentCursor& cursor, std::uint32_t bound, std::size_t min_element_bytes,
                                           ReadCode over_bound) noexcept;
// Tag byte 0 and an f32, or tag byte 1 and an f64.
[[nodiscard]] WriteStatus put_tagged_value(DocumentWriter& writer, MappingValue value) noexcept;
Result<MappingValue, ReadCode> read_tagged_value(DocumentCursor& cursor) noexcept;

bool is_valid_utf8(std::span<const std::uint8_t> bytes) noexcept;

Digest sha256_buffer(const DocumentWriter& writer) noexcept;

}  // namespace orrin::synth
