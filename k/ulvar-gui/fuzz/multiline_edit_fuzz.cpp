// Random key, text, paste, pre-edit and commit events on a random text in a
// multi-line edit: the text stays valid UTF-8 that cleaning leaves as it is,
// the caret stays within it, and undoing every edit brings the first text back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"

namespace gui = orrin::ulvar::gui;

namespace {

std::size_t count_chars(std::string_view s) {
    std::size_t n = 0;
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// Widths that differ from character to character, as a proportional font's do.
void uneven_carets(std::string_view line, std::vector<float>& xs) {
    float x = 0.0f;
    xs.push_back(x);
    for (const char c : line) {
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
        x += 4.0f + static_cast<float>(static_cast<unsigned char>(c) % 7);
        xs.push_back(x);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    auto byte = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    auto piece = [&] {
        const std::size_t n = byte() % 12;
        std::string s;
        for (std::size_t i = 0; i < n && at < size; ++i) s.push_back(static_cast<char>(byte()));
        return s;
    };
    const auto carets = [](std::string_view line, std::vector<float>& xs) { uneven_carets(line, xs); };
    std::string text = gui::clean_multi_line(piece()).value_or("");
    const std::string first = text;
    gui::TextEditState state;
    state.set_caret(byte());
    const bool code = (byte() & 1) != 0;
    std::size_t edits = 0;
    while (at < size && edits < gui::kMaxUndoSteps) {
        const std::uint8_t op = byte();
        gui::Event e = gui::event::Text{};
        switch (op % 7) {
            case 0: e = gui::event::Text{piece()}; break;
            case 1: e = gui::event::Paste{piece()}; break;
            case 2: e = gui::event::Ime{gui::ImeKind::Preedit, piece()}; break;
            case 3: e = gui::event::Ime{gui::ImeKind::Commit, piece()}; break;
            case 4: e = gui::event::Cut{}; break;
            default: {
                const std::uint8_t k = byte();
                gui::Modifiers m;
                m.shift = (op & 0x10) != 0;
                m.ctrl = m.command = (op & 0x20) != 0;
                // Undo and redo are left out: the run undoes everything at its end.
                auto key = static_cast<gui::Key>(k % gui::kKeyCount);
                if (key == gui::Key::Z || key == gui::Key::Y) key = gui::Key::ArrowUp;
                e = gui::event::KeyEvent{key, true, false, m};
            }
        }
        if (gui::apply_multiline_event(state, text, e, carets, code).changed) ++edits;
        orrin::check(gui::clean_multi_line(text) == text, "the edited text is not clean UTF-8");
        orrin::check(state.caret <= count_chars(text) && state.anchor <= count_chars(text), "the caret left the text");
    }
    for (std::size_t i = 0; i < edits; ++i) {
        gui::apply_multiline_event(
            state, text, gui::event::KeyEvent{gui::Key::Z, true, false, gui::Modifiers::ctrl_key()}, carets, code);
    }
    orrin::check(text == first, "undoing every edit did not restore the first text");
    return 0;
}
