/*
 * Turns numbers, parameters, module kinds and port names into the text the workbench shows. The
 * number functions share one path: narrow to the displayed precision, handle NaN and infinities,
 * then write the shortest digits in plain or exponent form. The label functions look their English
 * text up in the Catalog passed in, which app_catalog picks by interface language. Some results
 * serve as keys as well as text, so changing a string can affect more than the display.
 */
#include "orrin/vale/workbench/language/texts.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "orrin/base/shortest_digits.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/ui/setup.hpp"

namespace orrin::vale::workbench {

using ulvar::kit::MessageArg;
using ulvar::kit::catalog_format::format_message;

Catalog app_catalog(ulvar::gui::Context& ctx) { return ui::APP_TEXTS.for_language(ui::interface_language(ctx)); }

namespace {

// NaN, inf and -inf, which have no digits; none for finite values.
const char* non_finite_text(double value) noexcept {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return nullptr;
}

// The cast selects the float overload. Digits that are shortest for a double would show the
// rounding noise of a widened float: 0.1f would read 0.10000000149011612 instead of 0.1.
ShortestDigits digits_of(double value, bool binary64) noexcept {
    return binary64 ? shortest_digits(value) : shortest_digits(static_cast<float>(value));
}

// The string is first sized to the room the digits may need, then cut to the end pointer the
// writer returns.
std::string plain(const ShortestDigits& d) {
    std::string out(plain_decimal_size(d), '\0');
    out.resize(static_cast<std::size_t>(write_plain_decimal(d, out.data()) - out.data()));
    return out;
}

// Puts the point after the first digit, so digits 125 with exponent -7 give "1.25e-7". A single
// digit gets no point, as in "1e6". At least one digit must be present.
std::string exponent_form(const ShortestDigits& d) {
    std::string out;
    if (d.negative) out += '-';
    out += d.digits[0];
    if (d.count > 1) {
        out += '.';
        out.append(d.digits + 1, d.count - 1);
    }
    out += 'e';
    out += std::to_string(d.exponent);
    return out;
}

// The value in the precision it is shown in.
double narrowed(double value, bool binary64) noexcept {
    return binary64 ? value : static_cast<double>(static_cast<float>(value));
}

// Writes the highest nibble first at a fixed width, so leading zeros are kept and the bit patterns
// have equal length.
void append_hex(std::string& out, std::uint64_t bits, int digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = digits - 1; i >= 0; --i) out += kHex[(bits >> (4 * i)) & 0xf];
}

// " binary64: {value}\nIEEE-754 bits: 0x{bits}" and the binary32 form.
void append_exact(std::string& out, const ParameterValue& value, std::string_view word64, std::string_view word32) {
    const double v = widened(value);
    out += is_double(value) ? word64 : word32;
    out += format_compact_number(v, is_double(value));
    out += "\nIEEE-754 bits: 0x";
    if (is_double(value)) {
        append_hex(out, std::bit_cast<std::uint64_t>(v), 16);
    } else {
        // The bits come from the stored float, not from `v`: widening changes the pattern. A
        // binary32 value of 1 must read 3f800000.
        append_hex(out, std::bit_cast<std::uint32_t>(std::get<parameter_value::Single>(value).value), 8);
    }
}

bool has_ascii_letter(std::string_view text) noexcept {
    for (const char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    }
    return false;
}

}  // namespace

std::string shortest_text(double value, bool binary64) {
    const double v = narrowed(value, binary64);
    if (const char* text = non_finite_text(v)) return text;
    return plain(digits_of(v, binary64));
}

// Zero and magnitudes from 0.0001 up to but not including 1000000 are written plainly; the rest
// use an exponent. So 999999 stays "999999", while 1000000 becomes "1e6".
std::string format_compact_number(double value, bool binary64) {
    const double v = narrowed(value, binary64);
    if (const char* text = non_finite_text(v)) return text;
    const double magnitude = std::fabs(value);
    if (value == 0.0 || (magnitude >= 0.0001 && magnitude < 1000000.0)) return plain(digits_of(v, binary64));
    return exponent_form(digits_of(v, binary64));
}

std::string exponent_text(double value, bool binary64) {
    const double v = narrowed(value, binary64);
    if (const char* text = non_finite_text(v)) return text;
    return exponent_form(digits_of(v, binary64));
}

// Unit symbols are returned as they stand, and units written as words go through the catalog.
// Units without a case give an empty string.
std::string descriptor_unit_label(const Catalog& catalog, const synth::ParameterDescriptor& descriptor) {
    using U = synth::ParameterUnit;
    const auto translated = [&](std::string_view key) { return std::string(catalog.lookup(key)); };
    switch (descriptor.unit) {
        case U::Hertz: return "Hz";
        case U::Milliseconds: return "ms";
        case U::HalfSteps: return translated("semitones");
        case U::Cents: return translated("cent");
        case U::Phase: return translated("cycles");
        case U::ModulationIndex: return "rad";
        case U::Decibels: return "dB";
        case U::Slope: return "dB/oct";
        case U::Q: return "Q";
        case U::Rate: return translated("units/s");
        default: return {};
    }
}

std::string parameter_hover_text(const Catalog& catalog, const synth::ParameterDescriptor& descriptor) {
    // Kept in a named local, like the strings below, because the message arguments hold views into
    // them until the text is formatted.
    const auto id = descriptor.parameter.text();
    const std::string unit = descriptor_unit_label(catalog, descriptor);
    const std::string minimum = shortest_text(descriptor.minimum, false);
    const std::string maximum = shortest_text(descriptor.maximum, false);
    const std::string ms = shortest_text(descriptor.smoothing_ms, false);
    const MessageArg args[] = {{"id", id.view()}, {"unit", unit}, {"min", minimum}, {"max", maximum}, {"ms", ms}};
    return format_message(
        catalog.lookup("Range: {min} \u2026 {max} {unit}\nControl smoothing: {ms} ms\nParameter: {id}"), args);
}

// Translates the name and the bank pattern separately, so the catalog needs no entry per bank
// number. "Filter · bank #3" is looked up as "Filter" and refilled with bank "3"; a label without
// the bank part is looked up whole.
std::string translate_bank_label(const Catalog& catalog, std::string_view label) {
    constexpr std::string_view kBank = " \u00b7 bank #";
    const std::size_t at = label.find(kBank);
    if (at == std::string_view::npos) return std::string(catalog.lookup(label));
    const MessageArg args[] = {{"name", catalog.lookup(label.substr(0, at))},
                               {"bank", label.substr(at + kBank.size())}};
    return format_message(catalog.lookup("{name} \u00b7 bank #{bank}"), args);
}

// For the name "Base" and a binary32 value of 1 this gives "Base binary32: 1", followed by a
// second line with the bits 0x3f800000.
std::string exact_value_text(std::string_view name, const ParameterValue& value) {
    std::string out(name);
    append_exact(out, value, " binary64: ", " binary32: ");
    return out;
}

std::string base_target_text(const ParameterValue& base, const ParameterValue& target) {
    return exact_value_text("Base", base) + "\n" + exact_value_text("Target", target);
}

std::string live_value_hover_text(const ParameterValue& value, bool is_parameter) {
    std::string out = is_parameter
                          ? "Effective parameter after smoothing and modulation, before processor configuration."
                          : "Published module output at the recorded graph sub-sample.";
    out += '\n';
    append_exact(out, value, "Binary64: ", "Binary32: ");
    return out;
}

std::string name_value_text(const Catalog& catalog, std::string_view name_key, std::string_view value_key) {
    std::string out;
    name_value_text_into(out, catalog, name_key, value_key);
    return out;
}

void name_value_text_into(std::string& out, const Catalog& catalog, std::string_view name_key,
                          std::string_view value_key) {
    const MessageArg args[] = {{"name", catalog.lookup(name_key)}, {"value", catalog.lookup(value_key)}};
    ulvar::kit::catalog_format::format_message_into(out, catalog.lookup("{name}: {value}"), args);
}

// Indexed by the numeric NodeKindCode, so the order must follow that enum. The strings are also
// catalog keys and, through module_kind_key, part of the add menu's element names; rewording one
// affects both.
const std::array<std::string_view, synth::kNodeKindCount> MODULE_KIND_NAMES = {
    "performance",
    "oscillator",
    "sync oscillator",
    "multi wave oscillator",
    "wavefolder",
    "comb resonator",
    "unison",
    "fm operator",
    "additive",
    "wavetable",
    "lfo",
    "envelope",
    "filter",
    "state variable filter",
    "ladder filter",
    "filter bank",
    "mixer",
    "vca",
    "math",
    "noise",
    "colored noise",
    "physical noise",
    "sample hold",
    "sample hold bank",
    "trigger delay",
    "slew",
    "step sequencer",
    "musical clock",
    "sequential switch",
    "control sequencer",
    "unit delay",
    "constant",
    "output",
    "contour envelope",
    "function generator",
    "spectral morph",
    "sample player",
    "granular",
};

std::string module_kind_key(synth::NodeKindCode kind) {
    // The modulo keeps the index inside the table: a code beyond its end wraps to some other
    // kind's name instead of reading out of bounds.
    return std::string(MODULE_KIND_NAMES[static_cast<std::size_t>(kind) % MODULE_KIND_NAMES.size()]);
}

std::string_view translated_module_kind_view(const Catalog& catalog, synth::NodeKindCode kind) {
    const std::string_view key = MODULE_KIND_NAMES[static_cast<std::size_t>(kind) % MODULE_KIND_NAMES.size()];
    // The keys are already the English text, so English skips the lookup.
    if (catalog.active == ulvar::kit::Language::English) return key;
    return catalog.lookup(key);
}

std::string translated_module_kind_name(const Catalog& catalog, synth::NodeKindCode kind) {
    return std::string(translated_module_kind_view(catalog, kind));
}

std::string translate_port_name(const Catalog& catalog, std::string_view name) {
    std::string out;
    append_port_name(out, catalog, name);
    return out;
}

// Appends to `out` and leaves what the caller already had there untouched. Outside simplified
// Chinese, the underscores of the added part become spaces, so "gate_in" reads "gate in".
void append_port_name(std::string& out, const Catalog& catalog, std::string_view name) {
    if (catalog.active != ulvar::kit::Language::ChineseSimplified) {
        const std::size_t from = out.size();
        out += name;
        std::replace(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), '_', ' ');
        return;
    }
    // An entry for the complete name takes precedence over one pieced together from its words. A
    // lookup that returns its own key counts as having no entry.
    if (const std::string_view whole = catalog.lookup(name); whole != name) {
        out += whole;
        return;
    }
    // Part by part; a word without an entry gives the whole name untranslated.
    const std::size_t from = out.size();
    std::string_view rest = name;
    while (true) {
        const std::size_t cut = rest.find('_');
        const std::string_view part = rest.substr(0, cut);
        // Splits trailing digits off the part, so numbered ports share one entry: "in12" is looked
        // up as "in" and the 12 is added back.
        std::size_t word_end = part.size();
        while (word_end > 0 && part[word_end - 1] >= '0' && part[word_end - 1] <= '9') --word_end;
        const std::string_view word = part.substr(0, word_end);
        std::string_view digits = part.substr(word_end);
        const std::string_view translated = catalog.lookup(word);
        // A word without ASCII letters needs no translation and may pass through unchanged, so it
        // does not count as a missing entry.
        if (translated == word && has_ascii_letter(word)) {
            // Drops the parts already appended by this call, so the result does not mix translated
            // and untranslated words.
            out.resize(from);
            out += name;
            return;
        }
        out += has_ascii_letter(word) ? translated : word;
        if (!digits.empty()) {
            // The run's decimal value: leading zeros go, also for runs too
            // long for a number.
            while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
            out += digits;
        }
        if (cut == std::string_view::npos) break;
        // Steps over the underscore too, so translated parts are joined without a separator.
        rest.remove_prefix(cut + 1);
    }
}

std::string fill_in_order(std::string_view templ, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(templ.size() + 64);
    fill_in_order_into(out, templ, values);
    return out;
}

// Replaces the "{}" marks from left to right: "{} of {}" with "2" and "5" gives "2 of 5". Marks
// left over once the values run out stay as literal text, and surplus values are ignored. `out` is
// cleared first, so neither the template nor the values may be views into it.
void fill_in_order_into(std::string& out, std::string_view templ, std::initializer_list<std::string_view> values) {
    out.clear();
    auto next = values.begin();
    for (std::size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] == '{' && i + 1 < templ.size() && templ[i + 1] == '}' && next != values.end()) {
            // The value goes straight to the output and is not scanned again, so a "{}" inside it
            // is kept as text.
            out += *next++;
            ++i;
        } else {
            out += templ[i];
        }
    }
}

}  // namespace orrin::vale::workbench
