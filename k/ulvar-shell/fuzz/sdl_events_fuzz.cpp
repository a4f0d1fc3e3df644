// SDL events built from arbitrary bytes (a kind byte, then the event's
// fields; text fields filled from the input and ended as SDL ends them, an
// editing text of the _EXT form allocated as SDL allocates it) through the
// shell's translation, a clipboard holding any bytes, the GUI core's
// sanitising and a single-line text edit. Every event is taken or refused
// whole, no key gives more than two events, the _EXT text is freed, what the
// widgets see after sanitising is valid UTF-8 with finite positions, and the
// edited text stays one valid line.
#include <SDL.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <variant>

#include "input_bytes.hpp"
#include "orrin/base/utf8.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/ulvar/shell/translate.hpp"

namespace {

namespace gui = orrin::ulvar::gui;
namespace shell = orrin::ulvar::shell;
using shell::fuzz::InputBytes;

void require(bool holds) {
    if (!holds) std::abort();
}

// Up to `room` - 1 bytes, zero-ended as SDL ends its text arrays.
void fill(InputBytes& in, char* out, std::size_t room) noexcept {
    const std::size_t n = in.byte() % room;
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(in.byte());
    out[n] = '\0';
}

class FuzzClipboard final : public shell::Clipboard {
public:
    std::optional<std::string> text() override { return held; }
    void set_text(std::string_view text) override { held = std::string(text); }
    std::optional<std::string> held;
};

constexpr Uint32 kTypes[] = {
    SDL_KEYDOWN,         SDL_KEYUP,         SDL_TEXTEDITING, SDL_TEXTEDITING_EXT, SDL_TEXTINPUT, SDL_MOUSEMOTION,
    SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL,  SDL_WINDOWEVENT,     SDL_QUIT,      SDL_DROPTEXT};

SDL_Event event_of(InputBytes& in) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = kTypes[in.byte() % std::size(kTypes)];
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Codes near the ones the shell knows, and any.
            const std::uint8_t pick = in.byte();
            std::uint32_t sym = pick + 8u;
            if ((pick & 0x80) != 0) {
                sym = in.u32();
            } else if ((pick & 0x40) != 0) {
                sym = SDLK_SCANCODE_MASK | ((pick & 0x3Fu) + 0x39u);
            }
            e.key.keysym.sym = static_cast<SDL_Keycode>(sym);
            e.key.keysym.mod = static_cast<Uint16>(in.byte() | in.byte() << 8);
            e.key.repeat = in.byte() & 1;
            break;
        }
        case SDL_TEXTEDITING:
            fill(in, e.edit.text, sizeof e.edit.text);
            e.edit.start = static_cast<Sint32>(in.u32());
            e.edit.length = static_cast<Sint32>(in.u32());
            break;
        case SDL_TEXTEDITING_EXT: {
            if ((in.byte() & 7) == 0) break;  // no text at all
            char buffer[256];
            fill(in, buffer, sizeof buffer);
            e.editExt.text = SDL_strdup(buffer);
            break;
        }
        case SDL_TEXTINPUT: fill(in, e.text.text, sizeof e.text.text); break;
        case SDL_MOUSEMOTION:
            e.motion.x = static_cast<Sint32>(in.u32());
            e.motion.y = static_cast<Sint32>(in.u32());
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            e.button.button = in.byte() % 8;
            e.button.x = static_cast<Sint32>(in.u32());
            e.button.y = static_cast<Sint32>(in.u32());
            break;
        case SDL_MOUSEWHEEL:
            e.wheel.preciseX = in.f32();
            e.wheel.preciseY = in.f32();
            e.wheel.direction = in.byte() & 1;
            break;
        case SDL_WINDOWEVENT: e.window.event = in.byte() % 20; break;
        default: break;
    }
    return e;
}

bool finite(gui::Pos2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

void check_sanitized(const gui::RawInput& raw) {
    for (const gui::Event& e : raw.events) {
        if (const auto* t = std::get_if<gui::event::Text>(&e)) require(orrin::valid_utf8(t->text));
        if (const auto* p = std::get_if<gui::event::Paste>(&e)) require(orrin::valid_utf8(p->text));
        if (const auto* i = std::get_if<gui::event::Ime>(&e)) require(orrin::valid_utf8(i->text));
        if (const auto* m = std::get_if<gui::event::PointerMoved>(&e)) require(finite(m->pos));
        if (const auto* b = std::get_if<gui::event::PointerButtonEvent>(&e)) require(finite(b->pos));
        if (const auto* w = std::get_if<gui::event::Wheel>(&e))
            require(std::isfinite(w->delta.x) && std::isfinite(w->delta.y));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputBytes in(data, size);
    FuzzClipboard clipboard;
    if ((in.byte() & 1) != 0) {
        char held[64];
        fill(in, held, sizeof held);
        clipboard.held = std::string(held);
    }
    shell::Translator translator(clipboard);
    gui::RawInput raw;
    for (int n = 0; n < 64 && !in.done(); ++n) {
        SDL_Event e = event_of(in);
        const bool ext = e.type == SDL_TEXTEDITING_EXT;
        const std::size_t before = raw.events.size();
        const bool taken = translator.translate(e, raw);
        const std::size_t added = raw.events.size() - before;
        require(taken ? added <= 2 : added == 0);
        if (ext) require(e.editExt.text == nullptr);
        if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP)
            require(taken == shell::key_from_sdl(e.key.keysym.sym).has_value());
    }
    gui::sanitize(raw);
    check_sanitized(raw);
    gui::TextEditState state;
    std::string text;
    for (const gui::Event& e : raw.events) {
        gui::apply_text_event(state, text, e, false);
        require(gui::clean_single_line(text) == text);
    }
    return 0;
}
