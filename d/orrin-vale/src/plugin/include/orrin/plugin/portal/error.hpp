// The file chooser portal's errors and the file type filter's, each with the
// text the editor shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orrin::plugin {

// Carries refusals as small values made through named factories: a filter error for a bad label or
// extension, a portal error for a failed request or reply. The factory sets the kind and the one
// payload that belongs to it. Callers switch on the kind first, then read the matching accessor,
// or take the text from message().
enum class FileTypeFilterErrorKind { missing_label, no_extension, invalid_extension };

class FileTypeFilterError {
public:
    static FileTypeFilterError missing_label() {
        return FileTypeFilterError(FileTypeFilterErrorKind::missing_label, {});
    }
    static FileTypeFilterError no_extension() { return FileTypeFilterError(FileTypeFilterErrorKind::no_extension, {}); }
    // `extension` as it was given, before trimming or lower-casing.
    static FileTypeFilterError invalid_extension(std::string_view extension) {
        return FileTypeFilterError(FileTypeFilterErrorKind::invalid_extension, std::string(extension));
    }
    FileTypeFilterErrorKind kind() const noexcept { return kind_; }
    // Empty for the two kinds without an extension, but also when the refused extension was itself
    // empty, so test kind() and not this string.
    const std::string& extension() const noexcept { return extension_; }
    std::string message() const;

private:
    FileTypeFilterError(FileTypeFilterErrorKind kind, std::string extension)
        : kind_(kind), extension_(std::move(extension)) {}
    FileTypeFilterErrorKind kind_;
    std::string extension_;
};

// What was wrong with the request before it reached the portal.
enum class PortalRequestDetail {
    missing_address,
    multiple_addresses,
    invalid_unix_address,
    unsupported_address_field,
    empty_address_field,
    no_endpoint,
    zero_window,
    portal_destination,
    folder_zero_byte,
};

// What was wrong with the portal's reply or its Response signal.
enum class PortalResponseDetail {
    request_handle,
    request_handle_namespace,
    missing_sender,
    handler_stopped,
    response_status,
    response_body,
    extra_arguments,
    unknown_status,
    missing_uris,
    not_one_file,
    invalid_uri,
    query_or_fragment,
    not_local_file,
    invalid_local_path,
};

std::string_view detail_text(PortalRequestDetail detail) noexcept;
std::string_view detail_text(PortalResponseDetail detail) noexcept;

enum class PortalErrorKind { unavailable, invalid_request, invalid_response, rejected };

class PortalError {
public:
    // `text`: the D-Bus library's own text of the failure.
    static PortalError unavailable(std::string_view text) {
        // The text is copied into the error, so the caller may release the library's buffer once
        // this returns.
        PortalError e(PortalErrorKind::unavailable);
        e.text_ = std::string(text);
        return e;
    }
    static PortalError invalid_request(PortalRequestDetail detail) {
        PortalError e(PortalErrorKind::invalid_request);
        e.request_ = detail;
        return e;
    }
    static PortalError invalid_response(PortalResponseDetail detail) {
        PortalError e(PortalErrorKind::invalid_response);
        e.response_ = detail;
        return e;
    }
    static PortalError rejected(std::uint32_t status) {
        PortalError e(PortalErrorKind::rejected);
        e.status_ = status;
        return e;
    }

    // Decides which accessor below has meaning; the others return their defaults without any
    // check. For example, rejected(2) has status() 2, yet request_detail() still reads
    // missing_address.
    PortalErrorKind kind() const noexcept { return kind_; }
    const std::string& unavailable_text() const noexcept { return text_; }
    PortalRequestDetail request_detail() const noexcept { return request_; }
    PortalResponseDetail response_detail() const noexcept { return response_; }
    std::uint32_t status() const noexcept { return status_; }
    std::string message() const;

    // Compares all five fields, unused ones included. This works because the factories leave those
    // at the same defaults: two rejected(2) are equal, rejected(1) and rejected(2) are not.
    friend bool operator==(const PortalError&, const PortalError&) = default;

private:
    explicit PortalError(PortalErrorKind kind) : kind_(kind) {}
    PortalErrorKind kind_;
    std::string text_;
    // This default and the next are fillers, not findings; they keep unused fields determinate for
    // the comparison.
    PortalRequestDetail request_ = PortalRequestDetail::missing_address;
    PortalResponseDetail response_ = PortalResponseDetail::request_handle;
    std::uint32_t status_ = 0;
};

}  // namespace orrin::plugin
