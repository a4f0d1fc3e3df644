// Reading rules shared by Scala scale (.scl) and keyboard-map (.kbm) texts, the
// pitch-line grammar, and keyboard-map reading and writing. Whole texts in
// memory, off the audio thread; failures are texts, line-numbered where they
// belong to a line.
#pragma once

#include "orrin/synth/tuning/model.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orrin::synth::tuning {

inline constexpr std::size_t kMaxScalaBytes = 1'048'576;

struct ScalaLine {
    std::uint64_t number = 0;
    std::string_view text;  // surrounding whitespace removed
};

// Line cursor over one text.
struct ScalaLines {
    std::string_view rest;
    std::uint64_t line = 0;
};

class ScalaReader {
public:
    // The bytes as UTF-8 text; bytes that are not UTF-8 are read as ISO-8859-1.
    static Result<std::string, TuningError> read_text(std::span<const std::uint8_t> bytes);
    static Result<void, TuningError> check_size(std::size_t length);
    static ScalaLines lines(std::string_view text);
    static std::optional<ScalaLine> next_line(ScalaLines& cursor, bool keep_blank);
    static Result<ScalaLine, TuningError> next_required_line(ScalaLines& cursor);
    static std::string line_error(std::uint64_t line, std::string_view message);
    static std::string_view first_token(const ScalaLine& line);
    static Result<std::uint64_t, TuningError> parse_count(const ScalaLine& line);
    static Result<std::uint8_t, TuningError> parse_key(const ScalaLine& line);
    static Result<std::int32_t, TuningError> parse_signed(const ScalaLine& line);
    static Result<Interval, TuningError> parse_pitch_line(const ScalaLine& line);
};

Result<KeyboardMapping, TuningError> parse_keyboard_map(std::string_view text);
Result<KeyboardMapping, TuningError> parse_keyboard_map(std::span<const std::uint8_t> bytes);
// A scale file: description line, pitch count, then that many pitch lines.
Result<Scale, TuningError> parse_scala_scale(std::span<const std::uint8_t> bytes);
// A keyboard-map file: its bytes read as a scale file's (1 MiB, ISO-8859-1
// when not UTF-8), then the map text.
Result<KeyboardMapping, TuningError> parse_scala_keyboard_map(std::span<const std::uint8_t> bytes);
Result<std::string, TuningError> to_kbm_text(const KeyboardMapping& mapping);
// The scale as a scale file that parse_scala_scale reads back unchanged: a
// ratio as "n/d", cents as the shortest plain decimal with a point (so that a
// whole number of cents is not read as a ratio). The description must read
// back as a description: no line break, not starting with "!".
Result<std::string, TuningError> write_scala_scale(const Scale& scale);

}  // namespace orrin::synth::tuning
