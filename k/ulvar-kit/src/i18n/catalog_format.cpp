/*
 * Fills named placeholders in message templates in a single pass from left to right. Inserted
 * values are not scanned again, so braces inside a value come out as plain text. Malformed
 * templates raise no error; their text is kept.
 */
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"

namespace orrin::ulvar::kit::catalog_format {

namespace {
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool is_placeholder_name(std::string_view text) {
    // "_x1" is a name; "1x" and the empty string are not.
    if (text.empty() || !(is_ascii_letter(text[0]) || text[0] == '_')) return false;
    for (const char c : text) {
        if (!(is_ascii_letter(c) || is_ascii_digit(c) || c == '_')) return false;
    }
    return true;
}

std::string format_message(std::string_view templ, std::span<const MessageArg> args) {
    std::string out;
    out.reserve(templ.size());
    format_message_into(out, templ, args);
    return out;
}

void format_message_into(std::string& out, std::string_view templ, std::span<const MessageArg> args) {
    // Clearing first lets callers reuse one buffer, but neither templ nor an argument may view
    // into out.
    out.clear();
    std::size_t i = 0;
    const std::size_t n = templ.size();
    while (i < n) {
        const char c = templ[i];
        if (c == '{') {
            if (i + 1 < n && templ[i + 1] == '{') {
                out += '{';
                i += 2;
                continue;
            }
            const std::size_t next = templ.find_first_of("{}", i + 1);
            if (next == std::string_view::npos) {
                // No closing brace follows, so the rest is literal.
                out += templ.substr(i);
                break;
            }
            if (templ[next] == '{') {
                // In "{a{b}" the part "{a" is literal and scanning restarts at the second brace.
                out += templ.substr(i, next - i);
                i = next;
                continue;
            }
            const std::string_view name = templ.substr(i + 1, next - i - 1);
            const std::string_view written = templ.substr(i, next + 1 - i);
            // Starting from the written form keeps an unknown or invalid placeholder visible,
            // braces included. With duplicate names the first argument wins.
            std::string_view value = written;
            if (is_placeholder_name(name)) {
                for (const MessageArg& a : args) {
                    if (a.name == name) {
                        value = a.value;
                        break;
                    }
                }
            }
            out += value;
            i = next + 1;
        } else if (c == '}') {
            out += '}';
            // Both "}}" and a lone "}" yield one brace.
            i += (i + 1 < n && templ[i + 1] == '}') ? 2 : 1;
        } else {
            const std::size_t next = templ.find_first_of("{}", i);
            const std::size_t end = next == std::string_view::npos ? n : next;
            out += templ.substr(i, end - i);
            i = end;
        }
    }
}

}  // namespace orrin::ulvar::kit::catalog_format
