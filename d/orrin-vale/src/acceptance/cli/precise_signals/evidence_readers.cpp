/*
 * Reads parsed JSON evidence strictly and compares it without tolerance. The shape readers return
 * a fixed message when an array's length or an object's fields differ from what the caller
 * expects. Single lookups go through evidence_member, which turns a missing key or a non-object
 * into an empty optional and leaves the verdict to its caller. Equality passes json_values_equal a
 * number rule built on evidence_number_kind, so the written kind of a number counts as well as its
 * value.
 */
#include "orrin/vale/acceptance/precise_evidence_readers.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

#include "orrin/vale/acceptance/acceptance.hpp"

namespace orrin::vale::app {

namespace {

// The kinds must match before the values are looked at: 5 is Unsigned and -5 Signed, and an
// integer never equals a floating number of the same value. Floating numbers compare by parsed
// value, so two spellings of one value are equal.
bool evidence_numbers_equal(const json::Value& a, const json::Value& b) {
    const EvidenceNumberKind kind = evidence_number_kind(a);
    if (kind != evidence_number_kind(b)) return false;
    // Integers have one spelling in JSON (no leading zeros, no plus sign).
    if (kind != EvidenceNumberKind::Floating) return a.raw() == b.raw();
    return a.number() == b.number();
}

}  // namespace

Result<std::vector<json::Value>, std::string> evidence_array(const json::Value& value, std::size_t length) {
    if (!value.is_array()) return fail(std::string(kEvidenceArrayMissing));
    std::vector<json::Value> out;
    for (const json::Value element : value.elements()) {
        // Stops at the first surplus element: with length 2, a third element fails before it is
        // copied.
        if (out.size() == length) return fail(std::string(kEvidenceArrayLength));
        out.push_back(element);
    }
    if (out.size() != length) return fail(std::string(kEvidenceArrayLength));
    return out;
}

Result<json::Value, std::string> evidence_object(const json::Value& value, std::span<const std::string_view> keys) {
    if (!value.is_object()) return fail(std::string(kEvidenceObjectMissing));
    // With distinct keys, an equal count plus a hit for each key leaves no room for an extra
    // field, so the names need no second pass.
    if (value.size() != keys.size()) return fail(std::string(kEvidenceFieldsDiffer));
    for (const std::string_view key : keys) {
        if (!value.find(key)) return fail(std::string(kEvidenceFieldsDiffer));
    }
    return value;
}

Result<json::Value, std::string> evidence_object(const json::Value& value,
                                                 std::initializer_list<std::string_view> keys) {
    return evidence_object(value, std::span<const std::string_view>(keys.begin(), keys.size()));
}

std::optional<json::Value> evidence_member(const json::Value& object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    return object.find(key);
}

std::optional<std::uint64_t> unsigned_value(const json::Value& value) {
    if (!value.is_integer()) return std::nullopt;
    const std::string_view raw = value.raw();
    std::uint64_t out = 0;
    const auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), out);
    // Three cases end here: "-1", since from_chars takes no minus sign for an unsigned type;
    // 18446744073709551616, one past the 64-bit range; and text that is only partly digits, which
    // leaves end short.
    if (ec != std::errc{} || end != raw.data() + raw.size()) return std::nullopt;
    return out;
}

Result<std::uint64_t, std::string> evidence_unsigned(const json::Value& object, std::string_view key) {
    const std::optional<json::Value> member = evidence_member(object, key);
    const std::optional<std::uint64_t> value = member ? unsigned_value(*member) : std::nullopt;
    if (!value) return fail(std::string(kEvidenceUnsignedMissing));
    return *value;
}

EvidenceNumberKind evidence_number_kind(const json::Value& number) {
    if (!number.is_integer()) return EvidenceNumberKind::Floating;
    return number.raw().starts_with('-') ? EvidenceNumberKind::Signed : EvidenceNumberKind::Unsigned;
}

bool evidence_equal(const json::Value& a, const json::Value& b) {
    return json_values_equal(a, b,
                             [](const json::Value& x, const json::Value& y) { return evidence_numbers_equal(x, y); });
}

bool evidence_members_equal(const json::Value& a, const json::Value& b, std::string_view key) {
    const std::optional<json::Value> x = evidence_member(a, key);
    const std::optional<json::Value> y = evidence_member(b, key);
    // A missing member and an explicit null count as the same thing, so absent against null is
    // equal, while null against 0 is not.
    const bool x_null = !x || x->is_null();
    const bool y_null = !y || y->is_null();
    if (x_null || y_null) return x_null && y_null;
    return evidence_equal(*x, *y);
}

}  // namespace orrin::vale::app
