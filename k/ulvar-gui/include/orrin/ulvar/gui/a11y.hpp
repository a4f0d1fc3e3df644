// Accessibility records: what each widget tells assistive technology every
// frame. The frame's output carries the nodes of its last pass and an event
// for each value that changed since the frame before; a desktop bridge turns
// them into the platform's own tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/ulvar/gui/id.hpp"

namespace orrin::ulvar::gui {

enum class Role : std::uint8_t {
    Unknown,
    Button,
    CheckBox,
    RadioButton,
    ComboBox,
    Link,
    Label,
    TextInput,
    PasswordInput,  // a text input whose content is never reported
    ProgressIndicator,
    SelectableLabel,
    Slider,
    SpinButton,  // a number that is dragged or typed
    Window,
    Disclosure,  // a section header that opens and closes its body
};

// One widget as the accessibility layer sees it.
struct AccessNode {
    Id id = Id::from_raw(1);
    Role role = Role::Unknown;
    std::string name{};
    std::optional<std::string> value{};  // a text's content, a progress, a choice
    bool enabled = true;
    bool selected = false;
    std::string description{};
    bool invalid = false;
    friend bool operator==(const AccessNode&, const AccessNode&) = default;
};

enum class AccessEventKind : std::uint8_t { ValueChanged };

struct AccessEvent {
    Id id = Id::from_raw(1);
    AccessEventKind kind = AccessEventKind::ValueChanged;
    std::string value;
    std::string previous{};  // the value in the frame before
    friend bool operator==(const AccessEvent&, const AccessEvent&) = default;
};

class Context;
class Ui;
struct Response;

namespace a11y {

// Reports the widget of the response with its role, name and enabled state
// (the response's), unless the region is invisible; returns the id so that
// more can be written with `Context::with_access_node`.
Id report(Ui& ui, const Response& response, Role role, std::string_view name, bool selected = false,
          std::optional<std::string_view> value = std::nullopt);

}  // namespace a11y

}  // namespace orrin::ulvar::gui
