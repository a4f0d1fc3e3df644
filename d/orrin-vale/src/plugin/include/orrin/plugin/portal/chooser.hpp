// One file from the desktop's file chooser portal, asked over a private
// connection to the session bus. The call blocks until the user answers, so
// it runs on a worker thread; the shared cancel flag ends the wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/plugin/portal/error.hpp"
#include "orrin/plugin/portal/options.hpp"

struct DBusMessage;

namespace orrin::plugin {

// A chosen local path, or nothing when the user or the cancel flag ended the dialog.
using ChosenFile = std::optional<std::string>;

class PortalFileChooser {
public:
    // Asks for one file. The bus is the one `DBUS_SESSION_BUS_ADDRESS` names,
    // and only a single Unix address is accepted. `parent_window` is an X11
    // window id the dialog is made transient for (never 0). The cancel flag is
    // read at every step and after each 25 ms slice of the wait; there is no
    // overall limit while the dialog is open.
    static Result<ChosenFile, PortalError> open_file(const FileChooserOptions& options, const std::atomic<bool>& cancel,
                                                     std::optional<std::uint32_t> parent_window = std::nullopt);
};

inline constexpr std::string_view kPortalHandleToken = "brenik_file";

// The request path the portal makes for a connection's unique name and the
// handle token: "/org/freedesktop/portal/desktop/request/1_42/brenik_file".
std::string portal_request_path(std::string_view unique_name);

// The outcome a portal `Response` signal (u status, a{sv} results) carries.
Result<ChosenFile, PortalError> parse_portal_response(DBusMessage* signal);

}  // namespace orrin::plugin
