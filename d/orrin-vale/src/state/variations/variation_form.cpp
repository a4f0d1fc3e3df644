/*
 * Holds the variation form as typed text and converts it to and from a generation request.
 * sync_controls builds a row for each parameter of the given modules, parse_request reads the text
 * into numbers, and restore_request writes a request back into the fields. Snapshots record the
 * text so that callers can tell whether the form changed while a job ran. Rows are matched to
 * parameters by key, so the rows should be synchronised with the current design before they are
 * parsed.
 */
#include "orrin/vale/state/variation_form.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "orrin/base/shortest_digits.hpp"
#include "orrin/base/unicode/case.hpp"
#include "orrin/base/white_space.hpp"
#include "orrin/vale/state/sound_metadata_form.hpp"

namespace orrin::vale::app {

namespace {

// Surrounding white space and one leading plus are allowed: " +42 " gives 42. Empty text, "-1", "+
// 4" and "4x" give none, and so does a number too large for T, such as 300 for eight bits.
template <class T>
std::optional<T> parse_unsigned_text(std::string_view text) {
    text = trim_white_space(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A finite decimal number; a leading "+" is allowed as by the usual syntax.
std::optional<float> parse_number_text(std::string_view text) {
    text = trim_white_space(text);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // from_chars accepts a minus itself, so without this test "+-3" would be read as -3.
        if (text.starts_with('-')) return std::nullopt;
    }
    float value = 0.0f;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // from_chars reads "inf" and "nan" without an error, hence the finite test. Comparing the end
    // refuses trailing text, as in "1.5 Hz".
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string row_label(const VariationModule& module, const VariationParameter& parameter) {
    return "#" + std::to_string(module.key.module) + " \u00b7 " + module.kind_name + " \u00b7 " + parameter.label;
}

}  // namespace

// A value that is not finite gives empty text, which parse_number_text refuses, so it cannot come
// back as a number.
std::string variation_number_text(float value) {
    if (!std::isfinite(value)) return {};
    const ShortestDigits digits = shortest_digits(value);
    // The text is allocated at the size computed for the digits, written in place, and cut to
    // where the writer stopped.
    std::string text(plain_decimal_size(digits), '\0');
    text.resize(static_cast<std::size_t>(write_plain_decimal(digits, text.data()) - text.data()));
    return text;
}

// Takes 45 percent of the rate, held within 8000 to 384000. A rate of 48000 gives 21600; 16000
// would give 7200 and is raised to 8000.
float variation_rate_cap(std::uint32_t rate) {
    return std::clamp(0.45f * static_cast<float>(rate), 8000.0f, 384000.0f);
}

void VariationForm::sync_controls(std::span<const VariationModule> modules, std::uint32_t preview_rate) {
    // The order counts as well: the same modules in another order rebuild the rows, which then
    // follow the new order.
    const bool same = keys.size() == modules.size() &&
                      std::ranges::equal(keys, modules, [](const VariationModuleKey& k, const VariationModule& m) {
                          return k == m.key;
                      });
    if (same) return;
    std::vector<VariationControlRow> rebuilt;
    for (const VariationModule& module : modules) {
        for (const VariationParameter& parameter : module.parameters) {
            const synth::ParameterKey key{synth::NodeId{module.key.module}, parameter.id};
            // A row whose parameter still exists moves over with its typed limits and its vary
            // mark. Rows of removed parameters disappear with the old list.
            const auto kept = std::ranges::find_if(rows, [&](const VariationControlRow& r) { return r.key == key; });
            if (kept != rows.end()) {
                rebuilt.push_back(std::move(*kept));
                continue;
            }
            std::optional<float> maximum = parameter.maximum;
            // At a rate of 48000 the cap is 21600: a maximum of 30000 is lowered to it, 5000
            // stays, and a missing maximum becomes 21600.
            if (parameter.capped_by_rate) {
                const float cap = variation_rate_cap(preview_rate);
                maximum = maximum ? std::min(*maximum, cap) : cap;
            }
            VariationControlRow row;
            row.label = row_label(module, parameter);
            row.key = key;
            row.minimum = variation_number_text(parameter.minimum);
            // A parameter without a maximum gets an empty field, which parse_request refuses once
            // the row is set to vary, so the user has to enter a limit.
            row.maximum = maximum ? variation_number_text(*maximum) : std::string();
            // The label is lowered here once, so that filtering does not have to convert it for
            // every search.
            row.search = unicode::lower_case(row.label) + " " + parameter.canonical_name;
            rebuilt.push_back(std::move(row));
        }
    }
    rows = std::move(rebuilt);
    // The keys are stored with the rows they describe; the next call compares against them to
    // decide whether to rebuild.
    keys.clear();
    for (const VariationModule& module : modules) keys.push_back(module.key);
}

// Stops at the first field that cannot be read and returns a message naming it. Nothing in the
// form is changed.
Result<sound_design::VariationRequest, std::string> VariationForm::parse_request(std::uint32_t preview_rate) const {
    sound_design::VariationRequest request;
    const auto seed_value = parse_unsigned_text<std::uint64_t>(seed);
    if (!seed_value) return fail(std::string("Seed must be an unsigned 64-bit integer"));
    const auto amount_value = parse_number_text(amount);
    if (!amount_value) return fail(std::string("Amount must be a number within 0..1"));
    const auto count = parse_unsigned_text<std::uint8_t>(candidates);
    if (!count) return fail(std::string("Candidate count must be within 1..8"));
    for (const VariationControlRow& row : rows) {
        // Rows that do not vary are skipped before parsing, so unreadable text in them does not
        // block a request.
        if (!row.vary) continue;
        const auto minimum = parse_number_text(row.minimum);
        if (!minimum) return fail(row.label + ": minimum must be a physical number");
        const auto maximum = parse_number_text(row.maximum);
        if (!maximum) return fail(row.label + ": maximum must be a physical number");
        request.targets.push_back({row.key, *minimum, *maximum});
    }
    request.version = 1;
    request.seed = *seed_value;
    request.amount = *amount_value;
    request.candidates = *count;
    request.sample_rate = preview_rate;
    return request;
}

// Keeps the text and not the parsed numbers, so retyping 0.5 as 0.50 counts as a change. The rate
// is stored too, since the same text at another rate asks for something else.
VariationFormSnapshot VariationForm::snapshot(std::uint32_t preview_rate) const {
    VariationFormSnapshot taken{seed, amount, candidates, {}, preview_rate};
    taken.rows.reserve(rows.size());
    for (const VariationControlRow& row : rows) {
        taken.rows.push_back({row.key.node.value, row.key.parameter, row.vary, row.minimum, row.maximum});
    }
    return taken;
}

bool VariationForm::snapshot_equals(const VariationFormSnapshot& a, const VariationFormSnapshot& b) {
    return a.seed == b.seed && a.amount == b.amount && a.candidates == b.candidates && a.sample_rate == b.sample_rate &&
           a.rows == b.rows;
}

// Numbers are written with the same formatter that sync_controls uses, so restored fields look
// like generated ones.
void VariationForm::restore_request(std::span<const VariationModule> modules,
                                    const sound_design::VariationRequest& request, std::uint32_t preview_rate) {
    open = true;
    seed = std::to_string(request.seed);
    amount = variation_number_text(request.amount);
    candidates = std::to_string(request.candidates);
    // The rows must match the given modules before the targets can be written into them.
    sync_controls(modules, preview_rate);
    for (VariationControlRow& row : rows) {
        const auto target =
            std::ranges::find_if(request.targets, [&](const sound_design::Target& t) { return t.key == row.key; });
        if (target == request.targets.end()) continue;
        row.vary = true;
        row.minimum = variation_number_text(target->minimum);
        row.maximum = variation_number_text(target->maximum);
    }
}

std::vector<std::string> variation_filter_terms(std::string_view filter) { return library_query_terms(filter); }

// Each term must occur somewhere in the row's search text, in any order. An empty list of terms
// shows every row.
bool variation_row_listed(const VariationControlRow& row, const std::vector<std::string>& terms) {
    return std::ranges::all_of(terms,
                               [&](const std::string& term) { return row.search.find(term) != std::string::npos; });
}

// Zero is tested first because count - 1 would wrap around. Index 7 with 4 candidates gives 3.
std::uint64_t variation_selected_candidate(std::uint64_t index, std::size_t count) {
    return count == 0 ? 0 : std::min<std::uint64_t>(index, count - 1);
}

}  // namespace orrin::vale::app
