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

#include "orrin/base/error.hpp"

namespace orrin::json {

// Line counted from 1; column is the 1-based byte column within that line.
struct Position {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

class Error {
public:
    enum class Kind : std::uint8_t {
        Syntax,  // the text is not JSON (or too large to read)
        Eof,     // the text ends inside a value
        Data,    // well-formed JSON that does not fit the record read from it
        Write,   // the writer could not produce a document
    };

    static Error syntax(std::string text, Position at) { return Error(Kind::Syntax, std::move(text), at); }
    static Error eof(std::string text, Position at) { return Error(Kind::Eof, std::move(text), at); }
    static Error data(std::string text, std::optional<Position> at = std::nullopt) {
        return Error(Kind::Data, std::move(text), at);
    }
    static Error write(std::string text) { return Error(Kind::Write, std::move(text), std::nullopt); }
    // A failure found before a position exists (a document too large to index).
    static Error too_large() { return Error(Kind::Syntax, "document too large", std::nullopt); }

    Kind kind() const noexcept { return kind_; }
    // The reader's or writer's own text, without position.
    const std::string& text() const noexcept { return text_; }
    std::optional<Position> position() const noexcept { return at_; }
    // The text followed by " at line {} column {}" when the failure has a position.
    std::string message() const;

private:
    Error(Kind kind, std::string text, std::optional<Position> at) : kind_(kind), text_(std::move(text)), at_(at) {}

    Kind kind_;
    std::string text_;
    std::optional<Position> at_;
};

}  // namespace orrin::json
