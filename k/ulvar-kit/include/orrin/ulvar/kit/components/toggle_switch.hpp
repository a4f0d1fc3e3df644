// An on/off switch for one of the caller's booleans: a pill track sliding from
// grey to the accent with a white knob, the label to its right or, when not
// shown, as its hover text.
#pragma once

#include <string_view>

#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/components/control_size.hpp"

namespace orrin::ulvar::kit {

struct ToggleSwitch {
    std::string_view label;
    bool& value;  // flipped by a click or a keyboard activation
    ControlSize size = ControlSize::Auto;
    bool show_label = true;
};

// Width without a shown label: 3 + the 32-wide track + 3.
inline constexpr float kToggleSwitchBareWidth = 38.0f;

// The response is marked changed in the frame in which `value` flipped.
gui::Response toggle_switch(gui::Ui& ui, const ToggleSwitch& toggle);

}  // namespace orrin::ulvar::kit
