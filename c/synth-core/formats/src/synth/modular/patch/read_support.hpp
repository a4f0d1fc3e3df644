// Small helpers shared by the patch record readers.
#pragma once

#include <optional>
#include <utility>

#include "orrin/json/mapping.hpp"

namespace orrin::synth::detail {

// Stores a read value into its field; a failure leaves the field unchanged.
template <class T>
Status<json::Error> assign(Result<T, json::Error> r, T& out) {
    return json::store(out, std::move(r));
}

// A number that may be null; null reads as absent.
inline Status<json::Error> read_optional_f64(const json::Value& v, std::optional<double>& out) {
    if (v.is_null()) {
        out.reset();
        return {};
    }
    ORRIN_ASSIGN_OR_RETURN(auto number, json::read_f64(v));
    out = number;
    return {};
}

// A list field must be a JSON array.
inline Status<json::Error> expect_array(const json::Value& v) {
    if (!v.is_array()) return std::unexpected(json::invalid_type(v, "a sequence"));
    return {};
}

}  // namespace orrin::synth::detail
