// The desktop's dark or light preference, from the desktop portal's
// `org.freedesktop.appearance` `color-scheme` setting on the session bus:
// read at start, then followed through the portal's SettingChanged signal
// (taken only from the portal's own connection). Without a session bus or a
// portal there is no preference.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "orrin/ulvar/gui/input.hpp"

struct DBusMessage;  // libdbus's, kept out of this header

namespace orrin::ulvar::shell {

class DesktopAppearance {
public:
    // Connects to the bus at `address`, or to the session bus of
    // DBUS_SESSION_BUS_ADDRESS when empty (never launching one).
    explicit DesktopAppearance(const std::string& address = {});
    ~DesktopAppearance();
    DesktopAppearance(const DesktopAppearance&) = delete;
    DesktopAppearance& operator=(const DesktopAppearance&) = delete;

    std::optional<gui::SystemTheme> theme() const noexcept { return theme_; }
    // Whether a portal answered at start (its changes are then followed).
    bool connected() const noexcept { return bus_ != nullptr; }
    // Takes the change signals that arrived, without waiting; true when the
    // preference changed.
    bool poll();

private:
    struct Bus;
    std::unique_ptr<Bus> bus_;
    std::optional<gui::SystemTheme> theme_;
};

// The portal's colour scheme value: 1 prefers dark, 2 light, anything else
// no preference.
std::optional<gui::SystemTheme> theme_from_color_scheme(std::uint32_t value);

// The preference in the portal's answer to Read: a method return whose first
// argument is a uint32 inside up to three variants; anything else none.
std::optional<gui::SystemTheme> theme_of_read_reply(DBusMessage* reply);
// The preference a SettingChanged signal of the colour scheme carries (its
// namespace and key strings, then the uint32 in variants); none when the
// message is not such a signal. Its sender is the caller's to check.
std::optional<std::optional<gui::SystemTheme>> theme_of_setting_changed(DBusMessage* signal);

}  // namespace orrin::ulvar::shell
