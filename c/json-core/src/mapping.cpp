/*
 * Turns parsed JSON values into C++ scalars, records and variants, or into errors that say what
 * was found and what was expected. Scalar readers check the value's kind first and its range
 * second. Records and the fields of tagged unions both go through walk_record, which matches
 * object members by name and array elements by position and passes each to a caller's callback. A
 * union takes two steps: read_tagged picks the variant and returns a Body, then read_fields or
 * read_unit takes that Body. No state is kept between calls.
 */
#include "orrin/json/mapping.hpp"

#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "decimal.hpp"
#include "orrin/base/assert.hpp"
#include "orrin/json/number.hpp"
#include "orrin/json/writer.hpp"

namespace orrin::json {

// Gives `a`, then `a` or `b`, then one of `a`, `b`, `c` as the list grows. walk_record words the
// case of no names itself and doesn't call this.
std::string expected_names(std::span<const std::string_view> names) {
    if (names.size() == 1) return fmt::format("`{}`", names[0]);
    if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += '`';
        out += names[i];
        out += '`';
    }
    return out;
}

namespace {

// The string as the debug text of a found value: quoted, with quotes,
// backslashes and control characters escaped.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would otherwise compare as negative, fall
        // below 0x20 and be escaped instead of copied.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", c);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out += '"';
    return out;
}

std::string describe_number(const Value& value) {
    const std::string_view text = value.raw();
    if (value.is_integer()) return fmt::format("integer `{}`", text);
    double d = 0;
    if (!to_double(text, d)) return fmt::format("floating point `{}`", text);
    return fmt::format("floating point `{}`", format_f64(d).view());
}

// The magnitude of an integer the reader found to fit 64 bits of its sign:
// every prefix is smaller than the whole, so nothing overflows on the way.
std::uint64_t integer_magnitude(std::string_view digits) noexcept {
    const char* p = digits.data();
    const char* const end = p + digits.size();
    std::uint64_t n = 0;
    // Takes eight digits per step while eight remain, then single digits: "1234567890" gives
    // 12345678, then 123456789, then 1234567890. The input must be digits only, so callers deal
    // with the sign first.
    for (; end - p >= 8; p += 8) n = n * 100'000'000 + detail::eight_digit_value(p);
    for (; p != end; ++p) n = 10 * n + static_cast<std::uint64_t>(*p - '0');
    return n;
}

// A value that isn't an integer is a type error; a minus sign or a magnitude above `max` is a
// value error. For u8, 1.5 fails the first way and 300 the second.
Result<std::uint64_t, Error> read_unsigned(const Value& value, std::uint64_t max, std::string_view type) {
    if (!value.is_integer()) return std::unexpected(invalid_type(value, type));
    const std::string_view text = value.raw();
    if (text.front() == '-') return std::unexpected(invalid_value(value, type));
    const std::uint64_t n = integer_magnitude(text);
    if (n > max) return std::unexpected(invalid_value(value, type));
    return n;
}

Result<std::int64_t, Error> read_signed(const Value& value, std::int64_t min, std::int64_t max, std::string_view type) {
    if (!value.is_integer()) return std::unexpected(invalid_type(value, type));
    const std::string_view text = value.raw();
    const bool negative = text.front() == '-';
    const std::uint64_t magnitude = integer_magnitude(text.substr(negative ? 1 : 0));
    // A negative integer's magnitude is at most 2^63, which negates to the
    // least int64 in unsigned arithmetic.
    if (!negative && magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        // Must come before the cast: 2^63 would wrap to the least int64 and then pass the i64
        // bounds.
        return std::unexpected(invalid_value(value, type));
    }
    const auto n = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
    if (n < min || n > max) return std::unexpected(invalid_value(value, type));
    return n;
}

std::string element_count(std::size_t n) { return fmt::format("{} element{}", n, n == 1 ? "" : "s"); }

// Matters only in object form; in array form the tag is the first element, whatever its value.
constexpr std::string_view kTag = "type";

// Walks the members (or elements) of a record, skipping a union's tag when
// `skip_tag`. `at` is the value failures of the record as a whole point at.
Status<Error> walk_record(const Value& container, bool skip_tag, const Value& at, const Record& record,
                          FieldReader read) {
    const std::span<const Field> fields = record.fields;
    // `seen` holds four words of 64 bits and the `names` array below has 256 slots, so a larger
    // record would index past both.
    check(fields.size() <= 256, "json: a record has at most 256 fields");
    std::array<std::uint64_t, 4> seen{};
    if (container.is_object()) {
        for (const Member& m : container.members()) {
            if (skip_tag && m.name == kTag) continue;
            std::size_t i = 0;
            while (i < fields.size() && fields[i].name != m.name) ++i;
            if (i == fields.size()) {
                // Leaves no mark in `seen`, so an ignored name may appear more than once.
                if (record.ignore_unknown) continue;
                if (fields.empty()) {
                    return std::unexpected(m.key.error(fmt::format("unknown field `{}`, there are no fields", m.name)));
                }
                std::array<std::string_view, 256> names;
                for (std::size_t k = 0; k < fields.size(); ++k) names[k] = fields[k].name;
                return std::unexpected(
                    m.key.error(fmt::format("unknown field `{}`, expected {}", m.name,
                                            expected_names(std::span(names.data(), fields.size())))));
            }
            // One bit per field: field 70 is bit 6 of word 1. The bit is tested before the read,
            // so a repeated member never reaches the callback a second time.
            std::uint64_t& word = seen[i / 64];
            const std::uint64_t bit = std::uint64_t{1} << (i % 64);
            if (word & bit) return std::unexpected(m.key.error(fmt::format("duplicate field `{}`", m.name)));
            word |= bit;
            ORRIN_TRY(read(i, m.value));
        }
        // Runs after all members, since they may come in any order. The first missing required
        // field in declaration order is reported; an absent optional one gets no `read` call, so
        // its default is up to the caller.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].required && (seen[i / 64] & (std::uint64_t{1} << (i % 64))) == 0) {
                return std::unexpected(at.error(fmt::format("missing field `{}`", fields[i].name)));
            }
        }
        return {};
    }
    // Array form.
    std::size_t total = container.size() - (skip_tag ? 1 : 0);
    // With `skip_tag` the array must not be empty, or the unsigned subtraction above wraps.
    // read_tagged keeps this by refusing an empty array before it makes a Body.
    auto it = container.elements().begin();
    if (skip_tag) ++it;
    std::size_t i = 0;
    for (; i < fields.size(); ++i) {
        // The array ran out early, which is fine if every remaining field is optional. The length
        // reported is the index of the first required gap: with a required, b optional and c
        // required, an array of one element reports length 2, not 1.
        if (i == total) {
            for (std::size_t k = i; k < fields.size(); ++k) {
                if (fields[k].required) {
                    return std::unexpected(at.error(fmt::format("invalid length {}, expected {} with {}", k,
                                                                record.expecting, element_count(fields.size()))));
                }
            }
            return {};
        }
        ORRIN_TRY(read(i, *it));
        ++it;
    }
    // Here `it` stands on the first surplus element. A value in a body gets a length error that
    // doesn't count the tag; otherwise the error is a syntax one placed at that element's offset
    // in the source.
    if (total > fields.size()) {
        if (container.in_body()) {
            return std::unexpected(at.error(
                fmt::format("invalid length {}, expected {} in sequence", total, element_count(fields.size()))));
        }
        const Value extra = *it;
        return std::unexpected(
            Error::syntax("trailing characters",
                          extra.document().position_of(extra.raw().data() - extra.document().source().data())));
    }
    return {};
}

}  // namespace

std::string describe(const Value& value) {
    switch (value.kind()) {
        case Kind::Null: return "unit value";
        case Kind::Boolean: return value.boolean() ? "boolean `true`" : "boolean `false`";
        case Kind::Number: return describe_number(value);
        case Kind::String: return "string " + quoted(value.string());
        case Kind::Array: return "sequence";
        case Kind::Object: return "map";
    }
    return {};
}

// For a value of the wrong kind; invalid_value is for one of an acceptable kind whose content
// doesn't fit.
Error invalid_type(const Value& value, std::string_view expected) {
    return value.error(fmt::format("invalid type: {}, expected {}", describe(value), expected));
}

Error invalid_value(const Value& value, std::string_view expected) {
    return value.error(fmt::format("invalid value: {}, expected {}", describe(value), expected));
}

namespace {
// The cast loses nothing only because the caller has already bounded the value by T's own limits;
// the bounds passed to read_unsigned or read_signed must match T.
template <class T, class U>
Result<T, Error> narrow(Result<U, Error> r) {
    ORRIN_ASSIGN_OR_RETURN(const U value, std::move(r));
    return static_cast<T>(value);
}
}  // namespace

Result<std::uint8_t, Error> read_u8(const Value& value) {
    return narrow<std::uint8_t>(read_unsigned(value, 0xFF, "u8"));
}
Result<std::uint16_t, Error> read_u16(const Value& value) {
    return narrow<std::uint16_t>(read_unsigned(value, 0xFFFF, "u16"));
}
Result<std::uint32_t, Error> read_u32(const Value& value) {
    return narrow<std::uint32_t>(read_unsigned(value, 0xFFFF'FFFF, "u32"));
}
Result<std::uint64_t, Error> read_u64(const Value& value) {
    return read_unsigned(value, std::numeric_limits<std::uint64_t>::max(), "u64");
}
Result<std::int32_t, Error> read_i32(const Value& value) {
    return narrow<std::int32_t>(
        read_signed(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), "i32"));
}
Result<std::int64_t, Error> read_i64(const Value& value) {
    return read_signed(value, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                       "i64");
}

Result<float, Error> read_f32(const Value& value) {
    if (!value.is_number()) return std::unexpected(invalid_type(value, "f32"));
    float out = 0;
    // From the binary64 value read with the document, unless a binary32 tie
    // leaves the rounding to the text.
    const bool narrowed = !value.is_integer() && detail::narrow_to_float(value.number(), out);
    // Going through binary64 can round twice: 1 + 2^-24 + 2^-60 becomes 1 + 2^-24, an exact
    // binary32 tie that goes to 1, while the text rounds up to 1 + 2^-23. Overflow shows as
    // infinity on the narrowed path and as a false return from to_float on the other. Integers
    // always take the text path.
    if (narrowed ? std::isinf(out) : !to_float(value.raw(), out)) {
        return std::unexpected(value.error("number out of range"));
    }
    return out;
}

Result<double, Error> read_f64(const Value& value) {
    if (!value.is_number()) return std::unexpected(invalid_type(value, "f64"));
    return value.number();  // past binary64's range the document is refused
}

Result<bool, Error> read_bool(const Value& value) {
    if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
    return value.boolean();
}

Result<std::string, Error> read_string(const Value& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    return std::string(value.string());
}

// Returns the name's index in `names`. Accepts the name as a string or as the sole key of an
// object whose value carries nothing.
Result<std::size_t, Error> read_variant(const Value& value, std::span<const std::string_view> names) {
    auto lookup = [&](std::string_view text, const Value& at) -> Result<std::size_t, Error> {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == text) return i;
        }
        return std::unexpected(at.error(fmt::format("unknown variant `{}`, expected {}", text, expected_names(names))));
    };
    if (value.is_string()) return lookup(value.string(), value);
    const bool body = value.in_body();
    if (value.is_object()) {
        if (value.size() != 1) {
            if (body) return std::unexpected(value.error("invalid value: map, expected map with a single key"));
            // The reader expects the object to end after its one member.
            const Value at = value.size() == 0 ? value : (*++value.members().begin()).key;
            // An empty object is reported at its closing brace, the last byte of its raw text:
            // `{}` at offset 10 gives 11. With two or more members the position is the second key.
            const std::size_t offset =
                value.size() == 0 ? value.raw().size() - 1 +
                                        static_cast<std::size_t>(value.raw().data() - value.document().source().data())
                                  : static_cast<std::size_t>(at.raw().data() - value.document().source().data());
            return std::unexpected(Error::syntax("expected value", value.document().position_of(offset)));
        }
        const Member m = *value.members().begin();
        auto index = lookup(m.name, m.key);
        if (!index) return index;
        // Null always counts as no payload; an empty object does so only in a body.
        const bool unit = m.value.is_null() || (body && m.value.is_object() && m.value.size() == 0);
        if (!unit) return std::unexpected(invalid_type(m.value, "unit"));
        return index;
    }
    if (body) return std::unexpected(invalid_type(value, "string or map"));
    return std::unexpected(Error::syntax(
        "expected value",
        value.document().position_of(static_cast<std::size_t>(value.raw().data() - value.document().source().data()))));
}

Status<Error> read_elements(const Value& value, FunctionRef<Status<Error>(const Value& element)> read) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    for (const Value& element : value.elements()) {
        ORRIN_TRY(read(element));
    }
    return {};
}

Status<Error> read_record(const Value& value, const Record& record, FieldReader read) {
    if (!value.is_object() && !value.is_array()) return std::unexpected(invalid_type(value, record.expecting));
    return walk_record(value, false, value, record, read);
}

// `owner` rather than `value` goes into the Body, so later failures in read_fields and read_unit
// point at the same value as the ones here.
Result<Tagged, Error> read_tagged(const Value& value, std::string_view expecting,
                                  std::span<const std::string_view> tags, bool accept_index) {
    if (!value.is_object() && !value.is_array()) return std::unexpected(invalid_type(value, expecting));
    const Value owner = value.in_body_of(value);
    auto tag_of = [&](const Value& tag) -> Result<std::size_t, Error> {
        const Value t = tag.in_body_of(value);
        if (t.is_string()) {
            for (std::size_t i = 0; i < tags.size(); ++i) {
                if (tags[i] == t.string()) return i;
            }
            return std::unexpected(
                t.error(fmt::format("unknown variant `{}`, expected {}", t.string(), expected_names(tags))));
        }
        // With three tags, 2 selects the last and 3 is a value error. A negative number skips this
        // branch and ends as a type error, like any other unsuitable tag.
        if (accept_index && t.is_integer() && t.raw().front() != '-') {
            const std::uint64_t n = integer_magnitude(t.raw());
            if (n < tags.size()) return static_cast<std::size_t>(n);
            return std::unexpected(invalid_value(t, fmt::format("variant index 0 <= i < {}", tags.size())));
        }
        return std::unexpected(invalid_type(t, "variant identifier"));
    };
    if (value.is_array()) {
        if (value.size() == 0) return std::unexpected(owner.error("missing field `type`"));
        ORRIN_ASSIGN_OR_RETURN(auto index, tag_of(*value.elements().begin()));
        return Tagged{index, Body(owner)};
    }
    // The tag may sit anywhere among the members, and the loop goes on after finding it to catch a
    // second one. walk_record relies on this, as it skips every member with that name.
    std::optional<std::size_t> found;
    for (const Member& m : value.members()) {
        if (m.name != kTag) continue;
        if (found) return std::unexpected(owner.error("duplicate field `type`"));
        ORRIN_ASSIGN_OR_RETURN(auto index, tag_of(m.value));
        found = index;
    }
    if (!found) return std::unexpected(owner.error("missing field `type`"));
    return Tagged{*found, Body(owner)};
}

Status<Error> read_fields(const Body& body, const Record& record, FieldReader read) {
    return walk_record(body.owner(), true, body.owner(), record, read);
}

// Only the array form is checked: a tag followed by two elements reports length 2. Extra members
// of an object are accepted unread.
Status<Error> read_unit(const Body& body) {
    const Value& owner = body.owner();
    if (owner.is_array() && owner.size() > 1) {
        return std::unexpected(
            owner.error(fmt::format("invalid length {}, expected 0 elements in sequence", owner.size() - 1)));
    }
    return {};
}

// The root belongs to `inner`, which is destroyed on return, so `read` must copy out whatever it
// keeps. Only the message of an inner failure is carried over, because its position would refer to
// the nested document; the error is placed at `value` instead.
Status<Error> read_nested(const Value& value, FunctionRef<Status<Error>(const Value& root)> read) {
    auto inner = Document::parse(value.raw());
    if (!inner) return std::unexpected(value.error(inner.error().message()));
    if (auto ok = read(inner->root()); !ok) return std::unexpected(value.error(ok.error().message()));
    return {};
}

}  // namespace orrin::json
