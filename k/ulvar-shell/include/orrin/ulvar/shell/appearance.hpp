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

}  // namespace orrin::ulvar::shell
