/*
 * Translates the host's key events and modifier bits into the plug-in's own form, marking undo and
 * redo shortcuts.
 */
#include "orrin/plugin/host_keys/host_keys.hpp"

namespace orrin::plugin {

ulvar::gui::Modifiers host_modifiers(std::int16_t bits) noexcept {
    ulvar::gui::Modifiers m;
    m.alt = (bits & kHostAlternate) != 0;
    m.ctrl = (bits & kHostControl) != 0;
    m.shift = (bits & kHostShift) != 0;
    // Command follows Control, so shortcuts tested against either respond to the same key.
    m.command = m.ctrl;
    return m;
}

HostKeyInput host_key_input(char16_t character, std::int16_t key_code, std::int16_t bits, bool pressed) noexcept {
    HostKeyInput input{HostKeyCommand::key, character, key_code, bits, host_modifiers(bits), pressed};
    if (!pressed || (bits & kHostControl) == 0) return input;
    // Shift or Caps Lock may deliver 'Z', so letters are folded first: Control+Shift+'Z' becomes
    // 'z' and gives redo.
    const char16_t lower =
        (character >= u'A' && character <= u'Z') ? static_cast<char16_t>(character - u'A' + u'a') : character;
    if (lower == u'y') input.command = HostKeyCommand::redo;
    if (lower == u'z') input.command = (bits & kHostShift) != 0 ? HostKeyCommand::redo : HostKeyCommand::undo;
    return input;
}

}  // namespace orrin::plugin
