/*
 * Turns numbers into text, builds the settings for each kind of numeric field, and shows a value
 * as a field that can be dragged or typed into. A settings factory pairs a range and a text format
 * with the check that judges typed input. The number_field overloads widen their value to double
 * and pass the shared template a callback that narrows the result back to the stored type. While a
 * gesture runs, the edit lives in a draft held by the caller's cache under the field's id, and the
 * bound variable is written only when the gesture ends.
 */
#include "orrin/vale/workbench/panels/number_field.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "orrin/ulvar/gui/widgets/drag_value.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/ui_context.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;

namespace {

// Truncated toward zero, then clamped; NaN gives 0.
double clamped_integer(double value, double minimum, double maximum) noexcept {
    // NaN must leave here: both comparisons below are false for it, so it would come back
    // unchanged and the callers' integer casts would be undefined. With bounds 0 and 255, 255.9
    // gives 255 and 300 also gives 255.
    if (std::isnan(value)) return 0.0;
    const double t = std::trunc(value);
    return t < minimum ? minimum : (t > maximum ? maximum : t);
}

// Casting a double outside the target range is undefined, so both ends are handled before the
// cast. The negated test catches NaN together with zero and negatives. The upper limit is 2^64,
// the first double that no longer fits; the next one below it is 2^64 - 2048, which does.
std::uint64_t saturated_u64(double value) noexcept {
    if (!(value > 0.0)) return 0;
    if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

}  // namespace

// Replaces the content of out and never appends. The integer formats truncate and clamp to their
// type first, so U8 prints 300 as "255" and -3 as "0".
void format_number_field(NumberFormat format, double value, std::string& out) {
    switch (format) {
        case NumberFormat::DoubleDecimal: out = shortest_text(value, true); return;
        case NumberFormat::SingleDecimal: out = shortest_text(value, false); return;
        case NumberFormat::ShortestSingle:
        case NumberFormat::ShortestDouble: {
            const bool binary64 = format == NumberFormat::ShortestDouble;
            out = shortest_text(value, binary64);
            std::string exponent = exponent_text(value, binary64);
            // The exponent form has to be strictly shorter to win; on a tie the plain form stays.
            if (exponent.size() < out.size()) out = std::move(exponent);
            return;
        }
        case NumberFormat::I32:
            out = std::to_string(static_cast<std::int64_t>(clamped_integer(value, -2147483648.0, 2147483647.0)));
            return;
        case NumberFormat::U8: out = std::to_string(static_cast<int>(clamped_integer(value, 0, 255))); return;
        case NumberFormat::U16: out = std::to_string(static_cast<int>(clamped_integer(value, 0, 65535))); return;
        case NumberFormat::U64: out = std::to_string(saturated_u64(std::trunc(value))); return;
    }
}

namespace {

using M = TextCheckMember;

NumberFieldSettings make(double minimum, double maximum, bool integer, NumberFormat format, TextCheck check) {
    return {minimum, maximum, integer, format, check};
}

// Starts a check with the fields every factory shares. Checks that need a descriptor, a law, a
// largest count or bounds get them from the factory afterwards.
TextCheck member(M m, bool binary64 = true, bool whole = false) {
    TextCheck check;
    check.member = m;
    check.binary64 = binary64;
    check.whole = whole;
    return check;
}

}  // namespace

// The check stores the descriptor's address, so the descriptor must outlive the settings. A
// discrete scale makes the field an integer one, which gives it a drag speed of 1.0 and no
// decimals.
NumberFieldSettings NumberFieldSettings::parameter_single(const synth::ParameterDescriptor& descriptor) {
    TextCheck check = member(M::Parameter, false);
    check.descriptor = &descriptor;
    const bool discrete = descriptor.scale == synth::ParameterScale::Discrete;
    return make(descriptor.minimum, descriptor.maximum, discrete, NumberFormat::ShortestSingle, check);
}

NumberFieldSettings NumberFieldSettings::parameter_double(const synth::ParameterDescriptor& descriptor) {
    TextCheck check = member(M::Parameter, true);
    check.descriptor = &descriptor;
    const bool discrete = descriptor.scale == synth::ParameterScale::Discrete;
    return make(descriptor.minimum, descriptor.maximum, discrete, NumberFormat::ShortestDouble, check);
}

// The law's own precision decides both how typed text is read and how the value is printed, so the
// two cannot disagree. The check points at the law, which must outlive the settings.
NumberFieldSettings NumberFieldSettings::control_law(const synth::ControlLaw& law) {
    TextCheck check = member(M::ControlLaw, law.binary64);
    check.law = &law;
    return make(law.minimum, law.maximum, law.scale == synth::ControlLaw::kDiscrete,
                law.binary64 ? NumberFormat::DoubleDecimal : NumberFormat::SingleDecimal, check);
}

// No pointer is stored here: the member value alone tells the check which law to look up when text
// arrives.
NumberFieldSettings NumberFieldSettings::master_fine_tune() {
    const auto& law = synth::ControlLaw::of(synth::GlobalControl::MasterFineTune);
    return make(law.minimum, law.maximum, false, NumberFormat::SingleDecimal, member(M::MasterFineTune, false));
}

NumberFieldSettings NumberFieldSettings::master_transpose() {
    const auto& law = synth::ControlLaw::of(synth::GlobalControl::MasterTranspose);
    return make(law.minimum, law.maximum, false, NumberFormat::SingleDecimal, member(M::MasterTranspose, false));
}

// The range given to the widget includes its ends, so "above zero" is expressed as the smallest
// positive double. That matches the text check, which refuses 0.
NumberFieldSettings NumberFieldSettings::tempo() {
    return make(std::numeric_limits<double>::denorm_min(), 1000000.0, false, NumberFormat::DoubleDecimal,
                member(M::ClockTempo));
}

// The limits are plus and minus 2^53, the span in which a double holds every integer exactly.
NumberFieldSettings NumberFieldSettings::start_position() {
    return make(-9007199254740992.0, 9007199254740992.0, false, NumberFormat::DoubleDecimal, member(M::ClockPosition));
}

NumberFieldSettings NumberFieldSettings::topology_count(std::uint8_t maximum) {
    TextCheck check = member(M::Count, true, true);
    check.largest_count = maximum;
    return make(1, maximum, true, NumberFormat::U8, check);
}

NumberFieldSettings NumberFieldSettings::comb_lowest_pitch() {
    return make(20, 1000, true, NumberFormat::U16, member(M::CombLowestPitch, true, true));
}

NumberFieldSettings NumberFieldSettings::plain_single(double minimum, double maximum) {
    // Read as binary64 and clamped by the field, then rounded once to f32
    // on write-back.
    return make(minimum, maximum, false, NumberFormat::SingleDecimal, member(M::Finite));
}

NumberFieldSettings NumberFieldSettings::plain_double(double minimum, double maximum) {
    return make(minimum, maximum, false, NumberFormat::DoubleDecimal, member(M::Finite));
}

// The check only asks for a finite whole number; the bounds act through the range given to the
// widget. The caller chooses the format, which should cover the range, or the text would show a
// clamped number.
NumberFieldSettings NumberFieldSettings::plain_integer(NumberFormat format, double minimum, double maximum) {
    return make(minimum, maximum, true, format, member(M::Finite, true, true));
}

// The bounds are stored twice on purpose: the widget's range limits dragging, while the copy in
// the check makes typed text outside them be refused instead of clamped.
NumberFieldSettings NumberFieldSettings::ranged(bool binary64, double minimum, double maximum) {
    TextCheck check = member(M::Ranged, binary64);
    check.minimum = minimum;
    check.maximum = maximum;
    return make(minimum, maximum, false, binary64 ? NumberFormat::DoubleDecimal : NumberFormat::SingleDecimal, check);
}

// The index and the part keep fields with the same name apart. Once a part is given, a missing
// index counts as 0, so "no index" and "index 0" yield the same id there.
gui::Id number_field_id(std::string_view name, std::optional<std::uint64_t> index, std::string_view part) {
    constexpr std::string_view kPrefix = "cold-number";
    if (!part.empty()) return gui::id_of(kPrefix, name, index.value_or(0), part);
    return index ? gui::id_of(kPrefix, name, *index) : gui::id_of(kPrefix, name);
}

// Finds or creates the draft of one field. The cache serves one owner at a time: a different owner
// number empties it, so a draft begun for one owner is never shown for another, even when their
// field ids match.
struct NumberFieldAccess {
    static NumberFieldDraft& draft(NumberFieldCache& cache, std::uint64_t owner, gui::Id id, double current) {
        if (!cache.present_ || cache.owner_ != owner) {
            cache.drafts_.clear();
            cache.present_ = true;
            cache.owner_ = owner;
        }
        const NumberFieldDraft fresh{current, current, false};
        auto found = cache.drafts_.find(id.value());
        const bool inserted = found == cache.drafts_.end();
        if (inserted && !cache.spare_.empty()) {
            // Reuses a spare map node instead of allocating one. The key can only be changed while
            // the node is outside the map, hence extract, rename, then insert.
            auto node = cache.spare_.extract(cache.spare_.begin());
            node.key() = id.value();
            node.mapped() = fresh;
            found = cache.drafts_.insert(std::move(node)).position;
        } else if (inserted) {
            found = cache.drafts_.try_emplace(id.value(), fresh).first;
        }
        // Maps that hand out nodes do not move their elements on insertion, so this reference
        // survives drafts being added for other fields.
        NumberFieldDraft& d = found->second;
        // A value changed from outside (undo, another control) replaces the draft.
        if (!inserted && std::bit_cast<std::uint64_t>(d.seen) != std::bit_cast<std::uint64_t>(current)) {
            // The test compares bits, not values: a change from 0.0 to -0.0 counts, and an
            // unchanged NaN does not look new on each frame. The seen value must move along with
            // the draft, or the next frames would keep overwriting the user's edit.
            d.seen = current;
            d.draft_value = current;
        }
        return d;
    }
};

namespace {

// The field over an f64 view of the value; `write` takes the draft once per
// gesture.
template <class Write>
gui::Response field(gui::Ui& ui, NumberFieldCache& cache, std::uint64_t owner, const NumberFieldKey& key,
                    double current, const NumberFieldSettings& settings, NamedElementList& elements, Write write) {
    const gui::Id id = number_field_id(key.name, key.index, key.part);
    NumberFieldDraft& draft = NumberFieldAccess::draft(cache, owner, id, current);
    // Makes a zero bound take in both signed zeros: -0.0 as the lower end and +0.0 as the upper
    // end, so a clamp that orders the two leaves either one as typed.
    const double minimum = settings.minimum == 0.0 ? -0.0 : settings.minimum;
    const double maximum = settings.maximum == 0.0 ? 0.0 : settings.maximum;
    const NumberFormat format = settings.format;
    const TextCheck& check = settings.check;
    const auto formatter = [format](double v, std::string& out) { format_number_field(format, v, out); };
    const auto parser = [&check](std::string_view text) { return check(text); };
    // The widget works on the draft, not on the caller's variable, and its own state is scoped
    // under the field's id.
    const gui::Response response = ui.push_id(id.value(), [&](gui::Ui& inner) {
        return gui::DragValue(draft.draft_value)
            .speed(settings.integer ? 1.0 : 0.01)
            .max_decimals(settings.integer ? 0 : gui::kMaxDecimals)
            .range(minimum, maximum)
            .formatter(formatter)
            .parser(parser)
            .update_while_editing(false)
            .name(key.name)
            .show(inner);
    });
    elements.record(key.name, response);
    // A new gesture allows one more write. This has to come before the test for the end of a
    // gesture, so that one starting and ending in the same frame is still written.
    if (response.gained_focus || response.drag_started) draft.written = false;
    // Escape is tested first because the field may lose focus in the same frame; the other branch
    // would then write the value being abandoned.
    if (escape_pressed_this_frame(ui.ctx())) {
        draft.draft_value = current;
        gui::DragValue::forget(ui.ctx(), response.id);
    } else if ((response.lost_focus || response.drag_stopped) && !draft.written) {
        // The flag keeps a drag stop and a later focus loss from writing twice. If the stored type
        // rounds the value, the next frame sees a changed current value and refreshes the draft:
        // 0.1 written to a float comes back as 0.10000000149011612.
        write(draft.draft_value);
        draft.written = true;
    }
    return response;
}

}  // namespace

gui::Response number_field(gui::Ui& ui, NumberFieldCache& cache, std::uint64_t owner, const NumberFieldKey& key,
                           double& value, const NumberFieldSettings& settings, NamedElementList& elements) {
    return field(ui, cache, owner, key, value, settings, elements, [&](double v) { value = v; });
}

gui::Response number_field(gui::Ui& ui, NumberFieldCache& cache, std::uint64_t owner, const NumberFieldKey& key,
                           float& value, const NumberFieldSettings& settings, NamedElementList& elements) {
    return field(ui, cache, owner, key, value, settings, elements, [&](double v) { value = static_cast<float>(v); });
}

gui::Response number_field(gui::Ui& ui, NumberFieldCache& cache, std::uint64_t owner, const NumberFieldKey& key,
                           ParameterValue& value, const NumberFieldSettings& settings, NamedElementList& elements) {
    // The text and the check follow the value's own precision.
    NumberFieldSettings own = settings;
    // Works on a copy because the settings belong to the caller; only the format and the check's
    // precision are overridden, while range and check kind stay.
    own.format = is_double(value) ? NumberFormat::DoubleDecimal : NumberFormat::SingleDecimal;
    own.check.binary64 = is_double(value);
    return field(ui, cache, owner, key, widened(value), own, elements, [&](double v) {
        // Keeps the alternative the value already holds, so an edit never changes its precision.
        if (is_double(value)) {
            value = parameter_value::Double{v};
        } else {
            value = parameter_value::Single{static_cast<float>(v)};
        }
    });
}

gui::Response number_field(gui::Ui& ui, NumberFieldCache& cache, std::uint64_t owner, const NumberFieldKey& key,
                           std::uint8_t& value, const NumberFieldSettings& settings, NamedElementList& elements) {
    return field(ui, cache, owner, key, value, settings, elements,
                 [&](double v) { value = static_cast<std::uint8_t>(clamped_integer(v, 0, 255)); });
}

gui::Response number_field(gui::Ui& ui, NumberFieldCache& cache, std::uint64_t owner, const NumberFieldKey& key,
                           std::uint64_t& value, const NumberFieldSettings& settings, NamedElementList& elements) {
    // A double holds every integer only up to 2^53; beyond that the field works with the nearest
    // double, so 9007199254740993 is shown as 9007199254740992.
    return field(ui, cache, owner, key, static_cast<double>(value), settings, elements,
                 [&](double v) { value = saturated_u64(std::trunc(v)); });
}

gui::Response number_field(gui::Ui& ui, NumberFieldCache& cache, std::uint64_t owner, const NumberFieldKey& key,
                           std::int32_t& value, const NumberFieldSettings& settings, NamedElementList& elements) {
    return field(ui, cache, owner, key, value, settings, elements,
                 [&](double v) { value = static_cast<std::int32_t>(clamped_integer(v, -2147483648.0, 2147483647.0)); });
}

}  // namespace orrin::vale::workbench
