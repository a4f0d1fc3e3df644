// Value texts, unit labels and names in the interface language. Every text
// goes through the application's catalog of the interface language; the
// IEEE-754 value texts stay English.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/node_kind.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/workbench/parameter_value.hpp"

namespace orrin::vale::workbench {

using ulvar::kit::Catalog;

// The application's texts (keyed by their English wording) in the interface
// language stored in the GUI's memory: zh-CN's record for Simplified Chinese,
// English, whose lookups give their key, for every other language.
Catalog app_catalog(ulvar::gui::Context& ctx);

// Fills each "{}" of a template with the next value, in order.
std::string fill_in_order(std::string_view templ, std::initializer_list<std::string_view> values);
// The same into `out` (replaced), for texts drawn every frame.
void fill_in_order_into(std::string& out, std::string_view templ, std::initializer_list<std::string_view> values);

// ---- Numbers ----

// The shortest text that reads back at the precision, without exponent
// ("0.5", "-0", "NaN", "inf").
std::string shortest_text(double value, bool binary64);
// Exactly zero and magnitudes in [0.0001, 1000000) (judged in binary64,
// before narrowing) plain, the others as "1.234e-5", "2.5e6".
std::string format_compact_number(double value, bool binary64);
// The shortest digits as "1.5e6", "-2.5e-7", "5e0"; as shortest_text for
// values that are not finite.
std::string exponent_text(double value, bool binary64);

// ---- Parameters ----

// "Hz", "ms", … by the unit; "semitones", "cent", "cycles" and "units/s"
// translated; empty for plain numbers and choices.
std::string descriptor_unit_label(const Catalog& catalog, const synth::ParameterDescriptor& descriptor);
// Range, control smoothing and the parameter's canonical name, three lines.
std::string parameter_hover_text(const Catalog& catalog, const synth::ParameterDescriptor& descriptor);
// The label translated, a " · bank #N" suffix kept.
std::string translate_bank_label(const Catalog& catalog, std::string_view label);

// "{name} binary64: {value}\nIEEE-754 bits: 0x{16 hex digits}" (binary32: 8).
std::string exact_value_text(std::string_view name, const ParameterValue& value);
std::string base_target_text(const ParameterValue& base, const ParameterValue& target);
std::string live_value_hover_text(const ParameterValue& value, bool is_parameter);

// "{name}: {value}" with both parts and the template looked up.
std::string name_value_text(const Catalog& catalog, std::string_view name_key, std::string_view value_key);
// The same into `out` (replaced), for texts drawn every frame.
void name_value_text_into(std::string& out, const Catalog& catalog, std::string_view name_key,
                          std::string_view value_key);

// ---- Names ----

// The 38 module kind keys by kind, also the English display names.
extern const std::array<std::string_view, synth::kNodeKindCount> MODULE_KIND_NAMES;
std::string module_kind_key(synth::NodeKindCode kind);
std::string translated_module_kind_name(const Catalog& catalog, synth::NodeKindCode kind);
// The same as a view into the names or the catalog, for texts drawn every frame.
std::string_view translated_module_kind_view(const Catalog& catalog, synth::NodeKindCode kind);
// A port or signal name ("slope_offset") for display: words with spaces in
// English; in Simplified Chinese the whole name's entry, else part by part.
std::string translate_port_name(const Catalog& catalog, std::string_view name);
// The same appended to `out`, for texts drawn every frame.
void append_port_name(std::string& out, const Catalog& catalog, std::string_view name);

}  // namespace orrin::vale::workbench
