/*
 * Converts the tempo map between its document form and rows of editable text. Reading goes field
 * by field, stops at the first text it cannot parse, and validates the map as a whole only once
 * all rows and the sampling interval are in. Writing uses the shortest decimal text for each
 * number. The frame count parser and the decimal formatter also serve the automation editor.
 */
#include "orrin/vale/state/tempo_form.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include "orrin/base/shortest_digits.hpp"

namespace orrin::vale::app {

namespace {

std::string_view trimmed(std::string_view text) noexcept {
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The whole trimmed text must be a number: "1e2" gives 100, while "120 bpm" and "+120" give
// nothing, as from_chars takes no leading plus. Whether the number makes sense as a position or
// tempo is left to the map's validation.
std::optional<double> parse_decimal(std::string_view text) noexcept {
    text = trimmed(text);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

template <class Float>
std::string shortest_text(Float value) {
    // These values have no decimal digits to lay out, so they are answered before the digit
    // conversion.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    const ShortestDigits digits = shortest_digits(value);
    std::string out(plain_decimal_size(digits), '\0');
    // The buffer is allocated at the size computed for the digits, then cut to the end that the
    // writer returns.
    out.resize(static_cast<std::size_t>(write_plain_decimal(digits, out.data()) - out.data()));
    return out;
}

}  // namespace

// Zero is accepted here. Surrounding white space and one plus are allowed, so " +480 " gives 480;
// "4294967296" does not fit 32 bits and gives nothing.
std::optional<std::uint32_t> parse_frame_count(std::string_view text) noexcept {
    text = trimmed(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars would take a "-" after the "+"; digits only.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string shortest_decimal(double value) { return shortest_text(value); }
// Kept apart from the double overload so that 0.1f prints as "0.1" and not as the longer decimal
// of its widened value.
std::string shortest_decimal(float value) { return shortest_text(value); }

// The position is read first, so a row with two bad fields reports the position.
Result<synth::TempoPoint, std::string> parse_tempo_row(const TempoRow& row) {
    const auto beat = parse_decimal(row.beat);
    if (!beat) return fail(std::string(kTempoPositionText));
    const auto bpm = parse_decimal(row.tempo);
    if (!bpm) return fail(std::string(kTempoBpmText));
    return synth::TempoPoint{*beat, *bpm, static_cast<synth::TempoCurve>(row.curve)};
}

TempoRow format_tempo_row(const synth::TempoPoint& point) {
    return {shortest_decimal(point.beat), shortest_decimal(point.bpm), static_cast<std::uint8_t>(point.curve)};
}

// Has three outcomes: an error text, an empty optional when the form is disabled, or a validated
// map. A disabled form is not parsed at all, so bad text in its rows does no harm.
Result<std::optional<synth::TempoAutomation>, std::string> build_tempo_map(const TempoForm& form) {
    if (!form.enabled) return std::optional<synth::TempoAutomation>{};
    synth::TempoAutomation map;
    map.points.reserve(form.rows.size());
    for (const TempoRow& row : form.rows) {
        ORRIN_ASSIGN_OR_RETURN(synth::TempoPoint point, parse_tempo_row(row));
        map.points.push_back(point);
    }
    const auto interval = parse_frame_count(form.interval);
    if (!interval) return fail(std::string(kTempoStepText));
    map.sampling.quantum_frames = *interval;
    if (auto checked = map.validate(); !checked) return fail(checked.error().message());
    return std::optional(std::move(map));
}

TempoForm tempo_form_from_document(const std::optional<synth::TempoAutomation>& document) {
    TempoForm form;
    if (!document) return form;
    form.enabled = true;
    // Drops whatever rows a fresh form starts with, so that the result holds exactly the
    // document's points.
    form.rows.clear();
    form.rows.reserve(document->points.size());
    for (const synth::TempoPoint& point : document->points) form.rows.push_back(format_tempo_row(point));
    form.interval = std::to_string(document->sampling.quantum_frames);
    return form;
}

}  // namespace orrin::vale::app
