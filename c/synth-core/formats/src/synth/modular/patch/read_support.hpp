// Small helpers shared by the record readers and writers of this library.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"

namespace orrin::synth {

using json::Field;
using json::Record;
using json::Value;

namespace detail {

// Stores a read value into its field; a failure leaves the field unchanged.
template <class T>
Status<json::Error> assign(Result<T, json::Error> r, T& out) {
    return json::store(out, std::move(r));
}

// Hands `read`'s result on, moving `local` into `out` only when it succeeded, so
// a refused record leaves `out` as it was.
template <class T>
Status<json::Error> commit(Status<json::Error> read, T& local, T& out) {
    if (read) out = std::move(local);
    return read;
}

// One of `names`, stored as the enumeration value of its index.
template <class E>
Status<json::Error> read_enum(const json::Value& v, std::span<const std::string_view> names, E& out) {
    ORRIN_ASSIGN_OR_RETURN(auto index, json::read_variant(v, names));
    out = static_cast<E>(index);
    return {};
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

// A JSON array, read element by element into `out` by `read_one(element, item)`.
template <class T, class ReadOne>
Status<json::Error> read_items(const json::Value& v, std::vector<T>& out, ReadOne read_one) {
    if (auto ok = expect_array(v); !ok) return ok;
    out.clear();
    out.reserve(v.size());
    for (const json::Value& e : v.elements()) {
        T item{};
        if (auto ok = read_one(e, item); !ok) return ok;
        out.push_back(std::move(item));
    }
    return {};
}

// Writes a record's members under the names of its reader's field table, so
// each key is spelled once: `key(2).f32(x)` writes field 2's name, then x.
class Keys {
public:
    Keys(json::Writer& writer, std::span<const json::Field> fields) noexcept : writer_(writer), fields_(fields) {}

    json::Writer& operator()(std::size_t field) const {
        writer_.key(fields_[field].name);
        return writer_;
    }
    // The name alone, for writers that decide themselves whether the member goes out.
    std::string_view operator[](std::size_t field) const { return fields_[field].name; }

private:
    json::Writer& writer_;
    std::span<const json::Field> fields_;
};

// Opens the object of a tagged union's case and writes its tag.
inline void begin_tagged(json::Writer& w, std::string_view tag) {
    w.begin_object();
    w.key("type");
    w.string(tag);
}

}  // namespace detail
}  // namespace orrin::synth
