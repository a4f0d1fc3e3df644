#include "orrin/synth/modular/patch/selectors_json.hpp"

#include "orrin/json/mapping.hpp"

namespace orrin::synth {

namespace {

template <class E>
Status<json::Error> read_into(const json::Value& value, E& out) {
    ORRIN_ASSIGN_OR_RETURN(auto index, json::read_variant(value, selector_names<E>()));
    out = static_cast<E>(index);
    return {};
}

// Selectors that stay out of a record while they hold their default.
template <class E>
void write_unless_default(json::Writer& writer, std::string_view key, E value) {
    if (is_default(value)) return;
    writer.key(key);
    writer.string(name(value));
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

Status<json::Error> read_selector(const json::Value& value, std::optional<SyncFilter>& out) {
    if (value.is_null()) {
        out.reset();
        return {};
    }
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

void write_member(json::Writer& w, std::string_view key, std::optional<SyncFilter> v) {
    if (!v) return;
    w.key(key);
    w.string(name(*v));
}

// The render quality and the sample edge are always written.
void write_member(json::Writer& w, std::string_view key, RenderQuality v) {
    w.key(key);
    w.string(name(v));
}

void write_member(json::Writer& w, std::string_view key, SampleEdge v) {
    w.key(key);
    w.string(name(v));
}

}  // namespace orrin::synth
