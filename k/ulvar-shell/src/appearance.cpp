/*
 * Reads the desktop's dark or light preference from the settings portal over D-Bus and follows its
 * changes. The constructor does all the blocking work in a fixed order: it connects, asks for the
 * portal's unique name, subscribes to the change signal, then reads the current value. `poll` then
 * takes in the signals that have arrived, without waiting, and tells whether `theme_` differs from
 * before. If no connection or portal is found, `bus_` stays null and `poll` returns false at once.
 */
#include "orrin/ulvar/shell/appearance.hpp"

#include <dbus/dbus.h>

#include <cstdlib>
#include <cstring>

namespace orrin::ulvar::shell {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
// Applies to each call separately: the owner query and the read may together take 2 × 1000 ms, on
// top of connecting and registering.
constexpr int kCallTimeoutMs = 1000;

// A uint32 inside any number of variants (Read wraps the value twice).
std::optional<std::uint32_t> unwrap_u32(DBusMessageIter* it) {
    // Four values are looked at, so a number under up to three variants is found: for Read's
    // double wrapping, depths 0 and 1 open the variants and depth 2 returns the number. The
    // caller's iterator is moved inward on the way.
    for (int depth = 0; depth < 4; ++depth) {
        const int type = dbus_message_iter_get_arg_type(it);
        if (type == DBUS_TYPE_UINT32) {
            dbus_uint32_t v = 0;
            dbus_message_iter_get_basic(it, &v);
            return v;
        }
        if (type != DBUS_TYPE_VARIANT) return std::nullopt;
        DBusMessageIter inner;
        dbus_message_iter_recurse(it, &inner);
        *it = inner;
    }
    return std::nullopt;
}

// Copies the text, since libdbus's pointer is valid only as long as the message. The iterator is
// not advanced; callers do that.
std::optional<std::string> read_string(DBusMessageIter* it) {
    if (dbus_message_iter_get_arg_type(it) != DBUS_TYPE_STRING) return std::nullopt;
    const char* s = nullptr;
    dbus_message_iter_get_basic(it, &s);
    return std::string(s);
}

}  // namespace

// Every value but 1 and 2, 0 included, means no preference.
std::optional<gui::SystemTheme> theme_from_color_scheme(std::uint32_t value) {
    if (value == 1) return gui::SystemTheme::Dark;
    if (value == 2) return gui::SystemTheme::Light;
    return std::nullopt;
}

// An error reply is not a method return and so gives no preference, the same as a value that is
// not a uint32.
std::optional<gui::SystemTheme> theme_of_read_reply(DBusMessage* reply) {
    DBusMessageIter it;
    if (dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN || !dbus_message_iter_init(reply, &it)) {
        return std::nullopt;
    }
    const auto v = unwrap_u32(&it);
    return v ? theme_from_color_scheme(*v) : std::nullopt;
}

// The outer optional is empty when the signal is not about this setting; the inner one is empty
// when the setting changed to no preference. A change to 0 thus gives a filled outer and an empty
// inner optional, which lets `poll` clear the theme.
std::optional<std::optional<gui::SystemTheme>> theme_of_setting_changed(DBusMessage* signal) {
    DBusMessageIter it;
    if (!dbus_message_is_signal(signal, kSettings, "SettingChanged") || !dbus_message_iter_init(signal, &it)) {
        return std::nullopt;
    }
    const auto ns = read_string(&it);
    dbus_message_iter_next(&it);
    const auto key = read_string(&it);
    dbus_message_iter_next(&it);
    // An empty optional compares unequal to any text, so a missing or wrongly typed argument is
    // refused here too.
    if (ns != kNamespace || key != kKey) return std::nullopt;
    const auto v = unwrap_u32(&it);
    if (!v) return std::nullopt;
    return theme_from_color_scheme(*v);
}

// A private connection has to be closed before its last reference goes. The null check covers an
// open that failed.
struct DesktopAppearance::Bus {
    DBusConnection* connection = nullptr;
    std::string portal_owner;  // the unique name signals must come from
    ~Bus() {
        if (connection != nullptr) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
        }
    }
};

DesktopAppearance::DesktopAppearance(const std::string& address) {
    std::string where = address;
    if (where.empty()) {
        const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (env == nullptr || env[0] == '\0') return;
        where = env;
    }
    auto bus = std::make_unique<Bus>();
    DBusError err;
    dbus_error_init(&err);
    bus->connection = dbus_connection_open_private(where.c_str(), &err);
    if (bus->connection == nullptr || !dbus_bus_register(bus->connection, &err)) {
        dbus_error_free(&err);
        return;
    }
    // With this flag on, libdbus ends the whole process when the bus goes away.
    dbus_connection_set_exit_on_disconnect(bus->connection, FALSE);

    // The owner's name first: a signal from anyone else is not the portal's.
    DBusMessage* ask = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "GetNameOwner");
    dbus_message_append_args(ask, DBUS_TYPE_STRING, &kPortal, DBUS_TYPE_INVALID);
    DBusMessage* owner = dbus_connection_send_with_reply_and_block(bus->connection, ask, kCallTimeoutMs, &err);
    dbus_message_unref(ask);
    if (owner == nullptr) {
        dbus_error_free(&err);
        return;  // no portal: no preference
    }
    const char* name = nullptr;
    // `name` points into the reply, so it is copied before the reply is released.
    if (dbus_message_get_args(owner, &err, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) bus->portal_owner = name;
    dbus_message_unref(owner);
    dbus_error_free(&err);
    if (bus->portal_owner.empty()) return;

    const std::string rule = "type='signal',sender='" + bus->portal_owner + "',path='" + kPath + "',interface='" +
                             kSettings + "',member='SettingChanged'";
    // Subscribing before the read leaves no gap: a change made after the read is answered arrives
    // as a signal. With a null error pointer the call does not wait for the bus's answer.
    dbus_bus_add_match(bus->connection, rule.c_str(), nullptr);

    DBusMessage* read = dbus_message_new_method_call(kPortal, kPath, kSettings, "Read");
    dbus_message_append_args(read, DBUS_TYPE_STRING, &kNamespace, DBUS_TYPE_STRING, &kKey, DBUS_TYPE_INVALID);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus->connection, read, kCallTimeoutMs, &err);
    dbus_message_unref(read);
    dbus_error_free(&err);
    // A failed read is not fatal: the connection is kept, and a later signal can still set the
    // theme.
    if (reply != nullptr) {
        theme_ = theme_of_read_reply(reply);
        dbus_message_unref(reply);
    }
    // Stored last, so a non-null `bus_` implies a known portal owner.
    bus_ = std::move(bus);
}

// Defined here because destroying `bus_` needs the complete `Bus`.
DesktopAppearance::~DesktopAppearance() = default;

bool DesktopAppearance::poll() {
    if (!bus_) return false;
    const auto before = theme_;
    // A timeout of 0 reads what is there and returns, so this can run every frame.
    dbus_connection_read_write(bus_->connection, 0);
    // Each popped message belongs to this loop, hence the unref. Only the net result counts: dark
    // to light and back within one poll returns false.
    while (DBusMessage* m = dbus_connection_pop_message(bus_->connection)) {
        const char* sender = dbus_message_get_sender(m);
        if (sender != nullptr && bus_->portal_owner == sender) {
            if (const auto changed = theme_of_setting_changed(m)) theme_ = *changed;
        }
        dbus_message_unref(m);
    }
    return theme_ != before;
}

}  // namespace orrin::ulvar::shell
