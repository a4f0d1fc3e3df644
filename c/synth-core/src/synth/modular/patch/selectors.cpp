/*
 * Converts the selector enums to and from the names stored in JSON records. names_of ties an enum
 * type to its name table, and an enumerator's numeric value is its index there: name_of looks the
 * name up, and read_into casts the matched index back. The public overloads of name, read_selector
 * and write_member mostly forward to these templates. The optional filter has its own handling of
 * null and empty, and some members are written whatever they hold.
 */
#include "orrin/synth/modular/patch/selectors.hpp"

#include <span>

#include "orrin/json/mapping.hpp"

namespace orrin::synth {

namespace {

// The order of each table has to equal the numeric order of its enum, and two enums may share a
// table, so a change here can touch both. The strings are also what records contain: renaming one
// makes records that use the old name unreadable. In kQuality, "x4" stands at index 2 and so reads
// as the RenderQuality with value 2.
constexpr std::string_view kLegacyBinary64[] = {"legacy_f32", "binary64"};
constexpr std::string_view kControl[] = {"legacy_f32", "precise"};
constexpr std::string_view kAccuracy[] = {"legacy_f32", "accurate"};
constexpr std::string_view kNumerics[] = {"original", "binary64"};
constexpr std::string_view kPhaseSource[] = {"legacy_point", "reconstructed20", "moment20"};
constexpr std::string_view kSyncFilter[] = {"triangle", "cubic"};
constexpr std::string_view kQuality[] = {"x1", "x2", "x4"};
constexpr std::string_view kEdge[] = {"clamp", "periodic"};
constexpr std::string_view kReduction[] = {"ordered_f64", "balanced_f64"};

// The last branch takes every type not named above it, so a new enum needs its own branch or it
// would silently get the reduction names.
template <class E>
constexpr std::span<const std::string_view> names_of() noexcept {
    if constexpr (std::is_same_v<E, ControlPrecision>) return kControl;
    else if constexpr (std::is_same_v<E, PrecisionLaw> || std::is_same_v<E, ParameterPrecision>) return kLegacyBinary64;
    else if constexpr (std::is_same_v<E, AccuracyLaw>) return kAccuracy;
    else if constexpr (std::is_same_v<E, Numerics> || std::is_same_v<E, FilterNumerics> ||
                       std::is_same_v<E, FmNumerics>) return kNumerics;
    else if constexpr (std::is_same_v<E, PhaseSourceLaw>) return kPhaseSource;
    else if constexpr (std::is_same_v<E, SyncFilter>) return kSyncFilter;
    else if constexpr (std::is_same_v<E, RenderQuality>) return kQuality;
    else if constexpr (std::is_same_v<E, SampleEdge>) return kEdge;
    else return kReduction;
}

template <class E>
std::string_view name_of(E value) noexcept {
    // The index is not checked, so the value must lie inside its table; for RenderQuality that
    // means 0 to 2.
    return names_of<E>()[static_cast<std::size_t>(value)];
}

template <class E>
json::Status read_into(const json::Value& value, E& out) {
    // An error returns before the assignment, so out keeps its earlier value. For a SampleEdge,
    // "periodic" matches index 1 and becomes the enumerator with value 1.
    auto index = json::read_variant(value, names_of<E>());
    if (!index) return std::unexpected(std::move(index.error()));
    out = static_cast<E>(*index);
    return {};
}

// Selectors that stay out of a record while they hold their default.
template <class E>
void write_unless_default(json::Writer& writer, std::string_view key, E value) {
    // Has to return before the key goes out, as a key without a value would break the object. A
    // missing key thus stands for the default, and the reading side must treat it so.
    if (is_default(value)) return;
    writer.key(key);
    writer.string(name_of(value));
}

}  // namespace

// The views point at string literals, so they stay valid for the whole run of the program.
std::string_view name(ControlPrecision value) noexcept { return name_of(value); }
std::string_view name(PrecisionLaw value) noexcept { return name_of(value); }
std::string_view name(ParameterPrecision value) noexcept { return name_of(value); }
std::string_view name(AccuracyLaw value) noexcept { return name_of(value); }
std::string_view name(Numerics value) noexcept { return name_of(value); }
std::string_view name(FilterNumerics value) noexcept { return name_of(value); }
std::string_view name(FmNumerics value) noexcept { return name_of(value); }
std::string_view name(PhaseSourceLaw value) noexcept { return name_of(value); }
std::string_view name(SyncFilter value) noexcept { return name_of(value); }
std::string_view name(RenderQuality value) noexcept { return name_of(value); }
std::string_view name(SampleEdge value) noexcept { return name_of(value); }
std::string_view name(SampleReduction value) noexcept { return name_of(value); }

// The templates are local to this file, so other files can reach an enum's reader just through an
// overload such as these.
json::Status read_selector(const json::Value& value, ControlPrecision& out) { return read_into(value, out); }
json::Status read_selector(const json::Value& value, PrecisionLaw& out) { return read_into(value, out); }
json::Status read_selector(const json::Value& value, ParameterPrecision& out) { return read_into(value, out); }
json::Status read_selector(const json::Value& value, AccuracyLaw& out) { return read_into(value, out); }
json::Status read_selector(const json::Value& value, Numerics& out) { return read_into(value, out); }
json::Status read_selector(const json::Value& value, FilterNumerics& out) { return read_into(value, out); }
json::Status read_selector(const json::Value& value, FmNumerics& out) { return read_into(value, out); }
json::Status read_selector(const json::Value& value, PhaseSourceLaw& out) { return read_into(value, out); }
json::Status read_selector(const json::Value& value, SyncFilter& out) { return read_into(value, out); }
json::Status read_selector(const json::Value& value, RenderQuality& out) { return read_into(value, out); }
json::Status read_selector(const json::Value& value, SampleEdge& out) { return read_into(value, out); }
json::Status read_selector(const json::Value& value, SampleReduction& out) { return read_into(value, out); }

json::Status read_selector(const json::Value& value, std::optional<SyncFilter>& out) {
    // Null is a valid input meaning no filter, not an error.
    if (value.is_null()) {
        out.reset();
        return {};
    }
    // Read into a local first, so a bad name leaves the optional as it was, whether empty or set.
    SyncFilter filter{};
    if (auto ok = read_into(value, filter); !ok) return ok;
    out = filter;
    return {};
}

// These enums may be left out of a record; those with their own bodies further down follow other
// rules.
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
    // Emptiness alone decides whether the key is left out. A set filter is written even when it is
    // "triangle", the name at index 0, because dropping it would make it look like no filter.
    if (!v) return;
    w.key(key);
    w.string(name_of(*v));
}

// The render quality and the sample edge are always written.
void write_member(json::Writer& w, std::string_view key, RenderQuality v) {
    w.key(key);
    w.string(name_of(v));
}

// Sample records from write_sample therefore carry an edge even when it is "clamp", while their
// reduction may be missing.
void write_member(json::Writer& w, std::string_view key, SampleEdge v) {
    w.key(key);
    w.string(name_of(v));
}

}  // namespace orrin::synth
