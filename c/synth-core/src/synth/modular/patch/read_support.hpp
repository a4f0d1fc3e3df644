// Small helpers shared by the patch record readers.
#pragma once

#include <utility>

#include "orrin/json/mapping.hpp"

namespace orrin::synth::detail {

// Stores a read value into its field; a failure leaves the field unchanged.
template <class T>
json::Status assign(json::Result<T> r, T& out) {
    return json::store(out, std::move(r));
}

// A list field must be a JSON array.
inline json::Status expect_array(const json::Value& v) {
    if (!v.is_array()) return std::unexpected(json::invalid_type(v, "a sequence"));
    return {};
}

}  // namespace orrin::synth::detail
