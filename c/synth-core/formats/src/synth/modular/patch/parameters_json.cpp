/*
 * Reads and writes parameter ids and parameter value maps as JSON. A map is either a flat object
 * of binary32 numbers or an object whose sole member, "binary64", holds an object of binary64
 * numbers. The reader derives the store's precision from that shape, and the writer picks the
 * shape from the precision, so the two must change together.
 */
#include "orrin/synth/modular/patch/parameters_json.hpp"

#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"

namespace orrin::synth {

namespace {

constexpr std::string_view kIdentifierExpected = "a known scalar or bounded indexed parameter";
constexpr std::string_view kBinary64Member = "binary64";

json::Error bound_error() { return json::Error::data("indexed parameter exceeds its bound"); }

// One member of a precision's map, refusing a parameter named twice.
template <class ReadNumber>
Status<json::Error> read_member(const json::Member& member, ParameterValues& store, ReadNumber read_number) {
    ORRIN_ASSIGN_OR_RETURN(const auto id, read_parameter_name(member.name, member.key));
    ORRIN_ASSIGN_OR_RETURN(const auto number, read_number(member.value));
    // Duplicates are found by parsed id, not by text, and only after the number has been read, so
    // a repeated member with a malformed number reports the number.
    if (store.get(id).has_value()) {
        return std::unexpected(member.key.error("duplicate parameter"));
    }
    store.set(id, number);
    return {};
}

Result<MappingValue, json::Error> read_binary32(const json::Value& value) {
    ORRIN_ASSIGN_OR_RETURN(const auto number, json::read_f32(value));
    return MappingValue::binary32(number);
}

Result<MappingValue, json::Error> read_binary64(const json::Value& value) {
    ORRIN_ASSIGN_OR_RETURN(const auto number, json::read_f64(value));
    return MappingValue::binary64(number);
}

}  // namespace

Result<ParameterId, json::Error> read_parameter_id(const json::Value& value) {
    if (!value.is_string()) {
        return std::unexpected(json::invalid_type(value, kIdentifierExpected));
    }
    return read_parameter_name(value.string(), value);
}

// The key argument serves only to attach a parse error to a place in the document; the name alone
// decides the id.
Result<ParameterId, json::Error> read_parameter_name(std::string_view name, const json::Value& key) {
    const auto id = ParameterId::parse(name);
    if (!id) {
        return std::unexpected(key.error(id.error().message()));
    }
    return *id;
}

Status<json::Error> write_parameter_id(json::Writer& writer, ParameterId id) {
    // An id can exist outside its bound, so the bound is tested before its text is written.
    if (!id.within_bound()) {
        return std::unexpected(bound_error());
    }
    writer.string(id.text().view());
    return {};
}

Status<json::Error> write_parameter_key(json::Writer& writer, ParameterId id) {
    if (!id.within_bound()) {
        return std::unexpected(bound_error());
    }
    writer.key(id.text().view());
    return {};
}

Result<ParameterValues, json::Error> read_parameter_values(const json::Value& value) {
    if (!value.is_object()) {
        return std::unexpected(json::invalid_type(value, "legacy physical map or one binary64 map"));
    }
    ParameterValues store;
    // Needed besides store.empty(): after {"binary64": {}} the store is still empty, yet a further
    // member must be refused.
    bool binary64_read = false;
    for (const json::Member member : value.members()) {
        if (binary64_read) {
            return std::unexpected(member.key.error("mixed or duplicate binary64 map"));
        }
        if (member.name == kBinary64Member) {
            // Flat members read earlier are binary32, so a wrapper that follows them would mix two
            // precisions in one store.
            if (!store.empty()) {
                return std::unexpected(member.key.error("mixed physical precision maps"));
            }
            if (!member.value.is_object()) {
                return std::unexpected(json::invalid_type(member.value, "unique binary64 physical parameters"));
            }
            // The store is replaced before its entries are read, so even an empty wrapper yields a
            // Binary64 store.
            store = ParameterValues(MapPrecision::Binary64);
            for (const json::Member entry : member.value.members()) {
                ORRIN_TRY(read_member(entry, store, read_binary64));
            }
            binary64_read = true;
            continue;
        }
        ORRIN_TRY(read_member(member, store, read_binary32));
    }
    return store;
}

Status<json::Error> write_parameter_values(json::Writer& writer, const ParameterValues& values) {
    // All ids are checked before the first output, so a refusal here leaves the writer untouched.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values.id_at(i).within_bound()) {
            return std::unexpected(bound_error());
        }
    }
    const bool binary64 = values.precision() == MapPrecision::Binary64;
    writer.begin_object();
    // The wrapper goes out even when there are no values, which keeps the precision through a
    // write and a read.
    if (binary64) {
        writer.key(kBinary64Member);
        writer.begin_object();
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        writer.key(values.id_at(i).text().view());
        const MappingValue value = values.value_at(i);
        if (binary64) {
            writer.f64(value.binary64_value());
        } else {
            writer.f32(value.binary32_value());
        }
    }
    if (binary64) {
        writer.end_object();
    }
    writer.end_object();
    return {};
}

}  // namespace orrin::synth
