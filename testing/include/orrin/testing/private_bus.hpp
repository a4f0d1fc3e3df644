// A private D-Bus session daemon started by a test, and a connection to it,
// for services mocked with python3-dbusmock. Tests that include this link
// libdbus-1.
#pragma once

#include <dbus/dbus.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "orrin/testing/child_process.hpp"

namespace orrin::testing {

class PrivateBus {
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus() {
        if (bus_ != nullptr) {
            dbus_connection_close(bus_);
            dbus_connection_unref(bus_);
        }
    }

    // Why such tests cannot run on this machine, or none.
    static std::optional<std::string> missing() {
        if (::access("/usr/bin/dbus-daemon", X_OK) != 0) return "dbus-daemon is not installed";
        if (std::system("/usr/bin/python3 -c 'import dbusmock' >/dev/null 2>&1") != 0)
            return "python3-dbusmock is not installed";
        return std::nullopt;
    }

    // Starts the daemon and connects to it; the failure's text, or empty.
    std::string start() {
        address_ = start_private_session_bus(daemon_);
        if (address_.empty()) return "the private bus did not start";
        DBusError err;
        dbus_error_init(&err);
        bus_ = dbus_connection_open_private(address_.c_str(), &err);
        if (bus_ == nullptr) return err.message;
        dbus_connection_set_exit_on_disconnect(bus_, FALSE);
        if (!dbus_bus_register(bus_, &err)) return err.message;
        return {};
    }

    const std::string& address() const noexcept { return address_; }
    DBusConnection* connection() const noexcept { return bus_; }

private:
    ChildProcess daemon_;
    std::string address_;
    DBusConnection* bus_ = nullptr;
};

}  // namespace orrin::testing
