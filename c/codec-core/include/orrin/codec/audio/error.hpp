// The errors of audio file decoding and WAV writing. Callers show message()
// unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "orrin/base/error.hpp"

namespace orrin::codec {

using u128 = unsigned __int128;

// Decimal text of a 128-bit count (fmt and iostreams do not format it portably).
std::string to_decimal(u128 value);

class CodecError {
public:
    enum class Kind : std::uint8_t {
        IoError = 0,
        DecodeError = 1,
        EncodeError = 2,
        UnsupportedChannelLayout = 3,
        InvalidInput = 4,
        LimitExceeded = 5,
        AllocationFailed = 6,
        BackendUnavailable = 7,
    };

    static CodecError io(std::error_code error);
    static CodecError decode(std::string text);
    static CodecError encode(std::string text);
    static CodecError unsupported_channel_layout(std::string text);
    static CodecError invalid_input(std::string text);
    static CodecError limit_exceeded(std::string label, u128 actual, u128 maximum);
    static CodecError allocation_failed(std::string context, u128 requested_bytes);
    static CodecError backend_unavailable(std::string text);

    Kind kind() const noexcept { return kind_; }
    // The operating-system error of IoError.
    std::error_code io_error() const noexcept { return io_; }
    // The text of the text-carrying kinds, the label of LimitExceeded and the
    // context of AllocationFailed.
    const std::string& text() const noexcept { return text_; }
    // LimitExceeded: actual and maximum; AllocationFailed: requested bytes in `actual`.
    u128 actual() const noexcept { return actual_; }
    u128 maximum() const noexcept { return maximum_; }

    std::string message() const;

    friend bool operator==(const CodecError&, const CodecError&) = default;

private:
    CodecError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    Kind kind_;
    std::string text_;
    std::error_code io_;
    u128 actual_ = 0;
    u128 maximum_ = 0;
};

}  // namespace orrin::codec
