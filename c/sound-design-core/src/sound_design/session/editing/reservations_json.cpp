/*
 * Converts identity reservations to a record of highest used identities and moves that record to
 * and from JSON. Reservations::of turns next-free counters into maxima and the macro bit mask into
 * a list of slots. The reader accepts an object or a positional array, and it checks integer types
 * but not whether the values make sense together; decode_replay does that for replay records.
 */
#include "orrin/sound_design/session/editing/reservations_json.hpp"

#include <fmt/format.h>

#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"

namespace orrin::sound_design {

namespace {

// The position in this table is the field index that read_reservations receives, so a reordering
// here must be repeated in its maxima array.
constexpr json::Field kFields[] = {
    {"maximum_node", false},     {"maximum_effect", false}, {"maximum_sample", false}, {"maximum_wavetable", false},
    {"maximum_spectrum", false}, {"legacy_macros", true},   {"maximum_macro", false},
};
constexpr json::Record kRecord{"struct Reservations", kFields};
constexpr std::size_t kFieldCount = std::size(kFields);

// A counter equal to fresh means nothing was reserved and becomes null. With fresh at 1, counter 8
// gives 7 and counter 1 gives nullopt; next_of in the replay decoder reverses this.
std::optional<std::uint32_t> largest_below(std::uint64_t counter, std::uint64_t fresh) noexcept {
    if (counter <= fresh || counter > kIdentityLimit) return std::nullopt;
    return static_cast<std::uint32_t>(counter - 1);
}

Status<json::Error> read_optional_u32(const json::Value& value, std::optional<std::uint32_t>& out) {
    if (value.is_null()) {
        out.reset();
        return {};
    }
    ORRIN_ASSIGN_OR_RETURN(out, json::read_u32(value));
    return {};
}

void write_optional(json::Writer& w, std::string_view key, const std::optional<std::uint32_t>& value) {
    w.key(key);
    if (value) {
        w.unsigned_integer(*value);
    } else {
        w.null();
    }
}

}  // namespace

Reservations Reservations::of(const IdentityReservations& r) {
    Reservations out;
    out.maximum_node = largest_below(r.node, 1);
    out.maximum_effect = largest_below(r.effect, 1);
    out.maximum_sample = largest_below(r.sample, 1);
    out.maximum_wavetable = largest_below(r.wavetable, 1);
    out.maximum_spectrum = largest_below(r.spectrum, 1);
    // Slots are listed in ascending order, which decode_replay requires: mask 0b101 becomes the
    // list 0, 2.
    for (std::uint32_t i = 0; i < kLegacyMacroCount; ++i) {
        if ((r.legacy_macros & (1u << i)) != 0) out.legacy_macros.push_back(i);
    }
    // Macros start from kLegacyMacroCount rather than 1, since lower identities are covered by the
    // slot list.
    out.maximum_macro = largest_below(r.macro, kLegacyMacroCount);
    return out;
}

// Absent maxima are written as explicit nulls, so the object has the same seven keys whatever was
// reserved.
std::string reservations_to_json(const Reservations& record) {
    json::Writer w(json::Layout::Compact);
    w.begin_object();
    write_optional(w, "maximum_node", record.maximum_node);
    write_optional(w, "maximum_effect", record.maximum_effect);
    write_optional(w, "maximum_sample", record.maximum_sample);
    write_optional(w, "maximum_wavetable", record.maximum_wavetable);
    write_optional(w, "maximum_spectrum", record.maximum_spectrum);
    w.key("legacy_macros");
    w.begin_array();
    for (const std::uint32_t m : record.legacy_macros) w.unsigned_integer(m);
    w.end_array();
    write_optional(w, "maximum_macro", record.maximum_macro);
    w.end_object();
    // Integers and nulls only: the writer has nothing it could refuse.
    return std::move(w).finish().value();
}

// An array with fewer than seven elements is refused before the record reader sees it, so trailing
// optional values cannot be dropped in that form.
Result<Reservations, json::Error> read_reservations(const json::Value& value) {
    // The array form names every value, the optional ones too.
    if (value.is_array() && value.size() < kFieldCount) {
        return fail(value.error(fmt::format("invalid length {}, expected {} with {} elements", value.size(),
                                            kRecord.expecting, kFieldCount)));
    }
    Reservations out;
    // Indexed by field position. The nullptr stands at the place of legacy_macros, the one field
    // that holds a list, and sends the callback to the element reader.
    std::optional<std::uint32_t>* const maxima[] = {&out.maximum_node,      &out.maximum_effect,   &out.maximum_sample,
                                                    &out.maximum_wavetable, &out.maximum_spectrum, nullptr,
                                                    &out.maximum_macro};
    ORRIN_TRY(json::read_record(value, kRecord, [&](std::size_t field, const json::Value& v) -> Status<json::Error> {
        if (maxima[field] != nullptr) return read_optional_u32(v, *maxima[field]);
        return json::read_elements(v, [&](const json::Value& element) -> Status<json::Error> {
            // Slots are appended as they come; duplicates, order and range are not examined at
            // this point.
            ORRIN_ASSIGN_OR_RETURN(const std::uint32_t m, json::read_u32(element));
            out.legacy_macros.push_back(m);
            return {};
        });
    }));
    return out;
}

Result<Reservations, json::Error> reservations_from_json(std::string_view text) {
    ORRIN_ASSIGN_OR_RETURN(const json::Document document, json::Document::parse(text));
    return read_reservations(document.root());
}

}  // namespace orrin::sound_design
