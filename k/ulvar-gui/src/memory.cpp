/*
 * Saves the persisted part of the GUI memory as JSON text and loads it back. Live typed values sit
 * in values_, while texts_ holds entries in encoded form, keyed by id and type name. save_text
 * merges both into one sorted list, and load_text fills texts_ without decoding the entries. An
 * entry that stays in texts_ is thus written back unchanged by the next save. The maps are
 * accessed under Lock, with true passed where they are modified.
 */
#include "orrin/ulvar/gui/memory.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/base/shortest_digits.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"

namespace orrin::ulvar::gui {

namespace {

// NaN and the infinities get fixed words that decode_float compares literally; the sign and
// payload of a NaN are lost.
template <class T>
std::string encode_float(T value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return std::string(number_text(value).view());
}

template <class T>
std::optional<T> decode_float(std::string_view text) {
    if (text == "nan") return std::numeric_limits<T>::quiet_NaN();
    if (text == "inf") return std::numeric_limits<T>::infinity();
    if (text == "-inf") return -std::numeric_limits<T>::infinity();
    if (text.empty()) return std::nullopt;
    // Only the number form save writes: no other spelling of the specials.
    const char first = text[0] == '-' ? (text.size() > 1 ? text[1] : '\0') : text[0];
    // std::from_chars would itself accept "infinity" or "nan(...)", so a digit is demanded up
    // front. This also turns away ".5" and a lone "-".
    if (first < '0' || first > '9') return std::nullopt;
    T value{};
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be used up and the value must fit: "1.5x" and "1e999" both give nullopt.
    if (ec != std::errc() || at != end) return std::nullopt;
    return value;
}

char hex_digit(unsigned v) { return static_cast<char>(v < 10 ? '0' + v : 'a' + (v - 10)); }

// Reads back the id form that save_text writes: "000000000000001f" gives 31. Exactly 16 digits
// fill the 64 bits, so the shift cannot lose any. Upper case and zero are refused.
std::optional<std::uint64_t> parse_id(std::string_view text) {
    if (text.size() != 16) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : text) {
        unsigned d;
        if (c >= '0' && c <= '9') {
            d = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            d = static_cast<unsigned>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        v = (v << 4) | d;
    }
    if (v == 0) return std::nullopt;
    return v;
}

// A missing field is reported at the object, a wrong type at the member itself. load_text copies
// the returned view into its own strings while the parsed document is still alive.
Result<std::string_view, json::Error> string_member(const json::Value& object, std::string_view name) {
    const std::optional<json::Value> v = object.find(name);
    if (!v) return fail(object.error("missing field `" + std::string(name) + "`"));
    if (!v->is_string()) return fail(v->error("`" + std::string(name) + "` must be a string"));
    return v->string();
}

}  // namespace

std::string PersistCodec<float>::encode(float value) { return encode_float(value); }
std::optional<float> PersistCodec<float>::decode(std::string_view text) { return decode_float<float>(text); }

std::string MemoryTextError::message() const {
    switch (kind_) {
        case Kind::Json: return json_->message();
        case Kind::TooLarge: return "gui memory text exceeds 16 MiB";
        case Kind::UnsupportedVersion: return "unsupported gui memory version";
    }
    return {};
}

// Entries still in text form count as well as the live values.
std::size_t Memory::size() const {
    Lock lock(*this, false);
    return values_.size() + texts_.size();
}

Result<std::string, json::Error> Memory::save_text() const {
    struct Out {
        std::uint64_t id;
        // Borrows the name from the type or from a key in texts_, so the lock must be held until
        // the writer is done.
        std::string_view type;
        std::string text;
    };
    std::vector<Out> entries;
    {
        Lock lock(*this, false);
        for (const auto& [key, entry] : values_) {
            if (entry.persisted) entries.push_back({key.id, key.type->persist_name, key.type->encode(entry.value)});
        }
        for (const auto& [key, text] : texts_) entries.push_back({key.first, key.second, text});
        // Sorting by id and then type makes the output independent of map order, so equal contents
        // give equal text.
        std::sort(entries.begin(), entries.end(),
                  [](const Out& a, const Out& b) { return std::pair(a.id, a.type) < std::pair(b.id, b.type); });
        json::Writer writer(json::Layout::Compact);
        writer.begin_object();
        writer.key("version");
        writer.unsigned_integer(1);
        writer.key("entries");
        writer.begin_array();
        for (const Out& e : entries) {
            char id[16];
            // Takes the highest four bits first: the shift runs from 60 down to 0, which keeps
            // leading zeros and the fixed width of 16.
            for (int i = 0; i < 16; ++i) id[i] = hex_digit(static_cast<unsigned>(e.id >> (60 - 4 * i)) & 0xf);
            writer.begin_object();
            writer.key("id");
            writer.string(std::string_view(id, 16));
            writer.key("type");
            writer.string(e.type);
            writer.key("text");
            writer.string(e.text);
            writer.end_object();
        }
        writer.end_array();
        writer.end_object();
        return std::move(writer).finish();
    }
}

// Replaces the persisted state in one step or not at all. The entries are gathered in a local map,
// and an error returns before the memory is touched.
Status<MemoryTextError> Memory::load_text(std::string_view text) {
    if (text.size() > kMaxMemoryText) return fail(MemoryTextError::too_large());
    ORRIN_ASSIGN_OR_RETURN_WITH(auto parsed, json::Document::parse(text), MemoryTextError::json);
    const json::Value root = parsed.root();
    const auto shape = [](json::Error e) { return fail(MemoryTextError::json(std::move(e))); };
    if (!root.is_object()) return shape(root.error("gui memory text must be an object"));
    const std::optional<json::Value> version = root.find("version");
    if (!version) return shape(root.error("missing field `version`"));
    // Compares the number as written, so 1.0 is refused too, and a huge version needs no
    // conversion.
    if (!version->is_integer() || version->raw() != "1") return fail(MemoryTextError::unsupported_version());
    const std::optional<json::Value> list = root.find("entries");
    if (!list) return shape(root.error("missing field `entries`"));
    if (!list->is_array()) return shape(list->error("`entries` must be an array"));
    memory_detail::TextMap loaded;
    for (const json::Value entry : list->elements()) {
        if (!entry.is_object()) return shape(entry.error("a gui memory entry must be an object"));
        auto id_text = string_member(entry, "id");
        if (!id_text) return shape(std::move(id_text).error());
        const std::optional<std::uint64_t> id = parse_id(*id_text);
        if (!id) return shape(entry.find("id")->error("`id` must be 16 lower-case hex digits, not all zero"));
        auto type = string_member(entry, "type");
        if (!type) return shape(std::move(type).error());
        if (type->empty()) return shape(entry.find("type")->error("`type` must not be empty"));
        auto value = string_member(entry, "text");
        if (!value) return shape(std::move(value).error());
        // One id may appear under several types; just the same pair of id and type counts as a
        // duplicate.
        const bool added = loaded.emplace(std::pair(*id, std::string(*type)), std::string(*value)).second;
        if (!added) return shape(entry.error("duplicate gui memory entry"));
    }
    // The lock is taken after parsing, so a large text does not hold up other users of the memory.
    Lock lock(*this, true);
    // Persisted live values would otherwise outlive the load and be saved next to the loaded ones.
    // Values that are not persisted stay.
    std::erase_if(values_, [](const auto& kv) { return kv.second.persisted; });
    texts_ = std::move(loaded);
    return {};
}

}  // namespace orrin::ulvar::gui
