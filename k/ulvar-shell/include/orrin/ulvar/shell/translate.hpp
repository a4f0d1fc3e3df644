// SDL events into the GUI core's raw input.
//
// Keys take the core's numbering; Ctrl (mirrored as the platform command key)
// with C, X or V adds a copy, cut or paste after the key press, the paste
// carrying the clipboard's text. The input method: a non-empty editing text is
// a pre-edit, an empty one ends the composition with an empty pre-edit; a text
// input while composing is a commit followed by an empty pre-edit, otherwise
// plain text.
#pragma once

#include <SDL.h>

#include <optional>

#include "orrin/ulvar/gui/input.hpp"
#include "orrin/ulvar/shell/clipboard.hpp"

namespace orrin::ulvar::shell {

// The core's key for an SDL key code; none for keys the core has no number for.
std::optional<gui::Key> key_from_sdl(SDL_Keycode code);
gui::Modifiers modifiers_from_sdl(Uint16 mod);
std::optional<gui::PointerButton> button_from_sdl(Uint8 button);

class Translator {
public:
    explicit Translator(Clipboard& clipboard) : clipboard_(&clipboard) {}

    // Appends the event's translation to `raw` (window focus, maximised and
    // full-screen flags go into its fields). Frees the text an
    // SDL_TEXTEDITING_EXT event owns. Returns false for events the core does
    // not take.
    bool translate(SDL_Event& e, gui::RawInput& raw);

    bool composing() const noexcept { return composing_; }

private:
    Clipboard* clipboard_;
    bool composing_ = false;
};

}  // namespace orrin::ulvar::shell
