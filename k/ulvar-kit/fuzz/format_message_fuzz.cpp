// Random templates and arguments: format_message agrees with a plain model of
// the template grammar, and localize_decimal changes at most the first ".".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"

namespace kit = orrin::ulvar::kit;

namespace {

struct Literal {
    std::string text;
};
// One output character for a doubled brace in the template: "{{" becomes "{" and "}}" becomes "}".
struct Brace {
    char c;
};
// `name` is the text between the braces and `written` keeps the braces too, so a placeholder
// without an argument can be put back unchanged.
struct Placeholder {
    std::string name, written;
};
struct Verbatim {
    std::string text;
};
using Segment = std::variant<Literal, Brace, Placeholder, Verbatim>;

// The segments cover the template from left to right without gaps. Each branch moves `i` forward
// by at least one, so the loop ends on any input.
std::vector<Segment> parse(std::string_view t) {
    std::vector<Segment> out;
    std::size_t i = 0;
    while (i < t.size()) {
        // Doubled braces are tested before single ones, so "{{a}}" yields a brace, the literal "a"
        // and a brace, not a placeholder.
        if (t[i] == '{' && i + 1 < t.size() && t[i + 1] == '{') {
            out.emplace_back(Brace{'{'});
            i += 2;
        } else if (t[i] == '{') {
            std::size_t j = i + 1;
            while (j < t.size() && t[j] != '{' && t[j] != '}') ++j;
            // An opening brace that meets no other brace keeps the whole rest as text: "ab{cd"
            // gives "ab", then "{cd".
            if (j == t.size()) {
                out.emplace_back(Verbatim{std::string(t.substr(i))});
                i = j;
            } else if (t[j] == '{') {
                // The second "{" is not consumed, since it may start something valid: "{a{b}"
                // gives the text "{a", then the placeholder b.
                out.emplace_back(Verbatim{std::string(t.substr(i, j - i))});
                i = j;
            } else {
                const std::string name(t.substr(i + 1, j - i - 1));
                const std::string written(t.substr(i, j + 1 - i));
                // The model borrows the library's own name test; a refused name stays in the
                // output with its braces.
                if (kit::catalog_format::is_placeholder_name(name)) {
                    out.emplace_back(Placeholder{name, written});
                } else {
                    out.emplace_back(Verbatim{written});
                }
                i = j + 1;
            }
        } else if (t[i] == '}' && i + 1 < t.size() && t[i + 1] == '}') {
            out.emplace_back(Brace{'}'});
            i += 2;
        } else if (t[i] == '}') {
            out.emplace_back(Verbatim{"}"});
            ++i;
        } else {
            std::size_t j = i;
            while (j < t.size() && t[j] != '{' && t[j] != '}') ++j;
            out.emplace_back(Literal{std::string(t.substr(i, j - i))});
            i = j;
        }
    }
    return out;
}

// Argument values are appended after parsing and are not parsed again, so a value such as "{b}"
// comes out as plain text.
std::string model(std::string_view t, const std::vector<kit::MessageArg>& args) {
    std::string out;
    for (const Segment& s : parse(t)) {
        if (const auto* l = std::get_if<Literal>(&s)) out += l->text;
        if (const auto* b = std::get_if<Brace>(&s)) out += b->c;
        if (const auto* v = std::get_if<Verbatim>(&s)) out += v->text;
        if (const auto* p = std::get_if<Placeholder>(&s)) {
            std::string value = p->written;
            // The fuzzed names may repeat; the first match wins.
            for (const kit::MessageArg& a : args) {
                if (a.name == p->name) {
                    value = std::string(a.value);
                    break;
                }
            }
            out += value;
        }
    }
    return out;
}

// Splits the input at NUL bytes.
std::string_view take(std::string_view& in) {
    const std::size_t end = in.find('\0');
    const std::string_view part = in.substr(0, end);
    // Skips the NUL as well, or the next call would find it at once and return an empty part.
    // Without a NUL the rest is used up.
    in.remove_prefix(end == std::string_view::npos ? in.size() : end + 1);
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t count = data[0] % 4;
    std::vector<kit::MessageArg> args;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view name = take(in);
        args.push_back({name, take(in)});
    }
    const std::string_view templ = in;
    orrin::check(kit::catalog_format::format_message(templ, args) == model(templ, args),
                 "format_message differs from the template model");

    // The first byte chooses both the argument count and the language, and the remainder keeps the
    // cast within the language count.
    const auto language = static_cast<kit::Language>(data[0] % kit::kLanguageCount);
    const std::string text(templ);
    const std::string out = kit::catalog_language::localize_decimal(language, text);
    // The length must match before the loop below indexes `out` with positions of `text`.
    orrin::check(out.size() == text.size(), "localize_decimal changed the length");
    const std::size_t dot = text.find('.');
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "1.2" may become "1,2", but "1.2.3" may not become "1.2,3". Without a dot, `dot` is
        // npos, which no index equals, so every change fails.
        if (out[i] != text[i]) orrin::check(i == dot && out[i] == ',', "localize_decimal changed more than the dot");
    }
    return 0;
}
