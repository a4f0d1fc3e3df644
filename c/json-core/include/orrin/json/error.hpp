// Failures of the JSON reader and writer: a fixed English text and, for reading
// failures, the line and byte column where the failure was found: the offending
// byte for syntax errors (the last byte for an early end of input), the last byte
// of the value concerned for mapping errors (the closing bracket for a missing
// field or a short array).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace orrin::json {

// Line counted from 1; column is the 1-based byte column within that line.
struct Position {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

class Error {
public:
    explicit Error(std::string text, std::optional<Position> at = std::nullopt)
        : text_(std::move(text)), at_(at) {}

    // The reader's or writer's own text, without position.
    const std::string& text() const noexcept { return text_; }
    std::optional<Position> position() const noexcept { return at_; }
    // The text followed by " at line {} column {}" when the failure has a position.
    std::string message() const;

private:
    std::string text_;
    std::optional<Position> at_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

}  // namespace orrin::json
