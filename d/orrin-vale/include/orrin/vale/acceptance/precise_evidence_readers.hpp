// The small readers of stored precise evidence: an array of a fixed length,
// an object with a fixed key set, an unsigned member, and JSON equality that
// keeps number kinds apart (32768 is not 32768.0). Stored folders are outside
// input: every shape error is one of the texts below, never a stop.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/json/document.hpp"

namespace orrin::vale::app {

inline constexpr std::string_view kEvidenceArrayMissing = "Precise evidence array is missing";
inline constexpr std::string_view kEvidenceArrayLength = "Precise evidence array length differs";
inline constexpr std::string_view kEvidenceObjectMissing = "Precise evidence object is missing";
inline constexpr std::string_view kEvidenceFieldsDiffer = "Precise evidence protocol fields differ";
inline constexpr std::string_view kEvidenceUnsignedMissing = "Precise evidence unsigned integer is missing";

// The elements of an array of exactly `length` elements.
Result<std::vector<json::Value>, std::string> evidence_array(const json::Value& value, std::size_t length);

// The object when it has exactly as many members as `keys` and each key is
// among them (a repeated name counts as a member of its own).
Result<json::Value, std::string> evidence_object(const json::Value& value, std::span<const std::string_view> keys);
Result<json::Value, std::string> evidence_object(const json::Value& value,
                                                 std::initializer_list<std::string_view> keys);

// A member that reads as null when absent (or when `object` is no object).
std::optional<json::Value> evidence_member(const json::Value& object, std::string_view key);

// The member as a non-negative integer; anything else, a missing key
// included, fails with the unsigned text.
Result<std::uint64_t, std::string> evidence_unsigned(const json::Value& object, std::string_view key);
// The value itself as such an integer, or none.
std::optional<std::uint64_t> unsigned_value(const json::Value& value);

// Unsigned (an integer without sign), signed (a negative integer) or
// floating (any other number, "-0" and "1.0" among them).
enum class EvidenceNumberKind : std::uint8_t { Unsigned, Signed, Floating };
EvidenceNumberKind evidence_number_kind(const json::Value& number);

// Same type; numbers of the same kind and value; texts byte for byte; arrays
// element by element; objects with the same names (the last of a repeated
// name counting), key by key.
bool evidence_equal(const json::Value& a, const json::Value& b);
// The two objects' members under `key` by that equality, absent and null
// reading the same.
bool evidence_members_equal(const json::Value& a, const json::Value& b, std::string_view key);

}  // namespace orrin::vale::app
