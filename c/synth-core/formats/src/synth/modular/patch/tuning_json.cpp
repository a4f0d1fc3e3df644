/*
 * Converts tuning specs and tuning controls between their structs and JSON, and wraps the spec as
 * a standalone document. A spec is a tagged object: the tag's position in a name table selects the
 * branch, and field tables then turn member names into the indexes that the read callbacks and the
 * writers share. Nested readers fill locals of the outer reader, which replaces the caller's spec
 * only once the whole branch has succeeded.
 */
#include "orrin/synth/modular/patch/tuning_json.hpp"

#include <array>
#include <bit>
#include <cmath>

#include "orrin/json/mapping.hpp"
#include "orrin/synth/modular/patch/selectors_json.hpp"
#include "read_support.hpp"

namespace orrin::synth {
namespace {

using detail::Keys;

// The position in this array is the variant number that read_tuning_spec switches on, and
// write_tuning_spec picks its tags by the same positions. Reordering the entries means changing
// both functions.
constexpr std::array<std::string_view, 3> kSpecTags{"equal_temperament", "scale", "key_frequencies"};
constexpr std::array<std::string_view, 2> kIntervalTags{"cents", "ratio"};
// In this and the following field tables the order is a contract: entry i is the field that the
// read callbacks receive as index i and the writers emit through key(i).
constexpr Field kCentsFields[] = {{"value"}};
constexpr Field kRatioFields[] = {{"numerator"}, {"denominator"}};
constexpr Field kScaleFields[] = {{"name"}, {"intervals"}};
constexpr Field kMappingFields[] = {{"first_key"},    {"last_key"},      {"middle_key"}, {"reference_key"},
                                    {"reference_hz"}, {"formal_octave"}, {"degrees"}};
constexpr Field kScaleSpecFields[] = {{"scale"}, {"mapping"}};
constexpr Field kTableFields[] = {{"name"}, {"reference_key"}, {"frequencies_hz"}};
// The false marks reference_hz as a member that may be missing from an object; the other two are
// required.
constexpr Field kControlFields[] = {{"transpose_semitones"}, {"fine_cents"}, {"reference_hz", false}};

// Leaves out unchanged unless the whole interval has been read, since both branches collect into
// locals first.
Status<json::Error> read_interval(const Value& value, Interval& out) {
    ORRIN_ASSIGN_OR_RETURN(auto tagged,
                           json::read_tagged(value, "internally tagged enum Interval", kIntervalTags, true));
    if (tagged.variant == 0) {
        double c = 0.0;
        auto ok = json::read_fields(tagged.body, {"struct variant Interval::Cents", kCentsFields},
                                    [&](std::size_t, const Value& f) { return json::store(c, json::read_f64(f)); });
        if (!ok) return ok;
        out = Interval::cents(c);
        return {};
    }
    std::uint64_t n = 0;
    std::uint64_t d = 0;
    // Index 0 is the numerator and index 1 the denominator, so {"numerator": 3, "denominator": 2}
    // gives n = 3 and d = 2 in whichever order the members appear.
    auto ok = json::read_fields(
        tagged.body, {"struct variant Interval::Ratio", kRatioFields},
        [&](std::size_t i, const Value& f) { return json::store(i == 0 ? n : d, json::read_u64(f)); });
    if (!ok) return ok;
    out = Interval::ratio(n, d);
    return {};
}

// Writes straight into out, so a failure in the middle of the intervals can leave a new name
// behind. The caller passes a field of a local that it drops on error.
Status<json::Error> read_scale(const Value& value, Scale& out) {
    return json::read_record(value, {"struct Scale", kScaleFields},
                             [&](std::size_t i, const Value& f) -> Status<json::Error> {
                                 if (i == 0) return json::store(out.name, json::read_string(f));
                                 return detail::read_items(f, out.intervals, read_interval);
                             });
}

// Fills m field by field without a temporary, as read_scale does. The key numbers go through
// read_u8 and so have to fit 0 to 255, while formal_octave and the degrees are signed.
Status<json::Error> read_mapping(const Value& value, KeyboardMapping& m) {
    return json::read_record(
        value, {"struct KeyboardMapping", kMappingFields}, [&](std::size_t i, const Value& f) -> Status<json::Error> {
            switch (i) {
                case 0: return json::store(m.first_key, json::read_u8(f));
                case 1: return json::store(m.last_key, json::read_u8(f));
                case 2: return json::store(m.middle_key, json::read_u8(f));
                case 3: return json::store(m.reference_key, json::read_u8(f));
                case 4: return json::store(m.reference_hz, json::read_f64(f));
                case 5: return json::store(m.formal_octave, json::read_i32(f));
                default:
                    return detail::read_items(
                        f, m.degrees, [](const Value& e, std::optional<std::int32_t>& degree) -> Status<json::Error> {
                            // A null entry is accepted and nothing is stored for it, which keeps
                            // its place in the list. The position in degrees carries meaning, so
                            // entries must not be skipped or compacted.
                            if (e.is_null()) return {};
                            return json::store(degree, json::read_i32(e));
                        });
            }
        });
}

// Counterpart of read_interval. begin_tagged opens the object and writes the tag, the branch adds
// its fields to that same object, and the single end_object at the bottom closes it for both
// branches.
void write_interval(json::Writer& w, const Interval& interval) {
    if (const auto* c = std::get_if<tuning::Cents>(&interval.value)) {
        detail::begin_tagged(w, kIntervalTags[0]);
        Keys{w, kCentsFields}(0).f64(c->value);
    } else {
        const auto& r = std::get<tuning::Ratio>(interval.value);
        const Keys key{w, kRatioFields};
        detail::begin_tagged(w, kIntervalTags[1]);
        key(0).unsigned_integer(r.numerator);
        key(1).unsigned_integer(r.denominator);
    }
    w.end_object();
}

// Writes each element of `items` as its value or null.
template <class T, class U>
void write_optionals(json::Writer& w, const std::vector<std::optional<T>>& items, void (json::Writer::*write)(U)) {
    // U is deduced from the writer method separately from T, so 32-bit degrees can go through
    // signed_integer even if that takes a wider type. Empty entries become null to hold their
    // position: 0, empty, 7 is written as [0, null, 7].
    w.begin_array();
    for (const auto& item : items) {
        if (item) {
            (w.*write)(*item);
        } else {
            w.null();
        }
    }
    w.end_array();
}

}  // namespace

Status<json::Error> read_tuning_spec(const Value& value, TuningSpec& out) {
    ORRIN_ASSIGN_OR_RETURN(auto tagged, json::read_tagged(value, "internally tagged enum TuningSpec", kSpecTags));
    switch (tagged.variant) {
        case 0:
            // Equal temperament has no fields of its own, so the rest of the body only has to pass
            // as a unit before the variant is stored.
            ORRIN_TRY(json::read_unit(tagged.body));
            out = tuning::EqualTemperament{};
            return {};
        case 1: {
            // The scale and its mapping are gathered in s and moved into out at the end. A bad
            // mapping after a good scale thus leaves the caller's previous spec in place.
            tuning::ScaleTuning s;
            auto ok = json::read_fields(tagged.body, {"struct variant TuningSpec::Scale", kScaleSpecFields},
                                        [&](std::size_t i, const Value& f) {
                                            return i == 0 ? read_scale(f, s.scale) : read_mapping(f, s.mapping);
                                        });
            if (!ok) return ok;
            out = std::move(s);
            return {};
        }
        // Stands for variant 2, key_frequencies, the last of the three tags. A fourth tag would
        // land here too unless it gets its own case.
        default: {
            tuning::KeyFrequencies t;
            auto ok = json::read_fields(tagged.body, {"struct variant TuningSpec::KeyFrequencies", kTableFields},
                                        [&](std::size_t i, const Value& f) -> Status<json::Error> {
                                            if (i == 0) return json::store(t.name, json::read_string(f));
                                            if (i == 1) return json::store(t.reference_key, json::read_u8(f));
                                            // Entries of the frequency table may be null, and
                                            // write_tuning_spec writes empty ones back as null.
                                            return detail::read_items(f, t.frequencies_hz, detail::read_optional_f64);
                                        });
            if (!ok) return ok;
            out = std::move(t);
            return {};
        }
    }
}

// Takes the controls as an object or as an array of values in field order, for example [0, 0,
// null].
Status<json::Error> read_tuning_controls(const Value& value, TuningControls& out) {
    TuningControls c;
    // The array form needs all three values, the optional reference included.
    if (value.is_array() && value.size() == 2) {
        // Only length 2 is caught here, the one length where just the optional last value is
        // missing. Other lengths go on to read_record.
        return std::unexpected(value.error("invalid length 2, expected struct TuningControls with 3 elements"));
    }
    auto read = json::read_record(value, {"struct TuningControls", kControlFields},
                                  [&](std::size_t i, const Value& f) -> Status<json::Error> {
                                      if (i == 0) return json::store(c.transpose_semitones, json::read_f32(f));
                                      if (i == 1) return json::store(c.fine_cents, json::read_f32(f));
                                      return detail::read_optional_f64(f, c.reference_hz);
                                  });
    // The callback fills c and not out; commit receives the outcome together with both, so the
    // caller's controls are not touched while members are still being read.
    return detail::commit(read, c, out);
}

// Writes the tag first and then the fields in table order, using the same tables as
// read_tuning_spec so that names cannot drift apart between the two directions.
void write_tuning_spec(json::Writer& w, const TuningSpec& spec) {
    if (const auto* s = std::get_if<tuning::ScaleTuning>(&spec)) {
        // Creating the three key helpers writes nothing. Output starts with begin_tagged, and a
        // helper emits its member name at the moment it is called with an index.
        const Keys key{w, kScaleSpecFields};
        const Keys scale{w, kScaleFields};
        const Keys mapping{w, kMappingFields};
        const KeyboardMapping& m = s->mapping;
        detail::begin_tagged(w, kSpecTags[1]);
        key(0).begin_object();
        scale(0).string(s->scale.name);
        scale(1).begin_array();
        for (const Interval& interval : s->scale.intervals) write_interval(w, interval);
        // The closing calls mirror the nesting: first the intervals array, then the scale object,
        // before the mapping key is written into the outer object.
        w.end_array();
        w.end_object();
        key(1).begin_object();
        mapping(0).unsigned_integer(m.first_key);
        mapping(1).unsigned_integer(m.last_key);
        mapping(2).unsigned_integer(m.middle_key);
        mapping(3).unsigned_integer(m.reference_key);
        mapping(4).f64(m.reference_hz);
        mapping(5).signed_integer(m.formal_octave);
        write_optionals(mapping(6), m.degrees, &json::Writer::signed_integer);
        w.end_object();
    } else if (const auto* t = std::get_if<tuning::KeyFrequencies>(&spec)) {
        const Keys key{w, kTableFields};
        detail::begin_tagged(w, kSpecTags[2]);
        key(0).string(t->name);
        key(1).unsigned_integer(t->reference_key);
        write_optionals(key(2), t->frequencies_hz, &json::Writer::f64);
    } else {
        // Reached when neither other alternative is held, that is for equal temperament, whose
        // object consists of the tag alone.
        detail::begin_tagged(w, kSpecTags[0]);
    }
    w.end_object();
}

// All three members are written, with null for a missing reference. This differs from the
// selectors and the control memory, which leave empty members out.
void write_tuning_controls(json::Writer& w, const TuningControls& c) {
    const Keys key{w, kControlFields};
    w.begin_object();
    key(0).f32(c.transpose_semitones);
    key(1).f32(c.fine_cents);
    if (c.reference_hz) {
        key(2).f64(*c.reference_hz);
    } else {
        key(2).null();
    }
    w.end_object();
}

// Malformed text and a well-formed document of the wrong shape both come back as json::Error, and
// a spec is returned only when parsing and reading have both succeeded.
Result<TuningSpec, json::Error> parse_tuning_document(std::string_view text) {
    ORRIN_ASSIGN_OR_RETURN(const auto doc, json::Document::parse(text));
    TuningSpec spec;
    ORRIN_TRY(read_tuning_spec(doc.root(), spec));
    return spec;
}

Result<std::string, json::Error> tuning_document_to_json(const TuningSpec& spec) {
    json::Writer w(json::Layout::Pretty);
    write_tuning_spec(w, spec);
    // finish is called on the moved writer and ends its use. Its result may hold an error in place
    // of text, which is passed on to the caller.
    return std::move(w).finish();
}

}  // namespace orrin::synth
