/*
 * Maps the selector enums of a patch to and from JSON strings. The read overloads pass through one
 * template that checks a string against the names listed for the enum type, while the write
 * overloads choose between leaving out a default value and always writing it. Overload resolution
 * on the enum type picks the name list, so callers use the same two function names for every
 * selector here.
 */
#include "orrin/synth/modular/patch/selectors_json.hpp"

#include "orrin/json/mapping.hpp"
#include "read_support.hpp"

namespace orrin::synth {

namespace {

// E is deduced from the output argument, and that alone decides which list from selector_names is
// searched. A new selector therefore needs its own name list as well as an overload below.
template <class E>
Status<json::Error> read_into(const json::Value& value, E& out) {
    return detail::read_enum(value, selector_names<E>(), out);
}

template <class E>
void write_always(json::Writer& writer, std::string_view key, E value) {
    // The key has to go out before its string, since the two calls together form one object
    // member.
    writer.key(key);
    writer.string(name(value));
}

// Selectors that stay out of a record while they hold their default.
template <class E>
void write_unless_default(json::Writer& writer, std::string_view key, E value) {
    // Returning before the key is written keeps the record well formed: the member is missing
    // altogether, not present with an empty value. A reader has to take a missing member as the
    // default.
    if (is_default(value)) return;
    write_always(writer, key, value);
}

}  // namespace

Status<json::Error> read_selector(const json::Value& value, ControlPrecision& out) { return read_into(value, out); }
Status<json::Error> read_selector(const json::Value& value, PrecisionLaw& out) { return read_into(value, out); }
Status<json::Error> read_selector(const json::Value& value, ParameterPrecision& out) { return read_into(value, out); }
Status<json::Error> read_selector(const json::Value& value, AccuracyLaw& out) { return read_into(value, out); }
Status<json::Error> read_selector(const json::Value& value, Numerics& out) { return read_into(value, out); }
Status<json::Error> read_selector(const json::Value& value, FilterNumerics& out) { return read_into(value, out); }
Status<json::Error> read_selector(const json::Value& value, FmNumerics& out) { return read_into(value, out); }
Status<json::Error> read_selector(const json::Value& value, PhaseSourceLaw& out) { return read_into(value, out); }
Status<json::Error> read_selector(const json::Value& value, SyncFilter& out) { return read_into(value, out); }
Status<json::Error> read_selector(const json::Value& value, RenderQuality& out) { return read_into(value, out); }
Status<json::Error> read_selector(const json::Value& value, SampleEdge& out) { return read_into(value, out); }
Status<json::Error> read_selector(const json::Value& value, SampleReduction& out) { return read_into(value, out); }

// Null is a valid input here and clears the selector, whereas the plain SyncFilter overload hands
// null to the enum reader like other values.
Status<json::Error> read_selector(const json::Value& value, std::optional<SyncFilter>& out) {
    if (value.is_null()) {
        out.reset();
        return {};
    }
    // Reading into a local keeps the old content of out when the name is rejected.
    SyncFilter filter{};
    ORRIN_TRY(read_into(value, filter));
    out = filter;
    return {};
}

void write_member(json::Writer& w, std::string_view key, ControlPrecision v) { write_unless_default(w, key, v); }
void write_member(json::Writer& w, std::string_view key, PrecisionLaw v) { write_unless_default(w, key, v); }
void write_member(json::Writer& w, std::string_view key, ParameterPrecision v) { write_unless_default(w, key, v); }
void write_member(json::Writer& w, std::string_view key, AccuracyLaw v) { write_unless_default(w, key, v); }
void write_member(json::Writer& w, std::string_view key, Numerics v) { write_unless_default(w, key, v); }
void write_member(json::Writer& w, std::string_view key, FilterNumerics v) { write_unless_default(w, key, v); }
void write_member(json::Writer& w, std::string_view key, FmNumerics v) { write_unless_default(w, key, v); }
void write_member(json::Writer& w, std::string_view key, PhaseSourceLaw v) { write_unless_default(w, key, v); }
void write_member(json::Writer& w, std::string_view key, SampleReduction v) { write_unless_default(w, key, v); }

// Presence decides here, not the value: a filter that is set to its default is still written,
// because leaving it out would make it look like an empty optional.
void write_member(json::Writer& w, std::string_view key, std::optional<SyncFilter> v) {
    if (v) write_always(w, key, *v);
}

// The render quality and the sample edge are always written.
void write_member(json::Writer& w, std::string_view key, RenderQuality v) { write_always(w, key, v); }
void write_member(json::Writer& w, std::string_view key, SampleEdge v) { write_always(w, key, v); }

}  // namespace orrin::synth
