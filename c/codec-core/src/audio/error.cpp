/*
 * Builds the error values the audio codec returns and turns them into readable text. Each factory
 * sets a kind plus the fields that kind needs, and message() switches on the kind to pick which of
 * those fields to print. The two number fields are shared between kinds, so a factory and its case
 * in message() must change together.
 */
#include "orrin/codec/audio/error.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orrin::codec {

// Collects digits from the lowest up, then reverses them: 305 is gathered as "503" and returned as
// "305". The do-while runs once even for zero, which gives "0" and not an empty string.
std::string to_decimal(u128 value) {
    std::string digits;
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

CodecError CodecError::io(std::error_code error) {
    CodecError e(Kind::IoError, {});
    e.io_ = error;
    return e;
}

CodecError CodecError::decode(std::string text) { return {Kind::DecodeError, std::move(text)}; }
CodecError CodecError::encode(std::string text) { return {Kind::EncodeError, std::move(text)}; }
CodecError CodecError::unsupported_channel_layout(std::string text) {
    return {Kind::UnsupportedChannelLayout, std::move(text)};
}
CodecError CodecError::invalid_input(std::string text) { return {Kind::InvalidInput, std::move(text)}; }
CodecError CodecError::backend_unavailable(std::string text) { return {Kind::BackendUnavailable, std::move(text)}; }

// The label lands mid-sentence in message(): "size" with 12 and 10 reads "audio size exceeds its
// limit (12 > 10)".
CodecError CodecError::limit_exceeded(std::string label, u128 actual, u128 maximum) {
    CodecError e(Kind::LimitExceeded, std::move(label));
    e.actual_ = actual;
    e.maximum_ = maximum;
    return e;
}

// Stores the requested byte count in actual_, where message() looks for it; maximum_ plays no part
// in this kind.
CodecError CodecError::allocation_failed(std::string context, u128 requested_bytes) {
    CodecError e(Kind::AllocationFailed, std::move(context));
    e.actual_ = requested_bytes;
    return e;
}

std::string CodecError::message() const {
    switch (kind_) {
        case Kind::IoError: return fmt::format("io error: {}", io_.message());
        case Kind::DecodeError: return fmt::format("decode failed: {}", text_);
        case Kind::EncodeError: return fmt::format("encode failed: {}", text_);
        case Kind::UnsupportedChannelLayout: return fmt::format("unsupported channel layout: {}", text_);
        case Kind::InvalidInput: return fmt::format("invalid input: {}", text_);
        case Kind::LimitExceeded:
            return fmt::format("audio {} exceeds its limit ({} > {})", text_, to_decimal(actual_),
                               to_decimal(maximum_));
        case Kind::AllocationFailed:
            return fmt::format("audio allocation failed for {} ({} bytes requested)", text_, to_decimal(actual_));
        case Kind::BackendUnavailable: return fmt::format("backend unavailable: {}", text_);
    }
    // Reached only when kind_ matches none of the cases above.
    return {};
}

}  // namespace orrin::codec
