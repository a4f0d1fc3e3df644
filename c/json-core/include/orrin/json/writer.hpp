// JSON writing in the two layouts of the system's documents.
//
// Pretty: every member and element on its own line, indented two blanks per
// level, "key": value, lines ending in a single line feed, empty containers as
// {} and []; no final line break. Compact: the same tokens without blanks.
// Members are written in the order the caller gives them.
//
// Numbers: integers as plain digits; binary32 and binary64 values as the
// shortest text that reads back to the same value: 0.0 and -0.0 for zeros, no
// exponent while the decimal exponent lies in -6..=12 (binary32) or -5..=15
// (binary64), integral values ending in ".0" (32.0), else d.ddde+x / d.ddde-x
// (1e+13, 1.5e-7). A value that is not finite is never written: the writer fails
// with "non-finite number cannot be written".
//
// Strings: quote and backslash escaped, \b \t \n \f \r, other bytes below 0x20 as
// \u00xx (lower-case hex), everything else (UTF-8 included) unchanged. Text
// that is not valid UTF-8 is never written: the writer fails with "string is not
// valid UTF-8", since no reader would take the document back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/shortest_digits.hpp"
#include "orrin/json/error.hpp"

namespace orrin::json {

class Value;

enum class Layout : std::uint8_t { Pretty, Compact };

using orrin::NumberText;

// The documents' number form (orrin::number_text); stops the process when the
// value is not finite.
NumberText format_f32(float value) noexcept;
NumberText format_f64(double value) noexcept;

// Appends a JSON string literal of `text` to `out`; false (with the literal cut
// short before the first bad byte) when `text` is not valid UTF-8.
bool append_string(std::string& out, std::string_view text);

class Writer {
public:
    // `max_bytes`: the longest text finish() accepts. Writing stops growing the
    // buffer once the text is longer, so a runaway document cannot take memory
    // without bound.
    explicit Writer(Layout layout, std::size_t max_bytes = std::numeric_limits<std::size_t>::max(),
                    std::size_t reserve = 128);

    // A writer that keeps no text: it only counts, so a document's length can
    // be checked without building it. finish() gives an empty text.
    static Writer counter(Layout layout, std::size_t max_bytes);

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The next member's key; a value call must follow.
    void key(std::string_view name);

    void null();
    void boolean(bool value);
    void signed_integer(std::int64_t value);
    void unsigned_integer(std::uint64_t value);
    void f32(float value);
    void f64(double value);
    void string(std::string_view text);
    // A read value, written again: integers as integers, other numbers as
    // binary64, containers in the writer's layout.
    void value(const Value& value);
    // A JSON text inserted as it stands, in whichever layout it was written
    // (embedded documents go back byte for byte). The caller vouches that it
    // is one JSON value.
    void raw(std::string_view json_text);

    // Length of the text so far.
    std::size_t size() const noexcept { return counted_ + out_.size(); }

    // The text; fails with "document exceeds {} MiB" (or "... {} bytes" when the
    // cap is not a whole number of MiB) when longer than max_bytes, else with
    // "non-finite number cannot be written" or "string is not valid UTF-8". Stops the process when containers
    // are left open.
    Result<std::string, Error> finish() &&;

private:
    void before_value();
    void open(char bracket);
    void close(char bracket);
    void append(std::string_view text);
    void newline_indent(std::size_t depth);
    // Marks the cap once passed; a counter then drops what it holds.
    void settle();

    std::string out_;
    std::vector<std::uint8_t> has_items_;  // per open container
    std::size_t max_bytes_;
    Layout layout_;
    bool after_key_ = false;
    bool over_cap_ = false;
    bool non_finite_ = false;
    bool bad_text_ = false;
    bool counting_ = false;
    std::size_t counted_ = 0;  // bytes a counter has dropped
};

}  // namespace orrin::json
