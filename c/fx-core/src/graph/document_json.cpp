/*
 * Turns an effect document into compact JSON and reads it back. Writing compiles the graph first
 * and then walks the nodes into a size-limited writer; reading checks the size, lets the Reader
 * fill the records in one forward pass, and compiles the result before returning it. The Reader's
 * functions share the cursor p_ and return false on failure, after storing a message and a place;
 * callers hand that false straight up, and the place becomes a line and column at the end.
 * Records, lists and maps take callbacks that read one member each, so the field tables and the
 * switches on their indexes must agree.
 */
#include "orrin/fx/graph/document_json.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "orrin/base/assert.hpp"
#include "orrin/base/utf8.hpp"
#include "orrin/fx/graph/compile.hpp"
#include "orrin/json/error.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/json/number.hpp"
#include "orrin/json/writer.hpp"

namespace orrin::fx {
namespace {

using Kind = EffectGraphError::Kind;

// ---- Writing ------------------------------------------------------------------

void write_kind(json::Writer& w, const EffectKind& kind) {
    const EffectKindRecord& record = effect_kind_record(kind.code());
    // A kind without a field is a bare string; one with a field nests it, as in
    // {"name":{"field":value}}. Reader::kind accepts both forms.
    if (record.field == KindField::None) {
        w.string(record.name());
        return;
    }
    w.begin_object();
    w.key(record.name());
    w.begin_object();
    w.key(record.field_name);
    switch (record.field) {
        case KindField::EqualizerMode: w.string(filter::equalizer_mode_name(kind.equalizer_mode())); break;
        case KindField::MaximumDelayMs: w.f32(kind.maximum_delay_ms()); break;
        case KindField::SoftClipperMode:
            // The enumerator's value is the index into the name table, and Reader::mode turns the
            // index back into the value, so the order of enumerators and names must stay the same.
            w.string(kSoftClipperModeNames[static_cast<std::size_t>(kind.soft_clipper_mode())]);
            break;
        case KindField::Stages: w.unsigned_integer(kind.stages()); break;
        case KindField::ExpanderLookahead:
            w.string(kExpanderLookaheadNames[static_cast<std::size_t>(kind.lookahead())]);
            break;
        case KindField::None: break;
    }
    w.end_object();
    w.end_object();
}

// ---- Reading ------------------------------------------------------------------

// Names of the enumerations, in byte order, for the unknown-name messages.
template <std::size_t N, class F>
std::array<std::string_view, N> names_of(F name) {
    // Entry i is name(i), so the list follows the index order of the enumeration. It holds views,
    // not copies: the text behind them must outlive the static arrays built from this function.
    std::array<std::string_view, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = name(i);
    return out;
}

// One key of a record. Its position in the table is the index handed to the read callback, so
// reordering a table means renumbering the matching switch.
struct Field {
    std::string_view name;
    bool required;
};

constexpr Field kDocumentFields[] = {{"schema_version", true}, {"nodes", true}, {"output", true}};
// Required fields come first, because the array form checks a count and not names: [id, kind] is
// complete with two elements, while an optional field ahead of a required one would break that
// test.
constexpr Field kNodeFields[] = {{"id", true}, {"kind", true}, {"parameters", false}, {"inputs", false}};
constexpr Field kConnectionFields[] = {{"source", true}, {"gain", true}};

// Reads one document straight into its records, in one pass over the bytes.
// Every value is read as the type its place asks for, so nesting never goes
// deeper than the document's own structure. The first problem found stops the
// reader; its description and byte position are kept.
class Reader {
public:
    // Keeps pointers into `text` without copying, so the bytes must outlive the reader.
    explicit Reader(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

    // Returns false with `out` partly filled when the input is bad, so the caller has to discard
    // it on failure.
    bool document(EffectDocument& out) {
        out.nodes.clear();
        if (!record(kDocumentFields, [&](std::size_t field) {
                switch (field) {
                    case 0: return u32(out.schema_version);
                    case 1:
                        return list("a list", [&] {
                            // The node is added before it is read, so that its fields are filled
                            // in place without a later move.
                            out.nodes.emplace_back();
                            return node(out.nodes.back());
                        });
                    default: return u32(out.output);
                }
            })) {
            return false;
        }
        skip_space();
        // Whitespace may follow the top-level record, but a second value or a stray bracket may
        // not.
        if (p_ != end_) return fail("trailing characters", p_);
        return true;
    }

    Status<EffectGraphError> read(EffectDocument& out) {
        if (document(out)) return {};
        // Qualified because the member fail() would otherwise hide the namespace function that
        // makes an error result.
        return ::orrin::fail(error());
    }

private:
    // Meaningful only after a failure, since error_at_ is null until then. Lines are counted here,
    // once, so that successful reads don't pay for tracking them.
    EffectGraphError error() const {
        const json::Position at = position(error_at_);
        return EffectGraphError::invalid(fmt::format("{} at line {} column {}", error_, at.line, at.column));
    }

    bool node(EffectNodeSpec& out) {
        // The cases follow kNodeFields: 0 id, 1 kind, 2 parameters, 3 inputs. An omitted optional
        // field leaves the member as the new node had it.
        return record(kNodeFields, [&](std::size_t field) {
            switch (field) {
                case 0: return u32(out.id);
                case 1: return kind(out.kind);
                case 2: return parameters(out.parameters);
                default:
                    return list("a list", [&] {
                        // Read into a local first, so that a connection reaches the list only once
                        // it is complete.
                        EffectConnection c;
                        if (!connection(c)) return false;
                        out.inputs.push_back(c);
                        return true;
                    });
            }
        });
    }

    // Takes {"source":2,"gain":0.5} or the shorter [2,0.5], through the two forms of record_of.
    bool connection(EffectConnection& out) {
        return record(kConnectionFields,
                      [&](std::size_t field) { return field == 0 ? u32(out.source) : f64(out.gain); });
    }

    bool parameters(std::map<EffectParameter, double>& out) {
        skip_space();
        // Parameters are a map keyed by name, so unlike a record they have no array form.
        if (!at('{')) return wrong_type("a map");
        ++p_;
        return members([&](const std::string& name, const char* key_at) {
            // The name is looked up after members() has passed the colon, so a missing colon is
            // reported before an unknown name.
            const auto parameter = synth::effect_parameter_from_name(name);
            if (!parameter) {
                // Built at the first unknown name and reused afterwards; valid documents never pay
                // for it.
                static const auto names = names_of<synth::kEffectParameterCount>(
                    [](std::size_t i) { return synth::effect_parameter_name(static_cast<EffectParameter>(i)); });
                return unknown_variant(name, names, key_at);
            }
            double value = 0.0;
            if (!f64(value)) return false;
            out.insert_or_assign(*parameter, value);  // a repeated name keeps the later value
            return true;
        });
    }

    // Accepts "name" for a kind without a field, {"name":null} for the same, and
    // {"name":{"field":value}} or {"name":[value]} for a kind with one.
    bool kind(EffectKind& out) {
        static const auto names = names_of<kEffectKindCount>(
            [](std::size_t i) { return synth::effect_kind_key(static_cast<std::uint8_t>(i)); });
        skip_space();
        const char* const start = p_;
        if (at('"')) {
            std::string name;
            if (!string(name)) return false;
            const auto code = effect_kind_from_name(name);
            // string() stops just past the closing quote, so p_ - 1 is that quote and the error
            // points to the end of the name.
            if (!code) return unknown_variant(name, names, p_ - 1);
            const EffectKindRecord& record = effect_kind_record(*code);
            // The string form has no room for the field, so a kind that needs one is refused
            // instead of getting a default.
            if (record.field != KindField::None) {
                return fail(fmt::format("kind `{}` needs its field `{}`", name, record.field_name), start);
            }
            out = EffectKind::plain(*code);
            return true;
        }
        if (!at('{')) return wrong_type("a kind");
        ++p_;
        skip_space();
        if (!at('"')) return at('}') ? fail("invalid type: empty map, expected a kind", p_) : key_expected();
        std::string name;
        if (!string(name)) return false;
        const auto code = effect_kind_from_name(name);
        if (!code) return unknown_variant(name, names, p_ - 1);
        if (!colon()) return false;
        const EffectKindRecord& record = effect_kind_record(*code);
        // Stays 0 for a kind without a field; otherwise field_value() stores the field's 32-bit
        // form here.
        std::uint32_t bits = 0;
        if (record.field == KindField::None) {
            if (!null()) return false;
        } else {
            // A table of one entry, so the callback can ignore its index. The key differs by kind,
            // which is why the table is built here and not beside the constant ones.
            const Field fields[] = {{record.field_name, true}};
            if (!record_of(fields, [&](std::size_t) { return field_value(record.field, bits); })) return false;
        }
        skip_space();
        // The kind's name is the sole key allowed, so a comma here is an error too.
        if (!at('}')) return p_ == end_ ? eof() : fail("expected `}` after the kind's only member", p_);
        ++p_;
        out = EffectKind::from_bits(*code, bits);
        return true;
    }

    bool field_value(KindField field, std::uint32_t& bits) {
        switch (field) {
            case KindField::EqualizerMode: {
                static const auto names = names_of<5>(
                    [](std::size_t i) { return filter::equalizer_mode_name(static_cast<EqualizerMode>(i)); });
                return mode(names, bits);
            }
            case KindField::SoftClipperMode: return mode(kSoftClipperModeNames, bits);
            case KindField::ExpanderLookahead: return mode(kExpanderLookaheadNames, bits);
            case KindField::Stages: return u32(bits);
            case KindField::MaximumDelayMs: {
                float capacity = 0.0f;
                if (!f32(capacity)) return false;
                // A temporary echo kind does the encoding, which keeps the bit layout of the delay
                // in EffectKind and lets from_bits() read what field_bits() made.
                bits = EffectKind::echo(capacity).field_bits();
                return true;
            }
            // kind() handles this case itself by reading null, so there is no value to consume.
            case KindField::None: break;
        }
        return true;
    }

    // A mode text as a string, or as an object holding only it with null.
    bool mode(std::span<const std::string_view> names, std::uint32_t& out) {
        skip_space();
        // Remembers which form was opened: "name" ends with its quote, while {"name":null} still
        // needs its colon, null and closing brace after the name is matched.
        const bool unit_object = at('{');
        if (unit_object) {
            ++p_;
            skip_space();
            if (!at('"')) return at('}') ? fail("invalid type: empty map, expected a mode", p_) : key_expected();
        } else if (!at('"')) {
            return wrong_type("a mode");
        }
        std::string name;
        if (!string(name)) return false;
        std::size_t i = 0;
        while (i < names.size() && names[i] != name) ++i;
        // The search ran past the last name, so nothing matched. Otherwise i is the mode's value:
        // the third name in the table gives 2.
        if (i == names.size()) return unknown_variant(name, names, p_ - 1);
        out = static_cast<std::uint32_t>(i);
        if (!unit_object) return true;
        if (!colon() || !null()) return false;
        skip_space();
        if (!at('}')) return p_ == end_ ? eof() : fail("expected `}` after the mode's only member", p_);
        ++p_;
        return true;
    }

    // ---- Records and lists ----

    template <std::size_t N, class F>
    bool record(const Field (&fields)[N], F&& read) {
        // Turns the fixed-size table into a span, so record_of is not tied to a table length.
        return record_of(std::span<const Field>(fields), read);
    }

    // An object with the record's keys (any order, each at most once, every
    // required one present), or an array of its field values in field order
    // that may leave out trailing optional fields.
    template <class F>
    bool record_of(std::span<const Field> fields, F&& read) {
        skip_space();
        if (at('[')) {
            ++p_;
            std::size_t count = 0;
            const bool ok = elements([&] {
                // Checked before reading, so an extra element is refused whatever its type. A
                // fifth element in a node gives "invalid length 5, expected 4 elements".
                if (count == fields.size()) {
                    return fail(fmt::format("invalid length {}, expected {} elements", count + 1, fields.size()), p_);
                }
                // Passes the current index and then advances, so after the list ends count is the
                // number of elements read.
                return read(count++);
            });
            if (!ok) return false;
            std::size_t required = 0;
            for (const Field& f : fields) required += f.required ? 1 : 0;
            // A node given as [7] has count 1 against 2 required fields and fails here, with the
            // error placed on the closing bracket. A node of two or three elements passes.
            if (count < required) {
                return fail(fmt::format("invalid length {}, expected {} elements", count, required), p_ - 1);
            }
            return true;
        }
        if (!at('{')) return wrong_type("a record");
        ++p_;
        // One bit per table index, so a table can have at most 32 fields. After "id" and "inputs"
        // of a node the mask is 1 | 8 = 9.
        std::uint32_t seen = 0;
        const bool ok = members([&](const std::string& name, const char* key_at) {
            std::size_t i = 0;
            while (i < fields.size() && fields[i].name != name) ++i;
            if (i == fields.size()) {
                std::vector<std::string_view> names;
                for (const Field& f : fields) names.push_back(f.name);
                return fail(fmt::format("unknown field `{}`, expected {}", name, json::expected_names(names)), key_at);
            }
            // Tested before the value is read, so a repeated key cannot overwrite or extend what
            // the first one stored.
            if ((seen >> i) & 1u) return fail(fmt::format("duplicate field `{}`", name), key_at);
            seen |= 1u << i;
            return read(i);
        });
        if (!ok) return false;
        // Keys may come in any order, so gaps show only after the closing brace. With the mask 9
        // above, bit 1 is clear and "kind" is reported, placed on that brace. The first gap in
        // table order wins.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].required && ((seen >> i) & 1u) == 0) {
                return fail(fmt::format("missing field `{}`", fields[i].name), p_ - 1);
            }
        }
        return true;
    }

    template <class F>
    bool list(std::string_view expected, F&& read) {
        skip_space();
        // Lists have just the array form; `expected` is the wording used when something else is
        // found.
        if (!at('[')) return wrong_type(expected);
        ++p_;
        return elements(read);
    }

    // After '[': every element until the closing ']'.
    template <class F>
    bool elements(F&& read) {
        skip_space();
        if (at(']')) {
            ++p_;
            return true;
        }
        while (true) {
            // The callback must consume exactly one element; what follows it has to be a comma or
            // the closing bracket.
            if (!read()) return false;
            skip_space();
            if (at(',')) {
                ++p_;
                skip_space();
                // Looks past the comma here, as otherwise the bracket would reach the element
                // reader and give a less exact message.
                if (at(']')) return fail("trailing comma", p_);
                continue;
            }
            if (at(']')) {
                ++p_;
                return true;
            }
            return p_ == end_ ? eof() : fail("expected `,` or `]`", p_);
        }
    }

    // After '{': every member until the closing '}'; `read` gets the decoded
    // key and where it ends, with the reader placed after the colon.
    template <class F>
    bool members(F&& read) {
        skip_space();
        if (at('}')) {
            ++p_;
            return true;
        }
        while (true) {
            skip_space();
            if (!at('"')) return key_expected();
            std::string key;
            if (!string(key)) return false;
            // Taken before colon() moves the cursor, so errors about the key point to its closing
            // quote.
            const char* const key_at = p_ - 1;
            // The colon must come first: the callback starts reading at the value.
            if (!colon() || !read(key, key_at)) return false;
            skip_space();
            if (at(',')) {
                ++p_;
                skip_space();
                if (at('}')) return fail("trailing comma", p_);
                continue;
            }
            if (at('}')) {
                ++p_;
                return true;
            }
            return p_ == end_ ? eof() : fail("expected `,` or `}`", p_);
        }
    }

    // ---- Scalars ----

    bool u32(std::uint32_t& out) {
        skip_space();
        // The token is scanned first and converted afterwards from its text, and errors point to
        // its start.
        const char* const start = p_;
        if (!number_start()) return wrong_type("an unsigned 32-bit integer");
        bool integer = false;
        if (!number(integer)) return false;
        const std::string_view text(start, static_cast<std::size_t>(p_ - start));
        // Decided by spelling, not by value: 3.0 and 1e3 are refused although both are whole
        // numbers.
        if (!integer)
            return fail(fmt::format("invalid type: floating point `{}`, expected an unsigned 32-bit integer", text),
                        start);
        std::uint64_t value = 0;
        const bool negative = text.front() == '-';
        for (const char c : text.substr(negative ? 1 : 0)) {
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            // Stopping past the limit keeps the 64-bit sum from wrapping on long digit strings:
            // value is at most 4294967295 before each step, so the step gives at most 42949672959.
            if (value > 0xFFFF'FFFFu) break;
        }
        // 4294967295 passes and 4294967296 fails. -0 passes as 0, while -1 fails.
        if (value > 0xFFFF'FFFFu || (negative && value != 0)) {
            return fail(fmt::format("invalid value: integer `{}`, expected an unsigned 32-bit integer", text), start);
        }
        out = static_cast<std::uint32_t>(value);
        return true;
    }

    // The type name serves the range message; the target type itself selects the conversion.
    bool f64(double& out) { return real(out, "binary64"); }
    bool f32(float& out) { return real(out, "binary32"); }

    template <class T>
    bool real(T& out, std::string_view type) {
        skip_space();
        const char* const start = p_;
        if (!number_start()) return wrong_type("a number");
        bool integer = false;
        if (!number(integer)) return false;
        const std::string_view text(start, static_cast<std::size_t>(p_ - start));
        bool ok;
        // A float gets its own conversion from the text, since going through a double and then
        // narrowing can round twice.
        if constexpr (std::is_same_v<T, float>) {
            ok = json::to_float(text, out);
        } else {
            ok = json::to_double(text, out);
        }
        if (!ok) return fail(fmt::format("number `{}` beyond the {} range", text, type), start);
        return true;
    }

    bool null() {
        skip_space();
        // The length is tested before the view is made, so it never reaches past end_. The byte
        // after the word is left to the caller, which expects a delimiter there.
        if (end_ - p_ >= 4 && std::string_view(p_, 4) == "null") {
            p_ += 4;
            return true;
        }
        return wrong_type("unit value");
    }

    bool colon() {
        skip_space();
        if (at(':')) {
            ++p_;
            return true;
        }
        return p_ == end_ ? eof() : fail("expected `:`", p_);
    }

    // ---- Tokens ----

    bool number_start() const noexcept { return p_ != end_ && (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')); }

    static bool digit(char c) noexcept { return c >= '0' && c <= '9'; }

    // A JSON number token; `integer` when it has neither fraction nor exponent.
    bool number(bool& integer) {
        // Callers have tested number_start(), so p_ is at a minus or a digit. A lone minus at the
        // end of the text counts as cut off, not as malformed.
        if (at('-')) ++p_;
        if (p_ == end_) return eof();
        // A leading zero ends the integer part, as JSON demands. For 012 the token is 0, and the
        // caller then fails on the 1 where it expects a delimiter.
        if (*p_ == '0') {
            ++p_;
        } else if (digit(*p_)) {
            while (p_ != end_ && digit(*p_)) ++p_;
        } else {
            return fail("invalid number", p_);
        }
        integer = true;
        if (at('.')) {
            integer = false;
            ++p_;
            if (p_ == end_) return eof();
            if (!digit(*p_)) return fail("invalid number", p_);
            while (p_ != end_ && digit(*p_)) ++p_;
        }
        // An exponent makes the number non-integer even without a fraction, and needs at least one
        // digit after its optional sign.
        if (at('e') || at('E')) {
            integer = false;
            ++p_;
            if (at('+') || at('-')) ++p_;
            if (p_ == end_) return eof();
            if (!digit(*p_)) return fail("invalid number", p_);
            while (p_ != end_ && digit(*p_)) ++p_;
        }
        return true;
    }

    static int hex(char c) noexcept {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool hex4(std::uint32_t& out) {
        // With fewer than four bytes left, a non-hex byte is a bad escape, but hex digits up to
        // the end mean the text was cut short.
        if (end_ - p_ < 4) {
            for (; p_ != end_; ++p_) {
                if (hex(*p_) < 0) return fail("invalid escape", p_);
            }
            return eof();
        }
        out = 0;
        for (int i = 0; i < 4; ++i, ++p_) {
            const int h = hex(*p_);
            if (h < 0) return fail("invalid escape", p_);
            // Most significant digit first: 00e9 gives 0, 0, 14 and then 14 * 16 + 9 = 233.
            out = out * 16 + static_cast<std::uint32_t>(h);
        }
        return true;
    }

    // A string token at p_ (its opening quote), decoded into `out`.
    bool string(std::string& out) {
        // Requires p_ at the opening quote. Decoded bytes are appended to `out` without clearing
        // it, so callers pass an empty string.
        ++p_;
        while (true) {
            if (p_ == end_) return eof();
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20) return fail("control character in string", p_);
            if (c >= 0x80) {
                // A length of 0 marks an invalid sequence. A valid one is copied whole, so its
                // later bytes are not tested again one by one.
                const std::size_t n = utf8_sequence(reinterpret_cast<const unsigned char*>(p_),
                                                    reinterpret_cast<const unsigned char*>(end_));
                if (n == 0) return fail("string is not valid UTF-8", p_);
                out.append(p_, n);
                p_ += n;
                continue;
            }
            if (c != '\\') {
                out += static_cast<char>(c);
                ++p_;
                continue;
            }
            ++p_;
            if (p_ == end_) return eof();
            // The cursor is already past the escape letter in the cases below, which is why the
            // default case reports p_ - 1.
            const char e = *p_++;
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    // p_ is just after the u, so two back is the backslash. It is kept because
                    // hex4() moves the cursor before a surrogate error can be known.
                    const char* const escape = p_ - 2;
                    std::uint32_t cp = 0;
                    if (!hex4(cp)) return false;
                    // A trailing surrogate is legal only as the second half of a pair, and that
                    // half is consumed below, so meeting one here means it stands alone.
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone trailing surrogate in hex escape", escape);
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
                            return p_ == end_ ? eof() : fail("lone leading surrogate in hex escape", escape);
                        }
                        p_ += 2;
                        if (!hex4(low)) return false;
                        if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape", escape);
                        // Each half carries ten bits. For D83D DE00 this is 0x10000 + (0x3D << 10)
                        // + 0x200 = 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    append_utf8(out, cp);
                    break;
                }
                default: return fail("invalid escape", p_ - 1);
            }
        }
    }

    // ---- Failures ----

    bool at(char c) const noexcept { return p_ != end_ && *p_ == c; }

    void skip_space() noexcept {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\t' || *p_ == '\r')) ++p_;
    }

    // Returns false so that a caller can report and leave in one statement. A later call would
    // replace the message, so failures are passed up without calling it again.
    bool fail(std::string text, const char* where) {
        error_ = std::move(text);
        error_at_ = where;
        return false;
    }

    // Placed at end_, which position() moves back onto the last byte.
    bool eof() { return fail("EOF while parsing a value", end_); }

    bool key_expected() { return p_ == end_ ? eof() : fail("key must be a string", p_); }

    bool unknown_variant(std::string_view name, std::span<const std::string_view> names, const char* where) {
        return fail(fmt::format("unknown variant `{}`, expected {}", name, json::expected_names(names)), where);
    }

    // The value at p_ is of another JSON type than `expected`; names what it is.
    bool wrong_type(std::string_view expected) {
        const char* const start = p_;
        std::string found;
        if (p_ == end_) return eof();
        switch (*p_) {
            // The opening byte is enough to name a map or sequence; its contents are not read.
            case '{': found = "map"; break;
            case '[': found = "sequence"; break;
            case '"': {
                std::string text;
                // The string is decoded to quote it in the message. If it is itself broken, that
                // error is reported in place of the type mismatch.
                if (!string(text)) return false;
                found = fmt::format("string {:?}", text);
                break;
            }
            case 'n':
            case 't':
            case 'f': {
                for (const std::string_view word : {"null", "true", "false"}) {
                    if (static_cast<std::size_t>(end_ - p_) >= word.size() &&
                        std::string_view(p_, word.size()) == word) {
                        found = word == "null" ? std::string("unit value") : fmt::format("boolean `{}`", word);
                    }
                }
                // Began like a literal but matched none of the three, as with "nul", so it is no
                // JSON value at all.
                if (found.empty()) return fail("expected value", p_);
                break;
            }
            default: {
                if (!number_start()) return fail("expected value", p_);
                bool integer = false;
                if (!number(integer)) return false;
                found = fmt::format("{} `{}`", integer ? "integer" : "floating point",
                                    std::string_view(start, static_cast<std::size_t>(p_ - start)));
            }
        }
        // Uses the saved start, because decoding a string or number has moved p_ to its end.
        return fail(fmt::format("invalid type: {}, expected {}", found, expected), start);
    }

    // Line from 1; byte column from 1 within the line (0 in an empty text).
    json::Position position(const char* where) const noexcept {
        if (where == end_ && where != begin_) --where;
        json::Position at{1, 0};
        const char* line_start = begin_;
        for (const char* q = begin_; q < where; ++q) {
            if (*q == '\n') {
                ++at.line;
                line_start = q + 1;
            }
        }
        // The distance from the line's first byte plus one: if two spaces and then the error byte
        // follow a newline, the column is 3. Bytes are counted, so a two-byte character takes two
        // columns.
        at.column = begin_ == end_ ? 0 : static_cast<std::uint32_t>(where - line_start + 1);
        return at;
    }

    const char* const begin_;
    // The one moving cursor, between begin_ and end_. end_ may be one past the text and is never
    // dereferenced, hence the end tests before each read.
    const char* p_;
    const char* const end_;
    std::string error_;
    const char* error_at_ = nullptr;
};

}  // namespace

Result<std::string, EffectGraphError> effect_document_to_json(const EffectDocument& document) {
    // Must come first: the check after finish() relies on the graph having passed.
    ORRIN_TRY(compile_effect_graph(document));
    json::Writer w(json::Layout::Compact, kMaxEffectDocumentBytes);
    w.begin_object();
    w.key("schema_version");
    w.unsigned_integer(document.schema_version);
    w.key("nodes");
    w.begin_array();
    for (const EffectNodeSpec& node : document.nodes) {
        w.begin_object();
        w.key("id");
        w.unsigned_integer(node.id);
        w.key("kind");
        write_kind(w, node.kind);
        w.key("parameters");
        w.begin_object();
        // The map is ordered by parameter, so equal documents write their parameters in the same
        // order however they were set.
        for (const auto& [parameter, value] : node.parameters) {
            w.key(synth::effect_parameter_name(parameter));
            w.f64(value);
        }
        w.end_object();
        w.key("inputs");
        w.begin_array();
        for (const EffectConnection& c : node.inputs) {
            w.begin_object();
            w.key("source");
            w.unsigned_integer(c.source);
            w.key("gain");
            w.f64(c.gain);
            w.end_object();
        }
        w.end_array();
        w.end_object();
    }
    w.end_array();
    w.key("output");
    w.unsigned_integer(document.output);
    w.end_object();
    // Tested before finish(), so an oversized document comes back as an error and does not trip
    // the check below.
    if (w.size() > kMaxEffectDocumentBytes) return fail(EffectGraphError::of(Kind::LimitExceeded));
    auto text = std::move(w).finish();
    // A validated document holds only finite numbers and ASCII names.
    check(text.has_value(), "a validated effect document always writes");
    return std::move(*text);
}

Result<EffectDocument, EffectGraphError> effect_document_from_json(std::string_view text) {
    // Rejected before parsing, so the work and memory spent on an input are bounded by the limit.
    if (text.size() > kMaxEffectDocumentBytes) return fail(EffectGraphError::of(Kind::LimitExceeded));
    EffectDocument document;
    Reader reader(text);
    ORRIN_TRY(reader.read(document));
    // The reader checks syntax, names and types; whether the nodes form a usable graph is decided
    // here.
    ORRIN_TRY(compile_effect_graph(document));
    return document;
}

Result<EffectDocument, EffectGraphError> read_effect_document(const json::Value& value) {
    // Parses the value's raw text again, so lines and columns in errors count from the start of
    // that value, not of the enclosing document.
    return effect_document_from_json(value.raw());
}

Status<EffectGraphError> write_effect_document(json::Writer& writer, const EffectDocument& document) {
    // The whole text is made before the writer is touched, so a failed document leaves no partial
    // output in it.
    ORRIN_ASSIGN_OR_RETURN(const std::string text, effect_document_to_json(document));
    writer.raw(text);
    return {};
}

}  // namespace orrin::fx
