/*
 * Reads and writes Scala scale files and keyboard maps. Input bytes become UTF-8 text, a
 * ScalaLines cursor hands out trimmed lines with comments left out, and small parsers turn the
 * first token of a line into a count, key, degree or pitch. The lines are views into the text,
 * which must therefore outlive the cursor. Both file parsers read fields in a fixed order, refuse
 * lines past the declared count and finish with validate(); the writers validate first and emit
 * the same order.
 */
#include "orrin/synth/tuning/scala.hpp"
#include "orrin/synth/modular/patch/plain_number.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "orrin/base/utf8.hpp"
#include "orrin/base/white_space.hpp"

namespace orrin::synth::tuning {
namespace {

std::unexpected<TuningError> file_failure(std::string text) {
    return std::unexpected(TuningError(TuningError::Kind::File, std::move(text)));
}

std::unexpected<TuningError> line_failure(std::uint64_t line, std::string_view message) {
    return file_failure(ScalaReader::line_error(line, message));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Optional sign then at least one digit, value within [lo, hi].
std::optional<std::int64_t> parse_integer(std::string_view t, bool allow_minus, std::int64_t lo, std::uint64_t hi,
                                          std::uint64_t* unsigned_out) {
    // The sign is taken off by hand because from_chars into an unsigned type accepts neither plus
    // nor minus. A second sign, as in "+-5", then fails the digit test.
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        if (negative && !allow_minus) return std::nullopt;
        t.remove_prefix(1);
    }
    if (t.empty()) return std::nullopt;
    for (char c : t) {
        if (!is_digit(c)) return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude);
    if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
    if (negative) {
        // Computes the size of lo without negating it directly, which would overflow for the
        // smallest int64. For lo = -2147483648 this gives 2147483647 + 1 = 2147483648.
        if (magnitude > static_cast<std::uint64_t>(-(lo + 1)) + 1) return std::nullopt;
        // Subtracting 1 before the negation and again after it reaches the lowest int64 without
        // overflow: 5 becomes -4 - 1 = -5. Zero is split off because magnitude - 1 would wrap.
        return magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1;
    }
    if (magnitude > hi) return std::nullopt;
    // The signed result drops the top bit, so a caller that allows values above the int64 range,
    // as parse_count does, must take the number from here.
    if (unsigned_out) *unsigned_out = magnitude;
    return static_cast<std::int64_t>(magnitude & 0x7fffffffffffffffULL);
}

// Reads a binary64 from decimal text; strtod takes the words for infinity and NaN too.
std::optional<double> parse_double_whole(std::string_view t) {
    if (t.empty()) return std::nullopt;
    std::string copy(t);
    char* end = nullptr;
    const double v = std::strtod(copy.c_str(), &end);
    // The whole token has to be consumed, so "440Hz" is refused instead of being read as 440.
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    // Hexadecimal floats are not decimal syntax.
    if (copy.find_first_of("xX") != std::string::npos) return std::nullopt;
    return v;
}

}  // namespace

// Valid UTF-8 is copied as it is. Anything else is taken as Latin-1, where each byte is its own
// code point, so this path cannot fail on content.
Result<std::string, TuningError> ScalaReader::read_text(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kMaxScalaBytes) return file_failure("Scala file exceeds 1 MiB");
    if (valid_utf8(bytes)) return std::string(bytes.begin(), bytes.end());
    std::string out;
    // A Latin-1 byte becomes at most two UTF-8 bytes, so this reservation covers the worst case.
    // It also means the text can outgrow the size limit the bytes met, which is why the parsers
    // check the size again.
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else {
            // Splits the code point into its upper 2 and lower 6 bits: E9 becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

Result<void, TuningError> ScalaReader::check_size(std::size_t length) {
    if (length > kMaxScalaBytes) return file_failure("Scala file exceeds 1 MiB");
    return {};
}

ScalaLines ScalaReader::lines(std::string_view text) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    while (text.starts_with(bom)) text.remove_prefix(bom.size());
    // Counting starts at 0 because next_line increments before it returns, which makes the first
    // line number 1.
    return {text, 0};
}

// Comment and blank lines are skipped but still counted, so error messages give the line number
// seen in an editor. keep_blank lets an empty line through for the scale description; comments are
// dropped either way.
std::optional<ScalaLine> ScalaReader::next_line(ScalaLines& cursor, bool keep_blank) {
    while (!cursor.rest.empty()) {
        const std::size_t lf = cursor.rest.find('\n');
        std::string_view raw = cursor.rest.substr(0, lf);
        // The last line may lack a newline. Emptying rest then ends the loop on the next call, and
        // a final newline does not produce an extra blank line.
        cursor.rest = lf == std::string_view::npos ? std::string_view{} : cursor.rest.substr(lf + 1);
        if (raw.ends_with('\r')) raw.remove_suffix(1);
        ++cursor.line;
        // Trimming comes first, so an indented "!" also marks a comment.
        const std::string_view text = trim_white_space(raw);
        if (text.starts_with('!')) continue;
        if (text.empty() && !keep_blank) continue;
        return ScalaLine{cursor.line, text};
    }
    return std::nullopt;
}

Result<ScalaLine, TuningError> ScalaReader::next_required_line(ScalaLines& cursor) {
    if (auto line = next_line(cursor, false)) return *line;
    return file_failure("unexpected end of Scala file");
}

std::string ScalaReader::line_error(std::uint64_t line, std::string_view message) {
    return fmt::format("line {}: {}", line, message);
}

// Text after the first white space is ignored, which allows a trailing remark: "701.955 fifth"
// yields "701.955".
std::string_view ScalaReader::first_token(const ScalaLine& line) {
    std::string_view t = line.text;
    std::size_t i = 0;
    while (i < t.size() && white_space_at(t.substr(i)) == 0) ++i;
    return t.substr(0, i);
}

// Accepts the full unsigned 64-bit range, so callers must bound the count before allocating by it.
Result<std::uint64_t, TuningError> ScalaReader::parse_count(const ScalaLine& line) {
    std::uint64_t value = 0;
    if (!parse_integer(first_token(line), false, 0, std::numeric_limits<std::uint64_t>::max(), &value)) {
        return line_failure(line.number, "invalid integer");
    }
    return value;
}

Result<std::uint8_t, TuningError> ScalaReader::parse_key(const ScalaLine& line) {
    auto v = parse_integer(first_token(line), false, 0, 255, nullptr);
    if (!v) return line_failure(line.number, "invalid integer");
    return static_cast<std::uint8_t>(*v);
}

Result<std::int32_t, TuningError> ScalaReader::parse_signed(const ScalaLine& line) {
    auto v = parse_integer(first_token(line), true, std::numeric_limits<std::int32_t>::min(),
                           std::numeric_limits<std::int32_t>::max(), nullptr);
    if (!v) return line_failure(line.number, "invalid integer");
    return static_cast<std::int32_t>(*v);
}

// A decimal point makes the value cents; without one it is a ratio, and a bare integer counts as
// n/1. So "700.0" is 700 cents while "2" is the ratio 2/1. Cents may be negative, ratios may not.
// Characters following the number inside the token are ignored, except a second slash after a
// denominator.
Result<Interval, TuningError> ScalaReader::parse_pitch_line(const ScalaLine& line) {
    const std::string_view t = first_token(line);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t digits_start = i;
    while (i < t.size() && is_digit(t[i])) ++i;
    const std::size_t digits_end = i;

    if (i < t.size() && t[i] == '.') {
        std::size_t end = i + 1;
        while (end < t.size() && is_digit(t[end])) ++end;
        if (end < t.size() && (t[end] == 'e' || t[end] == 'E')) {
            std::size_t e = end + 1;
            if (e < t.size() && (t[e] == '+' || t[e] == '-')) ++e;
            const std::size_t exp_digits = e;
            while (e < t.size() && is_digit(t[e])) ++e;
            // The exponent is taken in only when it has digits, so "100.0e" is read as 100.0 with
            // the "e" left over.
            if (e > exp_digits) end = e;
        }
        std::string_view prefix = t.substr(0, end);
        // A point with no digit on either side is not a number.
        if (digits_end == digits_start && end == i + 1) return line_failure(line.number, "invalid cents");
        std::string copy(prefix);
        char* stop = nullptr;
        const double value = std::strtod(copy.c_str(), &stop);
        // Also catches a form such as ".e5": its exponent carries end past the test above, but
        // strtod finds no number there and stops at the start.
        if (stop != copy.c_str() + copy.size()) return line_failure(line.number, "invalid cents");
        const Interval interval = Interval::cents(value);
        if (!interval.to_cents()) return line_failure(line.number, "invalid cents range");
        return interval;
    }
    // Reached when the token has no point after its leading digits, so what follows handles ratios
    // alone.
    if (digits_end == digits_start) return line_failure(line.number, "expected a ratio or decimal cents");
    if (t[0] == '-') return line_failure(line.number, "invalid ratio numerator");
    std::uint64_t numerator = 0;
    {
        auto [p, ec] = std::from_chars(t.data() + digits_start, t.data() + digits_end, numerator);
        // The scan guarantees digits, so the error expected here is a numerator too large for 64
        // bits.
        if (ec != std::errc() || p != t.data() + digits_end)
            return line_failure(line.number, "invalid ratio numerator");
    }
    // Stays 1 when there is no slash, which turns "2" into 2/1.
    std::uint64_t denominator = 1;
    if (digits_end < t.size() && t[digits_end] == '/') {
        std::size_t d = digits_end + 1;
        const std::size_t d_start = d;
        while (d < t.size() && is_digit(t[d])) ++d;
        if (d == d_start) return line_failure(line.number, "invalid ratio denominator");
        // Without this test "3/2/1" would pass as 3/2, since leftover characters are otherwise
        // ignored.
        if (d < t.size() && t[d] == '/') return line_failure(line.number, "ratio has more than one slash");
        auto [p, ec] = std::from_chars(t.data() + d_start, t.data() + d, denominator);
        if (ec != std::errc() || p != t.data() + d) return line_failure(line.number, "invalid ratio denominator");
    }
    const Interval interval = Interval::ratio(numerator, denominator);
    // Zero terms are refused before to_cents() is asked, so they get their own message instead of
    // the range error.
    if (numerator == 0 || denominator == 0) {
        return line_failure(line.number, "ratio requires positive numerator and denominator");
    }
    if (!interval.to_cents()) return line_failure(line.number, "invalid cents range");
    return interval;
}

// The header is seven lines in fixed order: size, first, last, middle and reference key, reference
// frequency, formal octave. After it come up to size degree lines, where "x" marks an unmapped
// entry.
Result<KeyboardMapping, TuningError> parse_keyboard_map(std::string_view text) {
    ORRIN_TRY(ScalaReader::check_size(text.size()));
    ScalaLines cursor = ScalaReader::lines(text);
    KeyboardMapping map;

    ORRIN_ASSIGN_OR_RETURN(auto size_line, ScalaReader::next_required_line(cursor));
    ORRIN_ASSIGN_OR_RETURN(auto size, ScalaReader::parse_count(size_line));
    // Has to come before degrees is sized below, because the count is whatever the file claims.
    if (size > kMaxMapEntries) return line_failure(size_line.number, "keyboard map exceeds 4096 entries");

    // The order of this array is the order of the lines in the file, and to_kbm_text writes the
    // same one.
    std::uint8_t* keys[] = {&map.first_key, &map.last_key, &map.middle_key, &map.reference_key};
    for (std::uint8_t* key : keys) {
        ORRIN_ASSIGN_OR_RETURN(auto line, ScalaReader::next_required_line(cursor));
        ORRIN_ASSIGN_OR_RETURN(auto value, ScalaReader::parse_key(line));
        *key = value;
    }

    ORRIN_ASSIGN_OR_RETURN(auto hz_line, ScalaReader::next_required_line(cursor));
    auto hz = parse_double_whole(ScalaReader::first_token(hz_line));
    if (!hz) return line_failure(hz_line.number, "invalid reference frequency");
    map.reference_hz = *hz;

    ORRIN_ASSIGN_OR_RETURN(auto octave_line, ScalaReader::next_required_line(cursor));
    ORRIN_ASSIGN_OR_RETURN(auto octave, ScalaReader::parse_signed(octave_line));
    map.formal_octave = octave;

    map.degrees.assign(size, std::nullopt);
    for (auto& entry : map.degrees) {
        auto line = ScalaReader::next_line(cursor, false);
        // Entries missing at the end are allowed and stay unmapped: a size of 12 followed by 7
        // lines leaves the last 5 empty. A scale, in contrast, must supply all its declared
        // pitches.
        if (!line) break;
        const std::string_view token = ScalaReader::first_token(*line);
        if (token == "x" || token == "X") continue;
        ORRIN_ASSIGN_OR_RETURN(auto degree, ScalaReader::parse_signed(*line));
        entry = degree;
    }
    // Finds a further non-blank, non-comment line after the last declared entry. When the loop
    // stopped early there is nothing left to find.
    if (auto extra = ScalaReader::next_line(cursor, false)) {
        return line_failure(extra->number, "data after declared map size");
    }
    ORRIN_TRY(map.validate());
    return map;
}

Result<KeyboardMapping, TuningError> parse_keyboard_map(std::span<const std::uint8_t> bytes) {
    ORRIN_ASSIGN_OR_RETURN(auto text, ScalaReader::read_text(bytes));
    return parse_keyboard_map(std::string_view(text));
}

Result<Scale, TuningError> parse_scala_scale(std::span<const std::uint8_t> bytes) {
    ORRIN_ASSIGN_OR_RETURN(auto text, ScalaReader::read_text(bytes));
    ORRIN_TRY(ScalaReader::check_size(text.size()));
    ScalaLines cursor = ScalaReader::lines(text);
    // The description is the one line that may be blank, so blanks are kept here. Skipping them
    // would take the count line as the name of an unnamed scale.
    auto description = ScalaReader::next_line(cursor, true);
    if (!description) return file_failure("missing scale description");
    Scale scale;
    scale.name = std::string(description->text);
    ORRIN_ASSIGN_OR_RETURN(auto count_line, ScalaReader::next_required_line(cursor));
    ORRIN_ASSIGN_OR_RETURN(auto count, ScalaReader::parse_count(count_line));
    // Bounds the declared count before the reserve below allocates for it.
    if (count > kMaxDegrees) return line_failure(count_line.number, "scale exceeds 4096 degrees");
    scale.intervals.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        ORRIN_ASSIGN_OR_RETURN(auto line, ScalaReader::next_required_line(cursor));
        ORRIN_ASSIGN_OR_RETURN(auto interval, ScalaReader::parse_pitch_line(line));
        scale.intervals.push_back(interval);
    }
    if (auto extra = ScalaReader::next_line(cursor, false)) {
        return line_failure(extra->number, "data after declared scale size");
    }
    ORRIN_TRY(scale.validate());
    return scale;
}

Result<KeyboardMapping, TuningError> parse_scala_keyboard_map(std::span<const std::uint8_t> bytes) {
    return parse_keyboard_map(bytes);
}

// Produces text that parse_scala_scale can read back. The opening "!" line is a comment and so is
// skipped on reading; surrounding white space in the name is trimmed at that point.
Result<std::string, TuningError> write_scala_scale(const Scale& scale) {
    ORRIN_TRY(scale.validate());
    // A line break would push the rest of the name into the count line, and a name starting with
    // "!" would be skipped as a comment, leaving the count to be read as the description.
    if (scale.name.find_first_of("\n\r") != std::string::npos || trim_white_space(scale.name).starts_with('!')) {
        return file_failure("description cannot be a comment or contain line breaks");
    }
    std::string out = "! Exported by raver-uzad\n";
    fmt::format_to(std::back_inserter(out), "{}\n{}\n", scale.name, scale.intervals.size());
    for (const Interval& interval : scale.intervals) {
        if (const auto* ratio = std::get_if<Ratio>(&interval.value)) {
            fmt::format_to(std::back_inserter(out), "{}/{}\n", ratio->numerator, ratio->denominator);
            continue;
        }
        // validate() admitted only finite cents, which have a plain decimal form.
        const std::string cents = plain_number_text(std::get<Cents>(interval.value).value);
        out += cents;
        // Whole cents need a decimal point, or the reader would take them for a ratio: "700" means
        // 700/1, "700.0" means 700 cents.
        if (cents.find('.') == std::string::npos) out += ".0";
        out += '\n';
    }
    ORRIN_TRY(ScalaReader::check_size(out.size()));
    return out;
}

// Writes the seven header lines in the order parse_keyboard_map expects, then one line per degree.
// Unmapped entries are written out as "x", so the number of lines matches the declared size and
// later entries keep their positions.
Result<std::string, TuningError> to_kbm_text(const KeyboardMapping& mapping) {
    ORRIN_TRY(mapping.validate());
    std::string out = "! Exported by raver-uzad\n";
    fmt::format_to(std::back_inserter(out), "{}\n{}\n{}\n{}\n{}\n{}\n{}\n", mapping.degrees.size(), mapping.first_key,
                   mapping.last_key, mapping.middle_key, mapping.reference_key, plain_number_text(mapping.reference_hz),
                   mapping.formal_octave);
    for (const auto& entry : mapping.degrees) {
        if (entry) {
            fmt::format_to(std::back_inserter(out), "{}\n", *entry);
        } else {
            out += "x\n";
        }
    }
    if (out.size() > kMaxScalaBytes) return file_failure("Scala file exceeds 1 MiB");
    return out;
}

}  // namespace orrin::synth::tuning
