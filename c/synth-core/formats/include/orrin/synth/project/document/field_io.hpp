// Field-by-field byte codecs written once for both directions: a record's
// field list is a template over the I/O object, instantiated with FieldWriter
// to encode and with FieldReader to decode. Both stop at the first failure:
// the writer appends nothing after a refused append, the reader reads nothing
// after a refused read and keeps the first code.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "orrin/synth/project/document/bytes.hpp"

namespace orrin::synth::field_io {

class FieldWriter {
public:
    explicit FieldWriter(DocumentWriter& writer) noexcept : writer_(writer) {}

    void u8(const std::uint8_t& v) noexcept {
        append([&] { return writer_.put_u8(v); });
    }
    void i8(const std::int8_t& v) noexcept { u8(static_cast<std::uint8_t>(v)); }
    void u16(const std::uint16_t& v) noexcept {
        append([&] { return writer_.put_u16(v); });
    }
    void u32(const std::uint32_t& v) noexcept {
        append([&] { return writer_.put_u32(v); });
    }
    void u64(const std::uint64_t& v) noexcept {
        append([&] { return writer_.put_u64(v); });
    }
    void f32(const float& v) noexcept {
        append([&] { return writer_.put_f32(v); });
    }
    void f64(const double& v) noexcept {
        append([&] { return writer_.put_f64(v); });
    }
    void flag(const bool& v) noexcept { u8(v ? 1 : 0); }
    // An enumeration written as its byte; `count` only matters when reading.
    template <class E>
    void code(const E& v, std::uint8_t /*count*/) noexcept {
        u8(static_cast<std::uint8_t>(v));
    }
    template <class T, class Fields>
    void optional(const std::optional<T>& v, Fields&& fields) noexcept {
        flag(v.has_value());
        if (v) fields(*this, *v);
    }
    // A nested codec with its own status.
    template <class Encode>
    void append(Encode&& encode) noexcept {
        if (status_ == WriteStatus::Written) status_ = encode();
    }

    DocumentWriter& writer() noexcept { return writer_; }
    bool ok() const noexcept { return status_ == WriteStatus::Written; }
    WriteStatus status() const noexcept { return status_; }

private:
    DocumentWriter& writer_;
    WriteStatus status_ = WriteStatus::Written;
};

class FieldReader {
public:
    explicit FieldReader(DocumentCursor& cursor) noexcept : cursor_(cursor) {}

    void u8(std::uint8_t& v) noexcept {
        take(v, [&] { return cursor_.read_u8(); });
    }
    void i8(std::int8_t& v) noexcept {
        std::uint8_t byte = 0;
        u8(byte);
        v = static_cast<std::int8_t>(byte);
    }
    void u16(std::uint16_t& v) noexcept {
        take(v, [&] { return cursor_.read_u16(); });
    }
    void u32(std::uint32_t& v) noexcept {
        take(v, [&] { return cursor_.read_u32(); });
    }
    void u64(std::uint64_t& v) noexcept {
        take(v, [&] { return cursor_.read_u64(); });
    }
    void f32(float& v) noexcept {
        take(v, [&] { return cursor_.read_f32(); });
    }
    void f64(double& v) noexcept {
        take(v, [&] { return cursor_.read_f64(); });
    }
    // 0 or 1; any other byte is refused.
    void flag(bool& v) noexcept {
        take(v, [&] { return read_flag(cursor_); });
    }
    // A byte below `count`, else refused.
    template <class E>
    void code(E& v, std::uint8_t count) noexcept {
        std::uint8_t byte = 0;
        u8(byte);
        if (ok() && byte >= count) refuse();
        if (ok()) v = static_cast<E>(byte);
    }
    template <class T, class Fields>
    void optional(std::optional<T>& v, Fields&& fields) noexcept {
        bool present = false;
        flag(present);
        if (!ok() || !present) {
            v.reset();
            return;
        }
        T value{};
        fields(*this, value);
        if (ok()) v = value;
    }
    // A nested codec giving Result<T, ReadCode>.
    template <class T, class Decode>
    void take(T& v, Decode&& decode) noexcept {
        if (error_) return;
        auto result = decode();
        if (!result) {
            error_ = result.error();
            return;
        }
        v = std::move(*result);
    }
    void refuse(ReadCode code = ReadCode::Invalid) noexcept {
        if (!error_) error_ = code;
    }

    DocumentCursor& cursor() noexcept { return cursor_; }
    bool ok() const noexcept { return !error_.has_value(); }
    ReadCode error() const noexcept { return *error_; }
    // The record read, or the first refusal.
    template <class T>
    Result<std::decay_t<T>, ReadCode> finish(T&& value) const noexcept {
        if (error_) return fail(*error_);
        return std::forward<T>(value);
    }

private:
    DocumentCursor& cursor_;
    std::optional<ReadCode> error_;
};

// Runs a field list into a fresh record: the record, or the first refusal.
template <class T, class Fields>
Result<T, ReadCode> read_record(DocumentCursor& cursor, Fields&& fields) noexcept {
    FieldReader reader(cursor);
    T value{};
    fields(reader, value);
    return reader.finish(std::move(value));
}

template <class T, class Fields>
WriteStatus write_record(DocumentWriter& writer, const T& value, Fields&& fields) noexcept {
    FieldWriter out(writer);
    fields(out, value);
    return out.status();
}

}  // namespace orrin::synth::field_io
