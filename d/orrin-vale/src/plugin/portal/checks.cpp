#include "orrin/plugin/portal/checks.hpp"

#include <cstddef>

namespace orrin::plugin {

namespace {

PortalError request_error(PortalRequestDetail detail) { return PortalError::invalid_request(detail); }
PortalError response_error(PortalResponseDetail detail) { return PortalError::invalid_response(detail); }

bool ascii_alpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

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
    if (colon == std::string_view::npos || colon == 0) return false;
    parts.scheme = uri.substr(0, colon);
    if (!ascii_alpha(parts.scheme[0])) return false;
    for (const char c : parts.scheme) {
        if (!ascii_alpha(c) && !ascii_digit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    std::string_view rest = uri.substr(colon + 1);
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

Status<PortalError> check_session_bus_address(std::string_view address) {
    if (!address.starts_with("unix:") || address.find(';') != std::string_view::npos ||
        address.find('\0') != std::string_view::npos) {
        return fail(request_error(PortalRequestDetail::multiple_addresses));
    }
    std::string_view rest = address.substr(5);
    bool endpoint = false;
    bool guid = false;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view field = rest.substr(0, comma);
        const std::size_t equals = field.find('=');
        if (equals == std::string_view::npos) return fail(request_error(PortalRequestDetail::invalid_unix_address));
        if (equals + 1 == field.size()) return fail(request_error(PortalRequestDetail::empty_address_field));
        const std::string_view key = field.substr(0, equals);
        bool& seen = key == "guid" ? guid : endpoint;
        if ((key != "path" && key != "abstract" && key != "guid") || seen) {
            return fail(request_error(PortalRequestDetail::unsupported_address_field));
        }
        seen = true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (!endpoint) return fail(request_error(PortalRequestDetail::no_endpoint));
    return {};
}

Result<std::string, PortalError> file_uri_to_path(std::string_view uri) {
    UriParts parts;
    if (!split_uri(uri, parts)) return fail(response_error(PortalResponseDetail::invalid_uri));
    if (parts.has_query || parts.has_fragment) return fail(response_error(PortalResponseDetail::query_or_fragment));
    if (!equals_ascii_lower(parts.scheme, "file") || !local_authority(parts.authority)) {
        return fail(response_error(PortalResponseDetail::not_local_file));
    }
    std::string path = percent_decode(parts.path);
    if (!path.starts_with('/') || path.find('\0') != std::string::npos) {
        return fail(response_error(PortalResponseDetail::invalid_local_path));
    }
    return path;
}

}  // namespace orrin::plugin
