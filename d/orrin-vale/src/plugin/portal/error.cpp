/*
 * Turns the typed filter and portal errors into English text. `PortalError::message` picks a
 * prefix by kind and adds the field belonging to that kind: free text, a request or response
 * detail, or a status number. The two `detail_text` overloads supply the detail phrases. Nothing
 * here changes an error, so a message can be built repeatedly.
 */
#include "orrin/plugin/portal/error.hpp"

#include <string>

namespace orrin::plugin {

// Only an invalid extension is quoted back; the other two kinds have fixed texts.
std::string FileTypeFilterError::message() const {
    switch (kind_) {
        case FileTypeFilterErrorKind::missing_label: return "a file type filter needs a visible label";
        case FileTypeFilterErrorKind::no_extension: return "a file type filter needs at least one extension";
        case FileTypeFilterErrorKind::invalid_extension: return "invalid file extension: " + extension_;
    }
    // Reached only for a value outside the enumerators. With no default label, compilers can warn
    // when a new kind has no case.
    return {};
}

// Returns fragments meant to follow a prefix: `zero_window` ends up as "invalid file portal
// request: zero X11 window". The views refer to string literals, so they stay valid after the
// error is gone.
std::string_view detail_text(PortalRequestDetail detail) noexcept {
    switch (detail) {
        case PortalRequestDetail::missing_address: return "an explicit Unix session bus address is required";
        case PortalRequestDetail::multiple_addresses: return "only a single Unix session bus address is supported";
        case PortalRequestDetail::invalid_unix_address: return "invalid Unix bus address";
        case PortalRequestDetail::unsupported_address_field: return "unsupported Unix bus address field";
        case PortalRequestDetail::empty_address_field: return "empty Unix bus address field";
        case PortalRequestDetail::no_endpoint: return "Unix bus address has no endpoint";
        case PortalRequestDetail::zero_window: return "zero X11 window";
        case PortalRequestDetail::portal_destination: return "portal destination";
        case PortalRequestDetail::folder_zero_byte: return "directory contains a zero byte";
    }
    return {};
}

// The request and response enums are separate types, so overload resolution picks the matching
// table. Nothing is allocated, in keeping with `noexcept`.
std::string_view detail_text(PortalResponseDetail detail) noexcept {
    switch (detail) {
        case PortalResponseDetail::request_handle: return "request handle";
        case PortalResponseDetail::request_handle_namespace: return "request handle namespace or arguments";
        case PortalResponseDetail::missing_sender: return "missing portal sender";
        case PortalResponseDetail::handler_stopped: return "response handler stopped";
        case PortalResponseDetail::response_status: return "response status";
        case PortalResponseDetail::response_body: return "response body";
        case PortalResponseDetail::extra_arguments: return "extra response arguments";
        case PortalResponseDetail::unknown_status: return "unknown response status";
        case PortalResponseDetail::missing_uris: return "missing file URI array";
        case PortalResponseDetail::not_one_file: return "expected exactly one file";
        case PortalResponseDetail::invalid_uri: return "invalid URI";
        case PortalResponseDetail::query_or_fragment: return "file URI contains query or fragment";
        case PortalResponseDetail::not_local_file: return "expected a local file URI";
        case PortalResponseDetail::invalid_local_path: return "invalid local file path";
    }
    return {};
}

std::string PortalError::message() const {
    switch (kind_) {
        case PortalErrorKind::unavailable: return "file portal unavailable: " + text_;
        case PortalErrorKind::invalid_request:
            // The view is copied into a `std::string` because a string literal and a view cannot
            // be joined with `+`.
            return "invalid file portal request: " + std::string(detail_text(request_));
        case PortalErrorKind::invalid_response:
            return "invalid file portal response: " + std::string(detail_text(response_));
        case PortalErrorKind::rejected:
            // Status 2 from `parse_portal_response` reads "file portal rejected the request
            // (status 2)".
            return "file portal rejected the request (status " + std::to_string(status_) + ")";
    }
    return {};
}

}  // namespace orrin::plugin
