// Mapping JSON values to records, the way every document of the system reads.
//
// Messages follow one set of templates:
//   "missing field `{}`", "duplicate field `{}`",
//   "unknown field `{}`, expected {}", "unknown field `{}`, there are no fields",
//   "unknown variant `{}`, expected {}", "invalid type: {}, expected {}",
//   "invalid value: {}, expected {}", "invalid length {}, expected {}",
// where a list of names reads "`a`", "`a` or `b`" or "one of `a`, `b`, `c`" and
// a found value reads "unit value", "boolean `true`", "integer `7`",
// "floating point `4.0`", "string \"text\"", "sequence" or "map". Each error
// carries the position of the value it is about (Value::position()).
//
// A record reader, for example:
//
//   constexpr json::Field kEndpointFields[] = {{"node"}, {"port"}};
//   constexpr json::Record kEndpoint{"struct Endpoint", kEndpointFields};
//
//   Status<json::Error> read_endpoint(const json::Value& value, Endpoint& out) {
//       return json::read_record(value, kEndpoint, [&](std::size_t field, const json::Value& v) {
//           return field == 0 ? json::store(out.node, json::read_u32(v))
//                             : json::store(out.port, json::read_u8(v));
//       });
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "orrin/base/function_ref.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"

namespace orrin::json {

using orrin::FunctionRef;

// ---- Message pieces -------------------------------------------------------

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_names(std::span<const std::string_view> names);
// What a value is, as the "invalid type" and "invalid value" messages name it.
std::string describe(const Value& value);

Error invalid_type(const Value& value, std::string_view expected);
Error invalid_value(const Value& value, std::string_view expected);

// ---- Scalars --------------------------------------------------------------
// Integers accept JSON integers only (no fraction, no exponent): a number out of
// the type's range gives "invalid value: integer `256`, expected u8", any other
// value "invalid type: ..., expected u8".

Result<std::uint8_t, Error> read_u8(const Value& value);
Result<std::uint16_t, Error> read_u16(const Value& value);
Result<std::uint32_t, Error> read_u32(const Value& value);
Result<std::uint64_t, Error> read_u64(const Value& value);
Result<std::int32_t, Error> read_i32(const Value& value);
Result<std::int64_t, Error> read_i64(const Value& value);

// Any JSON number, correctly rounded from its text to the nearest binary32 or
// binary64 value (integers included); a number too large for the type is refused
// with "number out of range", other values with "invalid type: ..., expected f32".
Result<float, Error> read_f32(const Value& value);
Result<double, Error> read_f64(const Value& value);

Result<bool, Error> read_bool(const Value& value);           // expected "a boolean"
Result<std::string, Error> read_string(const Value& value);  // expected "a string"

// ---- Selector enumerations -------------------------------------------------
// A JSON string equal to one of `names` (exact bytes), or an object whose only
// member is named after one of them and holds null (inside a tagged union's body
// also an empty object). Returns the index of the name. Unknown names give
// "unknown variant `{}`, expected {}"; other JSON values give "expected value"
// (inside a body "invalid type: ..., expected string or map").
Result<std::size_t, Error> read_variant(const Value& value, std::span<const std::string_view> names);

// Stores a read value, or passes the failure on:
//   case 3: return store(node.id, read_u32(value));
template <class T, class U>
Status<Error> store(T& out, Result<U, Error>&& result) {
    ORRIN_ASSIGN_OR_RETURN(out, std::move(result));
    return {};
}

// ---- Lists -----------------------------------------------------------------

// Hands every element of an array to `read` in order; any other value gives
// "invalid type: ..., expected a sequence".
Status<Error> read_elements(const Value& value, FunctionRef<Status<Error>(const Value& element)> read);

// ---- Records ---------------------------------------------------------------

struct Field {
    std::string_view name;
    bool required = true;
};

// A record: what its type is called in messages ("struct Patch", or
// "struct variant NodeKind::Granular" for a tagged union case) and its fields in
// declaration order.
struct Record {
    std::string_view expecting;
    std::span<const Field> fields;
    // Skip keys the record does not list instead of refusing them (replies of
    // outside services that may grow).
    bool ignore_unknown = false;
};

// Called once per field present, with the field's index and value.
using FieldReader = FunctionRef<Status<Error>(std::size_t field, const Value& value)>;

// Reads `value` as the record: an object with exactly the record's keys (any
// order; unknown keys unless `ignore_unknown`, repeated and missing required keys refused), or an array of the
// field values in field order (trailing optional fields may be left out). Fields
// are handed to `read` in document order; absent optional fields are not, so the
// caller initialises its defaults first.
Status<Error> read_record(const Value& value, const Record& record, FieldReader read);

// ---- Tagged unions ---------------------------------------------------------

// The members of a tagged union other than its tag: the object's other members,
// or the array's elements after the first. Values read from a body report their
// failures at the union's position.
class Body {
public:
    // `owner` is the union value itself (made by read_tagged).
    explicit Body(Value owner) noexcept : owner_(owner) {}
    const Value& owner() const noexcept { return owner_; }

private:
    Value owner_;
};

struct Tagged {
    std::size_t variant;  // index into the tag list
    Body body;
};

// Reads an internally tagged union: an object whose member "type" (anywhere in
// it) holds the tag, or an array whose first element is the tag. `expecting`
// names the union in messages ("internally tagged enum NodeKind"). With
// `accept_index`, a tag may also be the variant's number (a larger one gives
// "invalid value: integer `{}`, expected variant index 0 <= i < {}").
Result<Tagged, Error> read_tagged(const Value& value, std::string_view expecting,
                                  std::span<const std::string_view> tags, bool accept_index = false);

// The body of a case with fields (or with an empty field list, which refuses
// every member with "unknown field `{}`, there are no fields").
Status<Error> read_fields(const Body& body, const Record& record, FieldReader read);
// The body of a case without fields: object members are ignored; the array form
// admits no further element.
Status<Error> read_unit(const Body& body);

// ---- Raw values -------------------------------------------------------------

// Re-reads the exact text of `value` as a document of its own (with its own
// nesting limit) and hands its root to `read`. A failure inside is reported with
// the inner text and position, followed by the outer position.
Status<Error> read_nested(const Value& value, FunctionRef<Status<Error>(const Value& root)> read);

}  // namespace orrin::json
