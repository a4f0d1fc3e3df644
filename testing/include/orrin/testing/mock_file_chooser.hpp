// The desktop's file chooser portal mocked by python3-dbusmock on a test's
// private bus, from a template that answers one scripted response and reads
// the last request back (org.orrin.Test.LastRequest). Tests that include this
// link libdbus-1.
#pragma once

#include <dbus/dbus.h>

#include <chrono>
#include <string>
#include <thread>

#include "orrin/testing/child_process.hpp"

namespace orrin::testing {

class MockFileChooser {
public:
    static constexpr const char* kPortal = "org.freedesktop.portal.Desktop";

    // Ends the portal started before and waits until it left the bus, then
    // starts one from `template_path` with `parameters` (the template's JSON
    // object) and waits for it; the failure's text, or empty.
    std::string start(DBusConnection* bus, const std::string& template_path, const std::string& parameters) {
        using namespace std::chrono_literals;
        portal_.end();
        const auto gone = std::chrono::steady_clock::now() + 10s;
        while (dbus_bus_name_has_owner(bus, kPortal, nullptr)) {
            if (std::chrono::steady_clock::now() > gone) return "the previous portal stayed";
            std::this_thread::sleep_for(20ms);
        }
        if (!portal_.start({"/usr/bin/python3", "-m", "dbusmock", "--session", "-t", template_path, "-p", parameters},
                           {}, -1)) {
            return "dbusmock did not start";
        }
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!dbus_bus_name_has_owner(bus, kPortal, nullptr)) {
            if (std::chrono::steady_clock::now() > deadline) return "the mocked portal did not appear";
            std::this_thread::sleep_for(20ms);
        }
        return {};
    }

    // What the portal was last asked, one "key=value" line per option.
    static std::string last_request(DBusConnection* bus) {
        DBusMessage* m =
            dbus_message_new_method_call(kPortal, "/org/freedesktop/portal/desktop", "org.orrin.Test", "LastRequest");
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, m, 5000, nullptr);
        dbus_message_unref(m);
        if (reply == nullptr) return "no answer";
        const char* text = nullptr;
        std::string out = dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) ? text : "";
        dbus_message_unref(reply);
        return out;
    }

    void end() { portal_.end(); }

private:
    ChildProcess portal_;
};

}  // namespace orrin::testing
