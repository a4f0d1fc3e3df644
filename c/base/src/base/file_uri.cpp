/*
 * Turns a file URI into a local path or names the reason for refusing it. The URI is split into
 * views of the caller's text, and its parts are checked for allowed bytes and whole escapes; only
 * then is the path, and nothing else, percent-decoded. That order matters, as the decoder reads
 * two digits after each "%" without testing the bounds.
 */
#include "orrin/base/file_uri.hpp"

#include <cstddef>

namespace orrin {

namespace {

// Range tests do not depend on the locale, and bytes from 0x80 up match none of them, so raw UTF-8
// in a URI is refused unless it comes escaped.
bool ascii_alpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The negative result for anything but a hexadecimal digit is what `valid_component` tests for.
int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// RFC 3986 unreserved and sub-delims, ":" and "@", plus the bytes `extra`
// allows in the component ("/" in a path, "/?" in a query or fragment).
bool uri_byte(char c, std::string_view extra) noexcept {
    if (ascii_alpha(c) || ascii_digit(c)) return true;
    return std::string_view("-._~!$&'()*+,;=:@").find(c) != std::string_view::npos ||
           extra.find(c) != std::string_view::npos;
}

// Every byte allowed, every "%" followed by two hexadecimal digits.
bool valid_component(std::string_view text, std::string_view extra) noexcept {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            if (!uri_byte(text[i], extra)) return false;
            continue;
        }
        // The second digit sits at i + 2, so a text of just "%4" (i = 0, size 2) fails before
        // either digit is read.
        if (i + 2 >= text.size() || hex_value(text[i + 1]) < 0 || hex_value(text[i + 2]) < 0) return false;
        i += 2;
    }
    return true;
}

// Only after `valid_component`: every escape is whole.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // "%41" gives 4 * 16 + 1 = 65, the letter A. Decoded bytes are not scanned again, so
            // "%2541" gives "%41" and not "A".
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The five parts of RFC 3986's split (Appendix B); absent parts are empty
// with their flag clear.
struct UriParts {
    std::string_view scheme;
    bool has_authority = false;
    std::string_view authority;
    std::string_view path;
    bool has_query = false;
    std::string_view query;
    bool has_fragment = false;
    std::string_view fragment;
};

bool split_uri(std::string_view uri, UriParts& parts) noexcept {
    const std::size_t colon = uri.find(':');
    // Refusing a colon at 0 also ensures that scheme[0] exists below.
    if (colon == std::string_view::npos || colon == 0) return false;
    parts.scheme = uri.substr(0, colon);
    if (!ascii_alpha(parts.scheme[0])) return false;
    for (const char c : parts.scheme) {
        if (!ascii_alpha(c) && !ascii_digit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    std::string_view rest = uri.substr(colon + 1);
    // The fragment is cut off before the query is sought, as a "?" after "#" belongs to the
    // fragment: "a:b#c?d" has the fragment "c?d" and no query.
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        parts.has_fragment = true;
        parts.fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        parts.has_query = true;
        parts.query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        parts.has_authority = true;
        parts.authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    parts.path = rest;
    return valid_component(parts.authority, "[]") && valid_component(parts.path, "/") &&
           valid_component(parts.query, "/?") && valid_component(parts.fragment, "/?");
}

bool equals_ascii_lower(std::string_view text, std::string_view lower) noexcept {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(text[i]) != lower[i]) return false;
    }
    return true;
}

// No user information, no port, and no host other than this machine's.
bool local_authority(std::string_view authority) noexcept {
    return authority.empty() || equals_ascii_lower(authority, "localhost");
}

}  // namespace

std::string message(FileUriRefusal refusal) {
    switch (refusal) {
        case FileUriRefusal::invalid_uri: return "invalid URI";
        case FileUriRefusal::query_or_fragment: return "file URI contains query or fragment";
        case FileUriRefusal::not_local_file: return "expected a local file URI";
        case FileUriRefusal::invalid_local_path: return "invalid local file path";
    }
    return "invalid URI";
}

Result<std::string, FileUriRefusal> file_uri_to_local_path(std::string_view uri) {
    UriParts parts;
    if (!split_uri(uri, parts)) return fail(FileUriRefusal::invalid_uri);
    if (parts.has_query || parts.has_fragment) return fail(FileUriRefusal::query_or_fragment);
    if (!equals_ascii_lower(parts.scheme, "file") || !local_authority(parts.authority)) {
        return fail(FileUriRefusal::not_local_file);
    }
    std::string path = percent_decode(parts.path);
    // Tested on the decoded text, since "%00" becomes a NUL byte only there, and a C path would
    // end at it.
    if (!path.starts_with('/') || path.find('\0') != std::string::npos) return fail(FileUriRefusal::invalid_local_path);
    return path;
}

}  // namespace orrin
