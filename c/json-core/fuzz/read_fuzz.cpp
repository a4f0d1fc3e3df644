// Runs the reader and the mapping helpers over arbitrary bytes. Whatever reads
// must write back and read again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orrin/json/json.hpp"

namespace {

using namespace orrin::json;

constexpr std::string_view kNames[] = {"legacy_f32", "binary64", "type"};
// Only "a" is required, so both the missing-field refusal and absent optional fields can be
// reached.
constexpr Field kFields[] = {{"type", false}, {"a"}, {"b", false}};

// Calls every helper on every value whatever its kind. Refusals are expected and dropped; what
// counts is that no call crashes. The recursion is bounded by the parser's limit of 127 nested
// arrays and objects.
void exercise(const Value& v) {
    (void)describe(v);
    (void)read_variant(v, kNames);
    (void)read_u8(v);
    (void)read_i64(v);
    (void)read_f32(v);
    (void)read_f64(v);
    (void)read_record(v, Record{"struct Fuzz", kFields}, [&](std::size_t, const Value& x) -> orrin::Status<Error> {
        (void)read_u32(x);
        // Succeeds even when read_u32 refuses, so the remaining fields are still visited.
        return {};
    });
    // With indices accepted, a tag may be a name or a number: [0] selects "legacy_f32". The body
    // is then read both as a unit and as fields, whichever variant was found.
    if (auto tagged = read_tagged(v, "internally tagged enum Fuzz", kNames, true)) {
        (void)read_unit(tagged->body);
        (void)read_fields(tagged->body, Record{"struct variant Fuzz::A", kFields},
                          [&](std::size_t, const Value& x) -> orrin::Status<Error> {
                              // Fails on purpose here, so that an error raised by the callback
                              // also passes through read_fields.
                              if (!read_variant(x, kNames)) return std::unexpected(x.error("no"));
                              return {};
                          });
    }
    if (v.is_array()) {
        for (const Value& e : v.elements()) exercise(e);
    } else if (v.is_object()) {
        for (const Member& m : v.members()) exercise(m.value);
    }
}

std::string write(const Value& v, Layout layout) {
    Writer w(layout);
    w.value(v);
    auto text = std::move(w).finish();
    if (!text) std::abort();  // numbers read from JSON are always finite
    return *text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto doc = Document::parse(bytes);
    if (!doc) {
        (void)doc.error().message();
        // Refused input is a normal outcome; only a broken round trip aborts.
        return 0;
    }
    exercise(doc->root());
    (void)read_nested(doc->root(), [](const Value& inner) -> orrin::Status<Error> {
        // The same checks on a document parsed from the root's own text.
        exercise(inner);
        return {};
    });
    // The first rewriting is the reference, not the input, whose white space and escapes may
    // differ: [ 1 ] need not come back byte for byte.
    const std::string compact = write(doc->root(), Layout::Compact);
    auto again = Document::parse(compact);
    if (!again || write(again->root(), Layout::Compact) != compact) std::abort();
    const std::string pretty = write(doc->root(), Layout::Pretty);
    auto from_pretty = Document::parse(pretty);
    // Going through the pretty layout must lead back to the same compact text, so the layout may
    // not alter any value.
    if (!from_pretty || write(from_pretty->root(), Layout::Compact) != compact) std::abort();
    return 0;
}
