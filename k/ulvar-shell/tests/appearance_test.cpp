// The desktop's colour scheme from a portal mocked with python3-dbusmock on a
// private session bus.
#include "orrin/ulvar/shell/appearance.hpp"
#include "orrin/testing/build_path.hpp"

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "orrin/testing/child_process.hpp"
#include "orrin/testing/private_bus.hpp"

namespace gui = orrin::ulvar::gui;
namespace shell = orrin::ulvar::shell;
using namespace std::chrono_literals;

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Gives each test its own bus, with address_ for passing it explicitly and bus_ as the test's own
// connection. The mocked portal is started only by tests that call start_portal, so a test can
// also run without one. portal_ is declared after private_bus_ and is thus destroyed before it.
class PortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A machine without the needed tools skips the tests with the reason instead of failing
        // them.
        if (const auto why = orrin::testing::PrivateBus::missing()) GTEST_SKIP() << *why;
        ASSERT_EQ(private_bus_.start(), "");
        address_ = private_bus_.address();
        bus_ = private_bus_.connection();
    }

    void start_portal(int scheme) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        // The variable set above points the mock's --session at the private bus. A scheme of 1
        // reaches the template as {"color-scheme": 1}.
        ASSERT_TRUE(portal_.start({kPython, "-m", "dbusmock", "--session", "-t",
                                   orrin::testing::build_path(ORRIN_SHELL_TEST_DATA "/portal_template.py"), "-p",
                                   "{\"color-scheme\": " + std::to_string(scheme) + "}"},
                                  {}, -1));
        // A started process is not yet a portal: clients find it only once it owns the bus name.
        // The long limit allows for a slow machine, and the usual wait ends within one 20 ms step
        // of the name appearing.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!dbus_bus_name_has_owner(bus_, "org.freedesktop.portal.Desktop", nullptr)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the mocked portal did not appear";
            std::this_thread::sleep_for(20ms);
        }
    }

    // SettingChanged with a colour scheme, from the mock (`mock` true) or
    // from this test's own connection.
    void emit_scheme(std::uint32_t scheme, bool mock) {
        const char* ns = "org.freedesktop.appearance";
        const char* key = "color-scheme";
        DBusMessage* m = nullptr;
        DBusMessageIter it, inner;
        // Both branches produce the same signal, with the same path, interface and arguments; what
        // differs is the sender. The mock has to be asked to emit it, because the bus stamps each
        // message with the connection it came from.
        if (mock) {
            m = dbus_message_new_method_call("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                             "org.freedesktop.DBus.Mock", "EmitSignal");
            const char* iface = "org.freedesktop.portal.Settings";
            const char* name = "SettingChanged";
            // The signature of the signal to be emitted: namespace, key and a variant holding the
            // value.
            const char* sig = "ssv";
            dbus_message_iter_init_append(m, &it);
            // For strings libdbus wants the address of the char pointer, not the pointer itself.
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &iface);
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &name);
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &sig);
            DBusMessageIter array, v1, v2, v3, v3in;
            // EmitSignal takes the signal's arguments as an array of variants, so each of the
            // three gets a variant as its wrapping.
            dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "v", &array);
            dbus_message_iter_open_container(&array, DBUS_TYPE_VARIANT, "s", &v1);
            dbus_message_iter_append_basic(&v1, DBUS_TYPE_STRING, &ns);
            dbus_message_iter_close_container(&array, &v1);
            dbus_message_iter_open_container(&array, DBUS_TYPE_VARIANT, "s", &v2);
            dbus_message_iter_append_basic(&v2, DBUS_TYPE_STRING, &key);
            dbus_message_iter_close_container(&array, &v2);
            // The third argument is a variant in its own right, so the number sits two deep: the
            // outer variant is the array's wrapping, the inner one belongs to the signal. With one
            // level the mock would be given a bare number where "ssv" asks for a variant.
            dbus_message_iter_open_container(&array, DBUS_TYPE_VARIANT, "v", &v3);
            dbus_message_iter_open_container(&v3, DBUS_TYPE_VARIANT, "u", &v3in);
            dbus_message_iter_append_basic(&v3in, DBUS_TYPE_UINT32, &scheme);
            dbus_message_iter_close_container(&v3, &v3in);
            dbus_message_iter_close_container(&array, &v3);
            dbus_message_iter_close_container(&it, &array);
            DBusError err;
            dbus_error_init(&err);
            // Waits up to 5 seconds for the reply, so an error from the mock shows up here and not
            // as a missing signal later. On failure the reply is null and err holds the message.
            DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus_, m, 5000, &err);
            // Released before the check, because a failed ASSERT returns from the function at
            // once.
            dbus_message_unref(m);
            ASSERT_NE(reply, nullptr) << err.message;
            dbus_message_unref(reply);
            return;
        }
        m = dbus_message_new_signal("/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                    "SettingChanged");
        dbus_message_iter_init_append(m, &it);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &ns);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "u", &inner);
        dbus_message_iter_append_basic(&inner, DBUS_TYPE_UINT32, &scheme);
        dbus_message_iter_close_container(&it, &inner);
        dbus_connection_send(bus_, m, nullptr);
        // Sending only queues the message, and nothing else in this test drives the connection, so
        // the flush is what puts it on the bus.
        dbus_connection_flush(bus_);
        dbus_message_unref(m);
    }

    // Polls until the preference changes (bounded).
    static bool wait_change(shell::DesktopAppearance& a, std::chrono::milliseconds limit) {
        // Returns true at the first reported change. When none is expected the whole limit is
        // spent, so such callers pass a short one.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (a.poll()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    orrin::testing::PrivateBus private_bus_;
    orrin::testing::ChildProcess portal_;
    std::string address_;
    DBusConnection* bus_ = nullptr;
};

}  // namespace

TEST(ColorScheme, PortalValuesMapToThePreference) {
    // 0 states no preference, and a value outside the known ones, such as 7, is treated the same
    // way and not as an error.
    EXPECT_EQ(shell::theme_from_color_scheme(0), std::nullopt);
    EXPECT_EQ(shell::theme_from_color_scheme(1), gui::SystemTheme::Dark);
    EXPECT_EQ(shell::theme_from_color_scheme(2), gui::SystemTheme::Light);
    EXPECT_EQ(shell::theme_from_color_scheme(7), std::nullopt);
}

TEST_F(PortalTest, NoPortalGivesNoPreference) {
    // The bus is there but nobody owns the portal's name, which has to count as not connected.
    shell::DesktopAppearance appearance(address_);
    EXPECT_FALSE(appearance.connected());
    EXPECT_EQ(appearance.theme(), std::nullopt);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // With the variable unset the default constructor has no address to use. The change lasts for
    // the whole process, and start_portal sets the variable again for tests that need it.
    EXPECT_EQ(shell::DesktopAppearance().theme(), std::nullopt) << "no session bus";
}

TEST_F(PortalTest, DarkAtStartThenFollowsThePortalsChangesOnly) {
    // The portal starts at dark and both signals below carry light, so accepting either one shows
    // as a change of theme.
    start_portal(1);
    shell::DesktopAppearance appearance;  // from DBUS_SESSION_BUS_ADDRESS
    ASSERT_TRUE(appearance.connected());
    EXPECT_EQ(appearance.theme(), gui::SystemTheme::Dark);

    emit_scheme(2, false);  // anyone else's signal is not the portal's
    // A quiet 300 ms is taken as ignored. The next step guards this: the same value from the mock
    // does get through, so the silence was not due to a listener that hears nothing.
    EXPECT_FALSE(wait_change(appearance, 300ms));
    EXPECT_EQ(appearance.theme(), gui::SystemTheme::Dark);

    emit_scheme(2, true);
    // The limit is generous because a change is expected; the wait ends as soon as it is seen.
    EXPECT_TRUE(wait_change(appearance, 10s));
    EXPECT_EQ(appearance.theme(), gui::SystemTheme::Light);
}
