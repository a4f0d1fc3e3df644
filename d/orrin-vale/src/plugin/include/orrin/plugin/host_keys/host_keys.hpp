// Key presses and releases the host forwards through the view's onKeyDown
// and onKeyUp: the undo and redo shortcuts, or an ordinary key, handed to the
// view's coordinator with the GUI's modifiers.
#pragma once

#include <cstdint>

#include "orrin/plugin/interface/vst3.hpp"
#include "orrin/ulvar/gui/input.hpp"

namespace orrin::plugin {

// The host's modifier bits.
inline constexpr std::int16_t kHostShift = 1;
inline constexpr std::int16_t kHostAlternate = 2;
inline constexpr std::int16_t kHostCommand = 4;  // the Apple Command key
inline constexpr std::int16_t kHostControl = 8;

enum class HostKeyCommand : std::uint8_t { undo, redo, key };

// One host key event as the coordinator takes it.
struct HostKeyInput {
    HostKeyCommand command = HostKeyCommand::key;
    char16_t character = 0;
    std::int16_t key_code = 0;
    std::int16_t modifier_bits = 0;  // as the host gave them
    ulvar::gui::Modifiers modifiers;
    bool pressed = false;
    friend bool operator==(const HostKeyInput&, const HostKeyInput&) = default;
};

// The GUI's modifiers of host bits: on Linux the command modifier is Control.
ulvar::gui::Modifiers host_modifiers(std::int16_t bits) noexcept;

// Control+Z undoes; Control+Y and Control+Shift+Z redo; on key down only.
// Everything else, Command+Z among it, is an ordinary key.
HostKeyInput host_key_input(char16_t character, std::int16_t key_code, std::int16_t bits, bool pressed) noexcept;

// Hands the event to `coordinator`, which answers a Result<bool, E>: whether
// it consumed the event. kResultTrue when it did; kResultFalse when it did
// not take it or refused it.
template <class Coordinator>
vst::tresult host_key_event(Coordinator&& coordinator, char16_t character, std::int16_t key_code, std::int16_t bits,
                            bool pressed) {
    const auto consumed = coordinator(host_key_input(character, key_code, bits, pressed));
    return consumed && *consumed ? vst::kResultTrue : vst::kResultFalse;
}

}  // namespace orrin::plugin
