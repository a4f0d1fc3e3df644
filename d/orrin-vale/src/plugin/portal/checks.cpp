/*
 * Checks what crosses the portal boundary in both directions and turns each refusal into a typed
 * `PortalError`. A session bus address is vetted as a request before a connection is opened, and a
 * returned file URI is converted to a local path, with its refusal reasons mapped to response
 * details. Both checks work on their arguments alone and keep no state.
 */
#include "orrin/plugin/portal/checks.hpp"

#include <cstddef>
#include <utility>

#include "orrin/base/file_uri.hpp"

namespace orrin::plugin {

namespace {

PortalError request_error(PortalRequestDetail detail) { return PortalError::invalid_request(detail); }
PortalError response_error(PortalResponseDetail detail) { return PortalError::invalid_response(detail); }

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
        // `path` and `abstract` share one flag, so "path=/a,abstract=b" fails at its second field
        // just as a repeated `guid` does. An unknown key also binds to `endpoint`, but is refused
        // before the flag is set.
        bool& seen = key == "guid" ? guid : endpoint;
        if ((key != "path" && key != "abstract" && key != "guid") || seen) {
            return fail(request_error(PortalRequestDetail::unsupported_address_field));
        }
        seen = true;
        if (comma == std::string_view::npos) break;
        // After a trailing comma the rest is empty, so the next pass finds no '=' and refuses the
        // address.
        rest.remove_prefix(comma + 1);
    }
    if (!endpoint) return fail(request_error(PortalRequestDetail::no_endpoint));
    return {};
}

Result<std::string, PortalError> file_uri_to_path(std::string_view uri) {
    auto path = file_uri_to_local_path(uri);
    if (path) return std::move(*path);
    switch (path.error()) {
        case FileUriRefusal::invalid_uri: return fail(response_error(PortalResponseDetail::invalid_uri));
        case FileUriRefusal::query_or_fragment: return fail(response_error(PortalResponseDetail::query_or_fragment));
        case FileUriRefusal::not_local_file: return fail(response_error(PortalResponseDetail::not_local_file));
        case FileUriRefusal::invalid_local_path: break;
    }
    return fail(response_error(PortalResponseDetail::invalid_local_path));
}

}  // namespace orrin::plugin
