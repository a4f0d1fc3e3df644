// The desktop's file dialogs through the XDG desktop portal's FileChooser on
// the session bus. Each call blocks its caller until the user answers (no
// time-out on the answer, 500 ms on each D-Bus round trip). The application
// state takes the `FileDialogs` interface, so tests script the answers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "orrin/base/error.hpp"

struct DBusMessage;  // libdbus's, kept out of this header

namespace orrin::ulvar::shell {

// A named group of file name extensions without the dot ("bnpreset").
struct FileDialogFilter {
    std::string label;
    std::vector<std::string> extensions;
};

struct OpenFileRequest {
    std::string title;
    std::vector<FileDialogFilter> filters;
    bool directory = false;  // choose a folder instead of a file
};

struct SaveFileRequest {
    std::string title;
    std::vector<FileDialogFilter> filters;
    std::string current_name;  // the proposed file name
};

// No session bus or no portal: the D-Bus text as the payload.
class FileDialogError {
public:
    static FileDialogError unavailable(std::string detail) { return FileDialogError(std::move(detail)); }
    const std::string& detail() const noexcept { return detail_; }
    std::string message() const { return "File dialog unavailable: " + detail_; }

private:
    explicit FileDialogError(std::string detail) : detail_(std::move(detail)) {}
    std::string detail_;
};

// The chosen absolute path, or nothing when the dialog was cancelled (or
// answered with anything but one local file).
using FileDialogAnswer = Result<std::optional<std::string>, FileDialogError>;

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual FileDialogAnswer open_file(const OpenFileRequest& request) = 0;
    virtual FileDialogAnswer save_file(const SaveFileRequest& request) = 0;
};

class PortalFileDialogs final : public FileDialogs {
public:
    // The bus at `address`, or the session bus of DBUS_SESSION_BUS_ADDRESS
    // when empty (never launching one); connected afresh for each dialog.
    explicit PortalFileDialogs(std::string address = {}) : address_(std::move(address)) {}
    FileDialogAnswer open_file(const OpenFileRequest& request) override;
    FileDialogAnswer save_file(const SaveFileRequest& request) override;

private:
    std::string address_;
};

// The path a FileChooser `Response` signal carries: status 0 and a `uris`
// entry of exactly one local file URI. Anything else is nothing.
std::optional<std::string> file_dialog_response_path(DBusMessage* response);

}  // namespace orrin::ulvar::shell
