// RealtimeKit mocked with python3-dbusmock on a private D-Bus daemon, for
// tests of realtime scheduling that never touch the system bus. Each step
// returns its failure's text, empty on success. Tests that include this link
// libdbus-1.
#pragma once

#include <dbus/dbus.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "orrin/testing/child_process.hpp"
#include "orrin/testing/private_bus.hpp"

namespace orrin::testing {

class MockRealtimeKit {
public:
    static constexpr const char* kName = "org.freedesktop.RealtimeKit1";
    static constexpr const char* kPath = "/org/freedesktop/RealtimeKit1";

    MockRealtimeKit() = default;
    MockRealtimeKit(const MockRealtimeKit&) = delete;
    MockRealtimeKit& operator=(const MockRealtimeKit&) = delete;
    ~MockRealtimeKit() { end(); }

    // The private bus, without the service.
    std::string start_bus() { return bus_.start(); }

    // The mocked service, its calls logged to `log` when one is named; waits
    // (bounded) until it owns its name.
    std::string start_service(const std::string& log = {}) {
        std::vector<std::string> argv{"/usr/bin/python3", "-m", "dbusmock", "--session"};
        if (!log.empty()) argv.insert(argv.end(), {"-l", log});
        argv.insert(argv.end(), {kName, kPath, kName});
        if (!mock_.start(argv, {"DBUS_SESSION_BUS_ADDRESS=" + bus_.address()}, -1)) return "dbusmock did not start";
        // Python starts slowly on a loaded machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!dbus_bus_name_has_owner(bus_.connection(), kName, nullptr)) {
            if (std::chrono::steady_clock::now() > deadline) return "mocked service did not appear";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

    template <class T>
    std::string add_property(const char* name, int type, const char* signature, T value) {
        return mock_call("AddProperty", [&](DBusMessageIter& it) {
            const char* iface = kName;
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &iface);
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &name);
            DBusMessageIter variant;
            dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, signature, &variant);
            dbus_message_iter_append_basic(&variant, type, &value);
            dbus_message_iter_close_container(&it, &variant);
        });
    }

    // MakeThreadRealtimeWithPID running `code` (Python) when called.
    std::string add_method(const char* code) {
        return mock_call("AddMethod", [&](DBusMessageIter& it) {
            const char* strings[] = {kName, "MakeThreadRealtimeWithPID", "ttu", "", code};
            for (const char* s : strings) dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &s);
        });
    }

    void end() { mock_.end(); }

    const std::string& address() const noexcept { return bus_.address(); }
    DBusConnection* connection() const noexcept { return bus_.connection(); }

private:
    // A method of the mock's control interface with the arguments `append` adds.
    template <class Append>
    std::string mock_call(const char* method, Append&& append) {
        DBusMessage* m = dbus_message_new_method_call(kName, kPath, "org.freedesktop.DBus.Mock", method);
        DBusMessageIter it;
        dbus_message_iter_init_append(m, &it);
        append(it);
        DBusError err;
        dbus_error_init(&err);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus_.connection(), m, 5000, &err);
        dbus_message_unref(m);
        if (reply == nullptr) {
            std::string text = std::string(method) + ": " + (err.message != nullptr ? err.message : "no reply");
            dbus_error_free(&err);
            return text;
        }
        dbus_message_unref(reply);
        return {};
    }

    PrivateBus bus_;
    ChildProcess mock_;
};

}  // namespace orrin::testing
