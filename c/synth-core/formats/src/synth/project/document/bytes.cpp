/*
 * Turns numbers, flags, text and tagged values into a little-endian byte document and reads them
 * back. The writer owns a malloc-family buffer, and its put methods funnel into append, which
 * enforces the size cap and grows the storage; failure comes back as a WriteStatus. The cursor
 * holds a shrinking view of the input: a successful read cuts its bytes off the front, so values
 * must be read in the order they were written. The free functions at the end pair up as put and
 * read halves of one encoding and must change together.
 */
#include "orrin/synth/project/document/bytes.hpp"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/utf8.hpp"
#include "orrin/synth/modular/patch/parameters.hpp"

namespace orrin::synth {

namespace {

constexpr std::size_t kInitialCapacity = 128;

// Byte 0 is the least significant whatever the host order, so 34 12 loads as 0x1234. It reads
// sizeof(T) bytes unchecked; read_le tests the length before calling it.
template <class T>
T load_le(const std::uint8_t* bytes) noexcept {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        value |= static_cast<T>(static_cast<T>(bytes[i]) << (8 * i));
    }
    return value;
}

template <class T>
void store_le(T value, std::uint8_t* out) noexcept {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

}  // namespace

std::string message(ReadCode code) {
    return code == ReadCode::Limit ? "byte document exceeds its size limit" : "byte document is invalid";
}

// The source is left empty with a null buffer, so its destructor frees nothing and it can still be
// written to, because realloc on null allocates.
DocumentWriter::DocumentWriter(DocumentWriter&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

DocumentWriter& DocumentWriter::operator=(DocumentWriter&& other) noexcept {
    // Without this test, self-assignment would free the buffer and then keep nothing of the
    // document.
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

DocumentWriter::~DocumentWriter() { std::free(data_); }

bool DocumentWriter::grow_to(std::size_t capacity) noexcept {
    // realloc reports failure instead of aborting, so a refused allocation
    // becomes the same status as the cap.
    void* moved = std::realloc(data_, capacity);
    // A failed realloc leaves the old block allocated, and data_ still points to it, so the bytes
    // written so far survive. Assigning the result straight to data_ would lose them.
    if (moved == nullptr) {
        return false;
    }
    data_ = static_cast<std::uint8_t*>(moved);
    capacity_ = capacity;
    return true;
}

// Grows to exactly the requested total, unlike append, which doubles. Size and written bytes stay
// as they are, and both the cap and a refused allocation come back as Limit.
WriteStatus DocumentWriter::reserve(std::size_t additional) noexcept {
    // Subtracting from the limit avoids the overflow that size_ + additional could hit. It relies
    // on size_ never exceeding kCapacityLimit, which append keeps true.
    if (additional > kCapacityLimit - size_) {
        return WriteStatus::Limit;
    }
    if (size_ + additional <= capacity_) {
        return WriteStatus::Written;
    }
    return grow_to(size_ + additional) ? WriteStatus::Written : WriteStatus::Limit;
}

// Either all count bytes are added or the document is unchanged, since size_ moves only after the
// copy. The source must not lie inside this writer's own buffer, because growing may move that
// buffer before the copy.
WriteStatus DocumentWriter::append(const void* source, std::size_t count) noexcept {
    if (count > kCapacityLimit - size_) {
        return WriteStatus::Limit;
    }
    const std::size_t needed = size_ + count;
    if (needed > capacity_) {
        std::size_t grown = capacity_ < kInitialCapacity ? kInitialCapacity : capacity_;
        // Doubling keeps the number of reallocations low: 300 bytes into an empty writer takes 128
        // to 256 to 512. Past half the limit it jumps to the limit itself, so the doubling cannot
        // overshoot, and the loop ends because needed is already known to fit.
        while (grown < needed) {
            grown = grown > kCapacityLimit / 2 ? kCapacityLimit : grown * 2;
        }
        if (!grow_to(grown)) {
            return WriteStatus::Limit;
        }
    }
    // An empty span or view may carry a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (count != 0) {
        std::memcpy(data_ + size_, source, count);
    }
    size_ = needed;
    return WriteStatus::Written;
}

WriteStatus DocumentWriter::put_u8(std::uint8_t value) noexcept { return append(&value, 1); }

WriteStatus DocumentWriter::put_u16(std::uint16_t value) noexcept {
    std::uint8_t out[2];
    store_le(value, out);
    return append(out, sizeof out);
}

WriteStatus DocumentWriter::put_u32(std::uint32_t value) noexcept {
    std::uint8_t out[4];
    store_le(value, out);
    return append(out, sizeof out);
}

WriteStatus DocumentWriter::put_u64(std::uint64_t value) noexcept {
    std::uint8_t out[8];
    store_le(value, out);
    return append(out, sizeof out);
}

WriteStatus DocumentWriter::put_bytes(std::span<const std::uint8_t> bytes) noexcept {
    return append(bytes.data(), bytes.size());
}

WriteStatus DocumentWriter::put_bytes(std::string_view bytes) noexcept { return append(bytes.data(), bytes.size()); }

// The bit pattern is stored, not a rounded text form, so negative zero keeps its sign on the way
// back through read_f32.
WriteStatus DocumentWriter::put_f32(float value) noexcept { return put_u32(orrin::bit_cast<std::uint32_t>(value)); }

WriteStatus DocumentWriter::put_f64(double value) noexcept { return put_u64(orrin::bit_cast<std::uint64_t>(value)); }

// Copies the bytes into a vector, because a vector cannot adopt a malloc block, then resets the
// writer to its empty state so it can be used again.
std::vector<std::uint8_t> DocumentWriter::take() {
    std::vector<std::uint8_t> out(data_, data_ + size_);
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    return out;
}

Result<std::uint8_t, ReadCode> DocumentCursor::read_u8() noexcept {
    if (bytes_.empty()) {
        return fail(ReadCode::Invalid);
    }
    const std::uint8_t value = bytes_[0];
    bytes_ = bytes_.subspan(1);
    return value;
}

namespace {

// Takes the view by reference and advances it only on success, so a short input fails as Invalid
// with the cursor where it was.
template <class T>
Result<T, ReadCode> read_le(std::span<const std::uint8_t>& bytes) noexcept {
    if (bytes.size() < sizeof(T)) {
        return fail(ReadCode::Invalid);
    }
    const T value = load_le<T>(bytes.data());
    bytes = bytes.subspan(sizeof(T));
    return value;
}

}  // namespace

Result<std::uint16_t, ReadCode> DocumentCursor::read_u16() noexcept { return read_le<std::uint16_t>(bytes_); }
Result<std::uint32_t, ReadCode> DocumentCursor::read_u32() noexcept { return read_le<std::uint32_t>(bytes_); }
Result<std::uint64_t, ReadCode> DocumentCursor::read_u64() noexcept { return read_le<std::uint64_t>(bytes_); }

Result<float, ReadCode> DocumentCursor::read_f32() noexcept {
    ORRIN_ASSIGN_OR_RETURN(const auto bits, read_u32());
    return orrin::bit_cast<float>(bits);
}

Result<double, ReadCode> DocumentCursor::read_f64() noexcept {
    ORRIN_ASSIGN_OR_RETURN(const auto bits, read_u64());
    return orrin::bit_cast<double>(bits);
}

// The result is a view into the cursor's input, not a copy, so that input must outlive it.
Result<std::span<const std::uint8_t>, ReadCode> DocumentCursor::read_bytes(std::size_t count) noexcept {
    if (bytes_.size() < count) {
        return fail(ReadCode::Invalid);
    }
    const auto out = bytes_.first(count);
    bytes_ = bytes_.subspan(count);
    return out;
}

WriteStatus put_flag(DocumentWriter& writer, bool value) noexcept { return writer.put_u8(value ? 1 : 0); }

// Bytes other than 0 and 1 are refused, which leaves one encoding for each flag value. The byte
// has been consumed by then, even on failure.
Result<bool, ReadCode> read_flag(DocumentCursor& cursor) noexcept {
    ORRIN_ASSIGN_OR_RETURN(const auto byte, cursor.read_u8());
    if (byte > 1) {
        return fail(ReadCode::Invalid);
    }
    return byte == 1;
}

Result<bool, ReadCode> read_presence(DocumentCursor& cursor) noexcept { return read_flag(cursor); }

WriteStatus put_text(DocumentWriter& writer, std::string_view text) noexcept {
    // The length word has 32 bits; without this test a longer text would be stored with a
    // truncated length.
    if (text.size() > UINT32_MAX) {
        return WriteStatus::Invalid;
    }
    // Checked up front so that a refused text leaves no dangling length word.
    if (4 + text.size() > DocumentWriter::kCapacityLimit - writer.size()) {
        return WriteStatus::Limit;
    }
    const WriteStatus status = writer.put_u32(static_cast<std::uint32_t>(text.size()));
    if (status != WriteStatus::Written) {
        return status;
    }
    return writer.put_bytes(text);
}

// The length is held against max_bytes before any text is read, so an excessive length gives Limit
// while a truncated or non-UTF-8 text gives Invalid. The returned view points into the cursor's
// input.
Result<std::string_view, ReadCode> read_text(DocumentCursor& cursor, std::size_t max_bytes) noexcept {
    ORRIN_ASSIGN_OR_RETURN(const auto length, cursor.read_u32());
    if (length > max_bytes) {
        return fail(ReadCode::Limit);
    }
    ORRIN_ASSIGN_OR_RETURN(const auto bytes, cursor.read_bytes(length));
    if (!is_valid_utf8(bytes)) {
        return fail(ReadCode::Invalid);
    }
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Result<std::uint32_t, ReadCode> read_count(DocumentCursor& cursor, std::uint32_t bound, std::size_t min_element_bytes,
                                           ReadCode over_bound) noexcept {
    ORRIN_ASSIGN_OR_RETURN(const auto count, cursor.read_u32());
    if (count > bound) {
        return fail(over_bound);
    }
    // Refuses a count that the remaining bytes cannot hold, before a caller sizes anything by it.
    // With 10 bytes left and elements of at least 4, 10 / 4 allows 2, so a count of 3 fails.
    // Dividing avoids an overflowing product, and a minimum of 0 turns the test off.
    if (min_element_bytes != 0 && count > cursor.remaining() / min_element_bytes) {
        return fail(ReadCode::Invalid);
    }
    return count;
}

// One tag byte, 1 for binary64 and 0 for binary32, precedes the value, so the width survives the
// round trip and read_tagged_value knows whether 8 or 4 bytes follow.
WriteStatus put_tagged_value(DocumentWriter& writer, MappingValue value) noexcept {
    if (value.is_binary64()) {
        const WriteStatus status = writer.put_u8(1);
        return status == WriteStatus::Written ? writer.put_f64(value.binary64_value()) : status;
    }
    const WriteStatus status = writer.put_u8(0);
    return status == WriteStatus::Written ? writer.put_f32(value.binary32_value()) : status;
}

Result<MappingValue, ReadCode> read_tagged_value(DocumentCursor& cursor) noexcept {
    ORRIN_ASSIGN_OR_RETURN(const auto tag, cursor.read_u8());
    if (tag == 0) {
        ORRIN_ASSIGN_OR_RETURN(const auto value, cursor.read_f32());
        return MappingValue::binary32(value);
    }
    if (tag == 1) {
        ORRIN_ASSIGN_OR_RETURN(const auto value, cursor.read_f64());
        return MappingValue::binary64(value);
    }
    return fail(ReadCode::Invalid);
}

bool is_valid_utf8(std::span<const std::uint8_t> bytes) noexcept { return valid_utf8(bytes); }

Digest sha256_buffer(const DocumentWriter& writer) noexcept { return sha256(writer.bytes()); }

}  // namespace orrin::synth
