// The engine half of the command line: "--help" and the MIDI-timed acceptance
// pair. Every other argument list is declined so the caller can go on matching.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/service/playback/engine/error.hpp"

namespace orrin::service {

// Reading a decimal unsigned 32-bit number from an argument.
class NumberError {
public:
    enum class Kind : std::uint8_t { Empty, InvalidDigit, TooLarge };

    explicit NumberError(Kind kind) noexcept : kind_(kind) {}
    Kind kind() const noexcept { return kind_; }
    std::string_view message() const noexcept;
    // Names the error and its kind, e.g. "NumberError { kind: InvalidDigit }".
    std::string debug() const;
    friend bool operator==(const NumberError&, const NumberError&) = default;

private:
    Kind kind_;
};

// An optional single leading "+", then one or more ASCII digits, at most 4294967295.
Result<std::uint32_t, NumberError> read_u32_decimal(std::string_view text);

struct DispatchOutcome {
    enum class Kind : std::uint8_t { Declined, Done, Failed };
    Kind kind = Kind::Declined;
    // Set when `kind` is Failed.
    std::optional<BoxedError> error;

    static DispatchOutcome declined() { return {}; }
    static DispatchOutcome done() { return {Kind::Done, std::nullopt}; }
    static DispatchOutcome failed(BoxedError error) { return {Kind::Failed, std::move(error)}; }
};

// The usage text that "--help" prints: 31 lines, each ended by a line feed.
extern const std::string_view usage_text;

// Matches the argument list (program name excluded) exactly and case-sensitively.
// "--help" writes to `out`, the acceptance pair its summary line to standard
// output; a failed write is a failure.
DispatchOutcome dispatch_command_line(std::span<const std::string> args, std::FILE* out = stdout);

}  // namespace orrin::service
