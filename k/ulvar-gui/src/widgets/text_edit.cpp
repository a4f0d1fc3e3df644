/*
 * Edits a caller's UTF-8 string in place, as a single line (optionally masked) or as several
 * lines. Each frame loads the edit's state by id, lets the pointer place the caret, runs the input
 * events through an apply function while focused, then scrolls, paints and stores the state again.
 * Caret and anchor are character indices, turned into byte offsets just before the string is
 * touched. Insertions and deletions pass through one replace helper that records the undo step
 * first, while undo and redo swap whole snapshots. The multi-line edit reuses the single-line
 * event handling for what it does not treat itself, and keeps a cached table of line starts so
 * that it lays out just the rows near the view.
 */
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/base/utf8.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <utility>
#include <variant>

#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/gui/widgets.hpp"

namespace orrin::ulvar::gui {

namespace {

// In UTF-8 the bytes after a character's first have the form 10xxxxxx. "é" is C3 A9: C3 masks to
// C0 and starts a character, A9 masks to 80 and continues it.
bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Counts code points by their first bytes, so "aé" is 3 bytes but 2 characters. A letter followed
// by a combining accent counts as two, and the caret can stand between them.
std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) n += is_continuation(static_cast<unsigned char>(c)) ? 0 : 1;
    return n;
}

// The byte offset of a character index (the end when past it).
std::size_t byte_of(std::string_view text, std::size_t chars) {
    // For "aéb" and index 2, the bytes of "a" and "é" use up the count, the continuation byte is
    // skipped, and the first byte of "b" is found at offset 3.
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        if (is_continuation(static_cast<unsigned char>(text[i]))) continue;
        if (chars == 0) return i;
        --chars;
    }
    return text.size();
}

// The byte length of a valid UTF-8 sequence starting at `s`, 0 when invalid.
std::size_t utf8_length(std::string_view s) {
    // The first byte is read without a size check, so `s` must not be empty; the cleaning loops
    // call this only while bytes remain.
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    return p[0] < 0x80 ? 1 : utf8_sequence(p, p + s.size());
}

// Word characters: letters and digits of ASCII, the underscore, and every
// character beyond ASCII.
bool is_word_byte(unsigned char b) { return b >= 0x80 || std::isalnum(b) != 0 || b == '_'; }

// Steps left over non-word characters, then over the word before them. In "foo, bar" a caret at 8
// goes to 5, and one at 5 crosses the space and the comma and goes on to 0. The caret must not
// exceed the character count, because `chars` starts from it unchecked.
std::size_t word_left(std::string_view text, std::size_t caret) {
    // Characters are walked by their first bytes.
    std::size_t at = byte_of(text, caret);
    std::size_t chars = caret;
    // The first byte of the character before the one starting at `from`.
    auto start_before = [&](std::size_t from) {
        // Moves at least one byte back before looking, so `from` must be above 0. Both loops below
        // test chars > 0 first, which guarantees that.
        do --from;
        while (from > 0 && is_continuation(static_cast<unsigned char>(text[from])));
        return from;
    };
    while (chars > 0 && !is_word_byte(static_cast<unsigned char>(text[start_before(at)]))) {
        at = start_before(at);
        --chars;
    }
    while (chars > 0 && is_word_byte(static_cast<unsigned char>(text[start_before(at)]))) {
        at = start_before(at);
        --chars;
    }
    return chars;
}

// The mirror of word_left: it skips non-word characters, then the word, and stops at the word's
// end. In "foo, bar" a caret at 0 goes to 3, and one at 3 goes to 8.
std::size_t word_right(std::string_view text, std::size_t caret) {
    const std::size_t len = char_count(text);
    std::size_t at = byte_of(text, caret);
    std::size_t chars = caret;
    auto next = [&] {
        // Byte offset and character index advance together; the chars < len test in the loops
        // keeps `at` on a real character when it is read.
        do ++at;
        while (at < text.size() && is_continuation(static_cast<unsigned char>(text[at])));
        ++chars;
    };
    while (chars < len && !is_word_byte(static_cast<unsigned char>(text[at]))) next();
    while (chars < len && is_word_byte(static_cast<unsigned char>(text[at]))) next();
    return chars;
}

// A full list loses its oldest step, so history stays within kMaxUndoSteps and the newest step is
// at the back, where restore takes it.
void push_step(std::vector<TextEditState::Step>& steps, TextEditState::Step step) {
    if (steps.size() >= kMaxUndoSteps) steps.erase(steps.begin());
    steps.push_back(std::move(step));
}

// Replaces the characters [from, to) with `insert` and leaves the caret after it.
void replace(TextEditState& s, std::string& text, std::size_t from, std::size_t to, std::string_view insert) {
    // The snapshot must come before the text and caret change, since it holds both as they were.
    // Each call is one undo step: three typed letters arriving as three events take three undos.
    s.push_undo(text);
    // Both offsets are found before the string changes. `from` must not exceed `to`, or the
    // unsigned length would wrap. In "héllo" the characters [1, 2) are the bytes [1, 3).
    const std::size_t b0 = byte_of(text, from), b1 = byte_of(text, to);
    text.replace(b0, b1 - b0, insert);
    s.set_caret(from + char_count(insert));
}

// The anchor may lie on either side of the caret, hence min and max. The result tells Backspace
// and Delete whether the selection took the key or a neighbouring character still has to go.
bool delete_selection(TextEditState& s, std::string& text) {
    if (!s.has_selection()) return false;
    replace(s, text, std::min(s.caret, s.anchor), std::max(s.caret, s.anchor), {});
    return true;
}

// Serves both undo and redo: the caller passes the list to take from and the list that receives
// the present state. `from` must not be empty.
void restore(TextEditState& s, std::string& text, std::vector<TextEditState::Step>& from,
             std::vector<TextEditState::Step>& to) {
    // Uses push_step rather than push_undo, which would clear the redo list in the middle of an
    // undo. The present text is moved out here and replaced below by the step's text.
    push_step(to, {std::move(text), s.caret, s.anchor});
    TextEditState::Step step = std::move(from.back());
    from.pop_back();
    text = std::move(step.text);
    s.caret = step.caret;
    s.anchor = step.anchor;
}

// Handles one key press against a caret and anchor the caller has already clamped. The effect
// reports a change when the text was edited or a history step restored, not for caret moves.
TextEditEffect on_key(TextEditState& s, std::string& text, const event::KeyEvent& k) {
    TextEditEffect fx;
    const std::size_t len = char_count(text);
    const bool ctrl = k.modifiers.ctrl || k.modifiers.command;
    const bool shift = k.modifiers.shift;
    // With Shift the anchor stays where it was, so the selection grows or shrinks; without it the
    // anchor follows and the selection is gone.
    auto move_to = [&](std::size_t at) {
        s.caret = at;
        if (!shift) s.anchor = at;
    };
    switch (k.key) {
        case Key::ArrowLeft:
            if (ctrl) {
                move_to(word_left(text, s.caret));
            } else if (s.has_selection() && !shift) {
                // A plain arrow collapses a selection to the edge it points at instead of moving
                // on by one: with characters 2 to 5 selected, Left gives 2 and Right gives 5.
                s.set_caret(std::min(s.caret, s.anchor));
            } else {
                move_to(s.caret > 0 ? s.caret - 1 : 0);
            }
            break;
        case Key::ArrowRight:
            if (ctrl) {
                move_to(word_right(text, s.caret));
            } else if (s.has_selection() && !shift) {
                s.set_caret(std::max(s.caret, s.anchor));
            } else {
                move_to(std::min(s.caret + 1, len));
            }
            break;
        case Key::Home: move_to(0); break;
        case Key::End: move_to(len); break;
        case Key::Backspace:
            if (delete_selection(s, text)) {
                fx.changed = true;
            } else if (s.caret > 0) {
                // With Ctrl the cut starts where Ctrl+Left would land, so the same word rule
                // serves moving and deleting. At caret 0 without a selection nothing happens and
                // no undo step is made.
                replace(s, text, ctrl ? word_left(text, s.caret) : s.caret - 1, s.caret, {});
                fx.changed = true;
            }
            break;
        case Key::Delete:
            if (delete_selection(s, text)) {
                fx.changed = true;
            } else if (s.caret < len) {
                // The caret < len test above keeps caret + 1 within the text.
                replace(s, text, s.caret, ctrl ? word_right(text, s.caret) : s.caret + 1, {});
                fx.changed = true;
            }
            break;
        case Key::A:
            // A plain A changes nothing here; typed letters arrive as text events.
            if (ctrl) {
                s.anchor = 0;
                s.caret = len;
            }
            break;
        case Key::Z:
            // The lists are tested for being empty because restore reads the last step without
            // checking. Ctrl+Shift+Z redoes, as Ctrl+Y does below.
            if (ctrl && shift && !s.redo.empty()) {
                restore(s, text, s.redo, s.undo);
                fx.changed = true;
            } else if (ctrl && !shift && !s.undo.empty()) {
                restore(s, text, s.undo, s.redo);
                fx.changed = true;
            }
            break;
        case Key::Y:
            if (ctrl && !s.redo.empty()) {
                restore(s, text, s.redo, s.undo);
                fx.changed = true;
            }
            break;
        default: break;
    }
    return fx;
}

// Text that is not valid UTF-8, or that is empty once cleaned, leaves everything as it was,
// including the selection and the history. Otherwise the cleaned text takes the selection's place,
// or goes in at the caret when nothing is selected.
TextEditEffect insert(TextEditState& s, std::string& text, std::string_view raw) {
    const auto clean = clean_single_line(raw);
    if (!clean || clean->empty()) return {};
    replace(s, text, std::min(s.caret, s.anchor), std::max(s.caret, s.anchor), *clean);
    return {true, std::nullopt};
}

// Returns an owned copy, which lets Cut delete the characters afterwards.
std::string selected_text(const TextEditState& s, std::string_view text) {
    const std::size_t b0 = byte_of(text, std::min(s.caret, s.anchor));
    const std::size_t b1 = byte_of(text, std::max(s.caret, s.anchor));
    return std::string(text.substr(b0, b1 - b0));
}

}  // namespace

// Gives nothing for an edit with no stored state; both widgets then start from a default one.
std::optional<TextEditState> TextEditState::load(Context& ctx, Id id) {
    return ctx.memory().get_temp<TextEditState>(id);
}

void TextEditState::store(Context& ctx, Id id) const { ctx.memory().insert_temp(id, *this); }

// A new edit starts a new branch, so the steps that could have been redone no longer fit the text
// and are dropped.
void TextEditState::push_undo(std::string_view text) {
    push_step(undo, {std::string(text), caret, anchor});
    redo.clear();
}

void TextEditState::clear_history() {
    undo.clear();
    redo.clear();
}

// Makes text fit for one line: breaks and tabs become spaces, other control characters vanish.
// "a\r\nb\tc" becomes "a b c". One invalid sequence rejects the whole input with nullopt, so no
// half-cleaned text reaches the edit.
std::optional<std::string> clean_single_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8_length(text.substr(i));
        // Stopping here also guarantees that the index advances below, as a length of 0 would loop
        // forever.
        if (n == 0) return std::nullopt;
        const auto b = static_cast<unsigned char>(text[i]);
        if (n == 1 && (b == '\n' || b == '\r')) {
            // A CR LF pair is one line break.
            if (!(b == '\n' && i > 0 && text[i - 1] == '\r')) out.push_back(' ');
        } else if (n == 1 && (b < 0x20 || b == 0x7F)) {
            // Tab is the one remaining control character that leaves a trace, since dropping it
            // would join the words on either side.
            if (b == '\t') out.push_back(' ');
        } else if (n == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // C1 control characters: dropped.
        } else if (n == 3 && text.substr(i, 3) == "\u2028") {
            // U+2028 and U+2029 are the Unicode line and paragraph separators, treated like a line
            // break.
            out.push_back(' ');
        } else if (n == 3 && text.substr(i, 3) == "\u2029") {
            out.push_back(' ');
        } else {
            // Copies the whole sequence, so a character of several bytes is never split.
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

// Finds the run of characters of the same kind, word or non-word, around an index; a double click
// selects it. In "foo, bar" index 1 gives {0, 3}, index 3 gives the comma and space {3, 5}, and
// index 8, the end, gives {5, 8}.
std::pair<std::size_t, std::size_t> word_at(std::string_view text, std::size_t at) {
    const std::size_t len = char_count(text);
    at = std::min(at, len);
    if (len == 0) return {0, 0};
    // The character after the index, or the last one at the end.
    const std::size_t pick = at < len ? at : len - 1;
    const bool word = is_word_byte(static_cast<unsigned char>(text[byte_of(text, pick)]));
    std::size_t b = pick, e = pick + 1;
    std::size_t byte = byte_of(text, pick);
    while (b > 0) {
        // `byte` and `b` name the same character throughout; both move back only after the
        // character before has proved to be of the same kind.
        std::size_t prev = byte;
        do --prev;
        while (prev > 0 && is_continuation(static_cast<unsigned char>(text[prev])));
        if (is_word_byte(static_cast<unsigned char>(text[prev])) != word) break;
        byte = prev;
        --b;
    }
    // Going right, `byte` starts at the character after the picked one, and e < len keeps the read
    // inside the text.
    byte = byte_of(text, e);
    while (e < len && is_word_byte(static_cast<unsigned char>(text[byte])) == word) {
        do ++byte;
        while (byte < text.size() && is_continuation(static_cast<unsigned char>(text[byte])));
        ++e;
    }
    return {b, e};
}

// Applies one event to the text and state without drawing or touching the clipboard: text to copy
// is returned in the effect for the caller to pass on. Events it does not know return an empty
// effect.
TextEditEffect apply_text_event(TextEditState& s, std::string& text, const Event& e, bool password) {
    const std::size_t len = char_count(text);
    // The caller may have replaced the text since the state was stored, so both ends are brought
    // back into range before use.
    s.caret = std::min(s.caret, len);
    s.anchor = std::min(s.anchor, len);
    if (const auto* k = std::get_if<event::KeyEvent>(&e)) return k->pressed ? on_key(s, text, *k) : TextEditEffect{};
    if (const auto* t = std::get_if<event::Text>(&e)) return insert(s, text, t->text);
    if (const auto* p = std::get_if<event::Paste>(&e)) return insert(s, text, p->text);
    if (std::holds_alternative<event::Copy>(e)) {
        // A password is neither copied nor cut. Without a selection the two events do nothing, so
        // an empty string is not put in place of what was copied before.
        if (password || !s.has_selection()) return {};
        return {false, selected_text(s, text)};
    }
    if (std::holds_alternative<event::Cut>(e)) {
        if (password || !s.has_selection()) return {};
        // The selected text must be taken before the deletion, which also moves the caret.
        TextEditEffect fx{true, selected_text(s, text)};
        delete_selection(s, text);
        return fx;
    }
    if (const auto* ime = std::get_if<event::Ime>(&e)) {
        switch (ime->kind) {
            // The pre-edit is kept apart from the text until it is committed, so it makes no undo
            // step. Invalid text shows as no pre-edit.
            case ImeKind::Preedit: s.preedit = clean_single_line(ime->text).value_or(std::string()); break;
            // The composition is over, so its preview goes before the final text is inserted;
            // otherwise both would be drawn.
            case ImeKind::Commit: s.preedit.clear(); return insert(s, text, ime->text);
            case ImeKind::Enabled:
            case ImeKind::Disabled: s.preedit.clear(); break;
        }
    }
    return {};
}

// Runs one frame of the single-line edit. The order matters: pointer input sets caret and focus,
// events then act at that caret, and scrolling and painting use the text that results. The state
// is stored last, so changes from each of these stages reach the next frame.
TextEditOutput text_edit(Ui& ui, std::string& text, const TextEditOptions& options) {
    Context& ctx = ui.ctx();
    const Style& style = ui.style();
    const Id id = ui.widget_id(options.id);
    FontId font = options.font.value_or(font_for(style, TextStyle::Body));
    if (options.font_size) font.size = clean_size(*options.font_size, font.size);
    const Margin m{clean_size(options.margin.left, 0.0f), clean_size(options.margin.right, 0.0f),
                   clean_size(options.margin.top, 0.0f), clean_size(options.margin.bottom, 0.0f)};
    const float width = clean_size(options.desired_width.value_or(style.spacing.text_edit_width), ui.available_width());
    // An empty string is measured so that the row has the font's height even with no text, and
    // never less than the font size.
    const float row_height = std::max(ctx.fonts().layout_text("", font)->height(), font.size);
    const float height = std::max(style.spacing.interact_size.y, row_height + m.top + m.bottom);
    const Rect rect = ui.allocate_space({width, height});
    Response r = ui.interact(rect, id, options.interactive ? Sense::click_and_drag() : Sense::hover());

    TextEditState state = TextEditState::load(ctx, id).value_or(TextEditState{});
    const std::size_t len = char_count(text);
    // The text belongs to the caller and may have become shorter since the last frame.
    state.caret = std::min(state.caret, len);
    state.anchor = std::min(state.anchor, len);

    const Rect inner{{rect.min.x + m.left, rect.min.y + m.top}, {rect.max.x - m.right, rect.max.y - m.bottom}};
    // An index past the last position gives the last one, and a galley without positions gives 0.
    const auto caret_at = [](const Galley& g, std::size_t i) {
        if (g.caret_x.empty()) return 0.0f;
        return g.caret_x[std::min(i, g.caret_x.size() - 1)];
    };
    // The text as drawn without the pre-edit: a password is one "•" a
    // character, built in a buffer kept for the thread so that a steady frame
    // allocates nothing.
    thread_local std::string mask_buffer;
    std::string& masked = mask_buffer;
    masked.clear();
    if (options.password) {
        for (std::size_t i = 0; i < len; ++i) masked += "\u2022";
    }
    const auto layout_line = [&](std::string_view line) {
        return ctx.fonts().layout_text(line, font, std::numeric_limits<float>::infinity(), 1);
    };
    // The character boundary nearest a pointer position, through the scroll.
    const auto caret_near = [&](Pos2 pos) {
        const auto g = layout_line(options.password ? std::string_view(masked) : std::string_view(text));
        // Turns a screen position into one along the unscrolled line: a pointer 30 right of the
        // inner edge with a scroll of 50 is at 80.
        const float x = pos.x - inner.min.x + state.scroll_x;
        const auto& xs = g->caret_x;
        // A line of `len` characters has len + 1 caret positions, one before each character and
        // one at the end.
        const std::size_t n = std::min(xs.size(), len + 1);
        if (n == 0) return std::size_t{0};
        const std::size_t after = static_cast<std::size_t>(
            std::lower_bound(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(n), x) - xs.begin());
        if (after == 0) return std::size_t{0};
        if (after == n) return n - 1;
        // The pointer is between two boundaries and the nearer one wins, the left one on a tie.
        // With positions 0, 10 and 20, x = 5 gives 0 and x = 6 gives 1.
        return x - xs[after - 1] <= xs[after] - x ? after - 1 : after;
    };
    // Enter and Space click a focused widget too; only the pointer places the caret.
    const bool pointer_click = r.clicked() && r.hovered && ctx.input([](const InputState& in) {
        return in.pointer.button_clicked(PointerButton::Primary);
    });
    const bool can_edit = r.enabled && options.interactive;
    bool pointer_placed = false;
    if (can_edit && pointer_click) {
        ctx.request_focus(id);
        pointer_placed = true;
        if (r.interact_pos) {
            const std::size_t at = caret_near(*r.interact_pos);
            if (r.double_clicked) {
                // The caret goes to the word's end and the anchor to its start, so Shift with an
                // arrow then moves the right edge.
                const auto [b, e] = word_at(text, at);
                state.anchor = b;
                state.caret = e;
            } else {
                state.set_caret(at);
            }
        }
    } else if (can_edit && r.dragged) {
        // A drag selects from where the press began to the pointer.
        if (r.drag_started) {
            ctx.request_focus(id);
            // The anchor is set once, on the drag's first frame, from the point of the press;
            // later frames move the caret alone.
            if (r.press_origin) state.anchor = caret_near(*r.press_origin);
        }
        const auto pos = ctx.input([](const InputState& in) { return in.pointer.latest_pos; });
        if (pos) state.caret = caret_near(*pos);
        pointer_placed = true;
    }
    const bool focused = can_edit && ctx.has_focus(id);
    // interact ran before focus could be requested above, so the response is brought up to date
    // for the style and the accessibility report.
    r.has_focus = focused;
    if (focused) {
        // Focus that came by keyboard or by a request puts the caret at the end.
        if (!state.had_focus && !pointer_placed) state.set_caret(len);
        ctx.set_focus_lock_filter(id, options.lock_filter);
        ctx.set_cursor(CursorIcon::Text);
        bool changed = false;
        std::vector<std::string> copies;
        ctx.input_mut([&](InputState& in) {
            for (const Event& e : in.events) {
                // Events are applied in order, each to the text and caret left by the one before,
                // so typing and moving within one frame come out right.
                TextEditEffect fx = apply_text_event(state, text, e, options.password);
                changed |= fx.changed;
                if (fx.copied) copies.push_back(std::move(*fx.copied));
            }
            // The presses acted on without Ctrl or Command are the edit's:
            // widgets later in the pass do not see them.
            std::erase_if(in.events, [](const Event& e) {
                const auto* k = std::get_if<event::KeyEvent>(&e);
                if (k == nullptr || !k->pressed || k->modifiers.ctrl || k->modifiers.command) return false;
                switch (k->key) {
                    case Key::ArrowLeft:
                    case Key::ArrowRight:
                    case Key::Home:
                    case Key::End:
                    case Key::Backspace:
                    case Key::Delete: return true;
                    default: return false;
                }
            });
        });
        // Copied text is collected during the loop and handed to the context once the input
        // callback has returned.
        for (std::string& c : copies) ctx.copy_text(std::move(c));
        if (changed) r.mark_changed();
    } else {
        // A composition left over when focus goes would otherwise still be drawn in the line.
        state.preedit.clear();
        // A secret's history does not outlive the edit's focus.
        if (options.password) state.clear_history();
    }
    if (r.hovered && options.interactive && r.enabled) ctx.set_cursor(CursorIcon::Text);
    // Next frame compares with this to tell newly gained focus from focus it already had.
    state.had_focus = focused;

    // What is drawn: the text (masked in password mode) with the pre-edit at the caret.
    // A plain text is drawn as it is, without a copy each frame.
    std::string composed;
    std::string_view shown = text;
    if (options.password) {
        // Counted again because the events above may have changed the text since the mask was
        // first built.
        const std::size_t shown_len = char_count(text);
        masked.clear();
        for (std::size_t i = 0; i < shown_len; ++i) masked += "\u2022";
        shown = masked;
    }
    const std::size_t preedit_chars = char_count(state.preedit);
    if (!state.preedit.empty()) {
        composed = shown;
        // The caret index holds for the mask as well, since it has one bullet per character, but
        // the bytes differ: a bullet takes three, so caret 2 is byte 6. That is why the offset is
        // looked up in `composed` and not in the text.
        composed.insert(byte_of(composed, state.caret), state.preedit);
        shown = composed;
    }

    const bool hint = shown.empty();
    const auto galley = layout_line(hint ? options.hint : shown);
    // Scrolls a line wider than the edit so that the caret stays in view,
    // and back as the line shortens; an edit without focus shows the start.
    const float caret_w = style.visuals.text_cursor_stroke.width;
    // The caret is drawn behind the pre-edit, though state.caret itself stays in front of it.
    const float caret_x = hint ? 0.0f : caret_at(*galley, state.caret + preedit_chars);
    if (focused && !hint) {
        // Room for the caret's own width is kept free. With an inner width of 100 and a caret 2
        // wide the view is 98, so a caret at 150 scrolls the line by 52.
        const float view = std::max(inner.width() - caret_w, 0.0f);
        if (caret_x - state.scroll_x > view) state.scroll_x = caret_x - view;
        if (caret_x < state.scroll_x) state.scroll_x = caret_x;
        const float end = galley->caret_x.empty() ? 0.0f : galley->caret_x.back();
        // When the line shortens, the scroll falls back until its end meets the view's right edge:
        // an end at 120 with a view of 98 allows 22 at most. A line that fits gets 0.
        state.scroll_x = std::clamp(state.scroll_x, 0.0f, std::max(end - view, 0.0f));
    } else {
        state.scroll_x = 0.0f;
    }

    if (ui.is_rect_visible(rect)) {
        const WidgetVisuals& v = widget_visuals(style, r);
        if (options.frame) {
            const Color32 fill = style.visuals.text_edit_bg_color.value_or(style.visuals.extreme_bg_color);
            const Stroke stroke = focused ? style.visuals.selection.stroke : v.bg_stroke;
            ui.painter().rect(RectShape{rect, v.corner_radius, fill, stroke, StrokeKind::Inside});
        }
        // A line wider than the edit is clipped to the inner width (the caret
        // may reach past it by its own width); one that fits is drawn as is.
        Painter p = ui.painter();
        if (state.scroll_x > 0.0f || galley->width() > inner.width()) {
            p = p.with_clip({{inner.min.x - caret_w, rect.min.y}, {inner.max.x + caret_w, rect.max.y}});
        }
        // The row height is the lower bound, so caret and selection keep their size over an empty
        // line.
        const float text_h = std::max(galley->height(), row_height);
        const float top = options.vertical_center ? inner.center().y - text_h * 0.5f : inner.min.y;
        const Pos2 origin{inner.min.x - state.scroll_x, top};
        // Characters after the caret move right by the pre-edit.
        const auto display = [&](std::size_t i) { return i <= state.caret ? i : i + preedit_chars; };
        // With the caret at 2 and a pre-edit of 3 characters, index 2 stays and index 4 becomes 7,
        // so the selection still covers the same characters, with the pre-edit drawn in between
        // when it lies inside.
        if (focused && state.has_selection() && !hint) {
            const float x0 = caret_at(*galley, display(std::min(state.caret, state.anchor)));
            const float x1 = caret_at(*galley, display(std::max(state.caret, state.anchor)));
            p.rect_filled({{origin.x + x0, top}, {origin.x + x1, top + text_h}}, {}, style.visuals.selection.bg_fill);
        }
        Color32 color = v.fg_stroke.color;
        if (style.visuals.override_text_color) color = *style.visuals.override_text_color;
        // The hint's colour is chosen last, so it wins over the override colour.
        if (hint) color = options.hint_color.value_or(style.visuals.weak_text_color_or_derived());
        if (!galley->glyphs.empty()) p.text(origin, galley, color);
        // Underlines the pre-edit, from the caret's place in the text to the end of the composed
        // characters.
        if (preedit_chars > 0) {
            const float x0 = caret_at(*galley, state.caret), x1 = caret_at(*galley, state.caret + preedit_chars);
            p.line_segment({origin.x + x0, top + text_h}, {origin.x + x1, top + text_h}, Stroke{1.0f, color});
        }
        if (focused) {
            const float x = origin.x + caret_x;
            p.line_segment({x, top}, {x, top + text_h}, style.visuals.text_cursor_stroke);
            // Tells the input method where the caret is, as a strip one unit wide.
            ctx.set_ime_output(ImeOutput{rect, {{x, top}, {x + 1.0f, top + text_h}}});
        }
    } else if (focused) {
        // A focused edit scrolled out of sight still reports a place for the input method, here
        // the left end of its inner rect.
        ctx.set_ime_output(ImeOutput{rect, {{inner.min.x, inner.min.y}, {inner.min.x + 1.0f, inner.max.y}}});
    }

    const Role role = options.password ? Role::PasswordInput : Role::TextInput;
    std::optional<std::string_view> value;
    // For a password the value is left empty, so the text is not given to the accessibility
    // report.
    if (!options.password) value = text;
    a11y::report(ui, r, role, options.name, false, value);
    if (!options.description.empty() || options.invalid) {
        ctx.with_access_node(id, [&](AccessNode& n) {
            n.description.assign(options.description);
            n.invalid = options.invalid;
        });
    }
    // Must come before the return, which moves the state into the output.
    state.store(ctx, id);
    return {r, std::move(state)};
}

}  // namespace orrin::ulvar::gui

namespace orrin::ulvar::gui {

namespace {

// One line of a multi-line text: where it starts and how long it is.
struct LineSpan {
    // Characters and bytes describe the same stretch, and the break that ends the line belongs to
    // neither. In "ab\ncd" the second line has first_char 3, chars 2, byte 3 and bytes 2.
    std::size_t first_char = 0;
    std::size_t chars = 0;
    std::size_t byte = 0;
    std::size_t bytes = 0;
    std::string_view of(std::string_view text) const { return text.substr(byte, bytes); }
};

// `byte` must be a line's start and `first_char` the same place counted in characters; neither is
// checked. The last line ends with the text.
LineSpan line_from(std::string_view text, std::size_t byte, std::size_t first_char) {
    std::size_t end = text.find('\n', byte);
    if (end == std::string_view::npos) end = text.size();
    return {first_char, char_count(text.substr(byte, end - byte)), byte, end - byte};
}

// The line holding the caret before character `at` (a caret before a line
// break is on the break's line).
LineSpan line_of(std::string_view text, std::size_t at) {
    // The index is compared before the character is looked at, which puts a caret at 2 in "ab\ncd"
    // on the first line and one at 3 on the second. An index past the end gives the last line.
    std::size_t chars = 0, line_byte = 0, line_char = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_continuation(static_cast<unsigned char>(text[i]))) continue;
        if (chars == at) break;
        if (text[i] == '\n') {
            line_byte = i + 1;
            line_char = chars + 1;
        }
        ++chars;
    }
    return line_from(text, line_byte, line_char);
}

// Reaching the text's end means there is no break, so no further line. In "ab\n" the first line
// ends at byte 2 of 3, so an empty last line follows.
std::optional<LineSpan> line_after(std::string_view text, const LineSpan& line) {
    const std::size_t end = line.byte + line.bytes;
    if (end >= text.size()) return std::nullopt;
    return line_from(text, end + 1, line.first_char + line.chars + 1);
}

std::optional<LineSpan> line_before(std::string_view text, const LineSpan& line) {
    if (line.byte == 0) return std::nullopt;
    const std::size_t end = line.byte - 1;  // the break ending the previous line
    // The search starts one byte before the break so as not to find that break again. An end of 0
    // means the line before is an empty first line, and subtracting 1 would wrap.
    const std::size_t start = end == 0 ? 0 : text.rfind('\n', end - 1);
    const std::size_t byte = start == std::string_view::npos || end == 0 ? 0 : start + 1;
    const std::size_t chars = char_count(text.substr(byte, end - byte));
    // Counts back from this line's first character: one for the break, then the length of the line
    // before. For the second line of "ab\ncd" that is 3 - 1 - 2 = 0.
    return LineSpan{line.first_char - 1 - chars, chars, byte, end - byte};
}

// The character boundary whose x is nearest `x` among the first `n` positions.
std::size_t nearest_caret(const std::vector<float>& xs, std::size_t n, float x) {
    // `xs` must ascend, as the binary search relies on it. A tie goes to the left boundary, and
    // the result stays below n.
    n = std::min(n, xs.size());
    if (n == 0) return 0;
    const std::size_t after = static_cast<std::size_t>(
        std::lower_bound(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(n), x) - xs.begin());
    if (after == 0) return 0;
    if (after == n) return n - 1;
    return x - xs[after - 1] <= xs[after] - x ? after - 1 : after;
}

float caret_x_in(const std::vector<float>& xs, std::size_t i) {
    if (xs.empty()) return 0.0f;
    return xs[std::min(i, xs.size() - 1)];
}

// Line starts (bytes and characters) and the character count of a text
// drawn by a multi-line edit, with the text they were made from.
struct LineIndex {
    // An empty id marks a slot not yet used. The two start lists run in step and, once built,
    // begin with 0, so even an empty text has one line.
    std::optional<Id> id;
    std::string text;
    std::vector<std::size_t> start_bytes, start_chars;
    std::size_t total_chars = 0;
};

// Fills the index in one pass. For "ab\né" both lists become 0 and 3 and the total is 4
// characters, although the text has 5 bytes.
void build_line_index(LineIndex& ix, std::string_view text) {
    ix.text.assign(text);
    ix.start_bytes.assign(1, 0);
    ix.start_chars.assign(1, 0);
    std::size_t chars = 0, at = 0;
    while (true) {
        const std::size_t brk = text.find('\n', at);
        const std::size_t end = brk == std::string_view::npos ? text.size() : brk;
        chars += char_count(text.substr(at, end - at));
        if (brk == std::string_view::npos) break;
        // The break counts as a character of its own, so the next line starts one past it. A text
        // ending in a break gets an empty last line.
        ++chars;
        at = brk + 1;
        ix.start_bytes.push_back(at);
        ix.start_chars.push_back(chars);
    }
    ix.total_chars = chars;
}

// The index of the edit's text: kept for the thread per edit (the last few
// edits drawn), compared with the text each frame and rebuilt only when it
// differs, so that a steady frame of a long text neither scans nor allocates.
const LineIndex& line_index(Id id, std::string_view text) {
    // Slots are replaced in turn. With more than four multi-line edits drawn per frame on one
    // thread, they push each other out and each index is rebuilt every time.
    thread_local std::array<LineIndex, 4> cache;
    thread_local std::size_t next = 0;
    LineIndex* slot = nullptr;
    for (LineIndex& ix : cache) {
        if (ix.id == id) slot = &ix;
    }
    if (slot == nullptr) {
        slot = &cache[next];
        next = (next + 1) % cache.size();
        // A slot taken over still holds the other edit's text, so it is rebuilt without a
        // comparison.
        slot->id = id;
    } else if (slot->text == text) {
        return *slot;
    }
    build_line_index(*slot, text);
    // The reference points into the cache and holds this edit's lines until the slot is rebuilt or
    // taken over, so it should not be kept beyond the frame.
    return *slot;
}

// Works like insert, but with the cleaning that keeps line breaks and tabs.
TextEditEffect insert_multi(TextEditState& s, std::string& text, std::string_view raw) {
    const auto clean = clean_multi_line(raw);
    if (!clean || clean->empty()) return {};
    replace(s, text, std::min(s.caret, s.anchor), std::max(s.caret, s.anchor), *clean);
    return {true, std::nullopt};
}

}  // namespace

// Brings line breaks to one form, so the rest of the multi-line code need look for '\n' alone:
// "a\r\nb" and "a\rb" both become "a\nb". Tabs stay, other control characters are dropped, and one
// invalid sequence rejects the whole input.
std::optional<std::string> clean_multi_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8_length(text.substr(i));
        if (n == 0) return std::nullopt;
        const auto b = static_cast<unsigned char>(text[i]);
        if (n == 1 && (b == '\n' || b == '\r')) {
            // The LF of a CR LF pair adds nothing, because its CR has already added the break.
            if (!(b == '\n' && i > 0 && text[i - 1] == '\r')) out.push_back('\n');
        } else if (n == 1 && b == '\t') {
            out.push_back('\t');
        } else if (n == 1 && (b < 0x20 || b == 0x7F)) {
            // Other control characters: dropped.
        } else if (n == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // C1 control characters: dropped.
        } else if (n == 3 && (text.substr(i, 3) == "\u2028" || text.substr(i, 3) == "\u2029")) {
            out.push_back('\n');
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

// Treats the keys that depend on lines and the text that may contain breaks, and passes the rest
// to apply_text_event. `carets` fills a vector with the x positions of one line, which keeps fonts
// out of this function.
TextEditEffect apply_multiline_event(TextEditState& s, std::string& text, const Event& e, LineCarets carets,
                                     bool code) {
    const std::size_t len = char_count(text);
    s.caret = std::min(s.caret, len);
    s.anchor = std::min(s.anchor, len);
    // The goal is the x that vertical moves aim for. It is taken out for each event and put back
    // by a move to another line, so consecutive Up and Down events through a short line return to
    // the original column.
    const std::optional<float> goal = std::exchange(s.goal_x, std::nullopt);
    if (const auto* k = std::get_if<event::KeyEvent>(&e); k != nullptr && k->pressed) {
        const bool ctrl = k->modifiers.ctrl || k->modifiers.command;
        const auto move_to = [&](std::size_t at) {
            s.caret = at;
            if (!k->modifiers.shift) s.anchor = at;
        };
        switch (k->key) {
            case Key::ArrowUp:
            case Key::ArrowDown: {
                const LineSpan line = line_of(text, s.caret);
                std::vector<float> xs;
                carets(line.of(text), xs);
                // Without a goal from the move before, the caret's own x on its line is the aim.
                const float x = goal.value_or(caret_x_in(xs, s.caret - line.first_char));
                const auto target = k->key == Key::ArrowUp ? line_before(text, line) : line_after(text, line);
                if (!target) {
                    // There is no line to go to: Up on the first line goes to the text's start,
                    // Down on the last to its end, and no goal is kept.
                    move_to(k->key == Key::ArrowUp ? 0 : len);
                    return {};
                }
                xs.clear();
                carets(target->of(text), xs);
                // The nearest boundary on the new line, at most its end. The goal stored next is
                // the x aimed for, not the one reached.
                move_to(target->first_char + std::min(nearest_caret(xs, target->chars + 1, x), target->chars));
                s.goal_x = x;
                return {};
            }
            case Key::Home:
                if (ctrl) {
                    move_to(0);
                } else {
                    // Home and End stay within the line; with Ctrl they go to the ends of the
                    // text.
                    move_to(line_of(text, s.caret).first_char);
                }
                return {};
            case Key::End:
                if (ctrl) {
                    move_to(len);
                } else {
                    const LineSpan line = line_of(text, s.caret);
                    move_to(line.first_char + line.chars);
                }
                return {};
            case Key::Enter:
                // Ctrl+Enter makes no break and is not removed from the input by the widget
                // either, so other code can act on it.
                if (ctrl) return {};
                replace(s, text, std::min(s.caret, s.anchor), std::max(s.caret, s.anchor), "\n");
                return {true, std::nullopt};
            case Key::Tab:
                // Tab is typed only in a code edit and without modifiers; otherwise it does
                // nothing to the text.
                if (!code || ctrl || k->modifiers.shift) return {};
                replace(s, text, std::min(s.caret, s.anchor), std::max(s.caret, s.anchor), "\t");
                return {true, std::nullopt};
            // Left, Right, Backspace, Delete and the Ctrl shortcuts go on to apply_text_event at
            // the end.
            default: break;
        }
    }
    if (const auto* t = std::get_if<event::Text>(&e)) return insert_multi(s, text, t->text);
    if (const auto* p = std::get_if<event::Paste>(&e)) return insert_multi(s, text, p->text);
    // Committed text is handled here because apply_text_event would turn its line breaks into
    // spaces.
    if (const auto* ime = std::get_if<event::Ime>(&e); ime != nullptr && ime->kind == ImeKind::Commit) {
        s.preedit.clear();
        return insert_multi(s, text, ime->text);
    }
    return apply_text_event(s, text, e, false);
}

// Follows the same order as text_edit, with rows of one fixed height, a vertical scroll and an
// index of line starts. The index must match the text whenever line_span is used, so it is fetched
// again after an edit.
TextEditOutput multiline_text_edit(Ui& ui, std::string& text, const MultilineEditOptions& options) {
    Context& ctx = ui.ctx();
    const Style& style = ui.style();
    const Id id = ui.widget_id(options.id);
    FontId font = options.font.value_or(font_for(style, TextStyle::Monospace));
    if (options.font_size) font.size = clean_size(*options.font_size, font.size);
    const Margin m{clean_size(options.margin.left, 0.0f), clean_size(options.margin.right, 0.0f),
                   clean_size(options.margin.top, 0.0f), clean_size(options.margin.bottom, 0.0f)};
    const float width = clean_size(options.desired_width.value_or(ui.available_width()), ui.available_width());
    const float row_h = std::max(ctx.fonts().layout_text("", font)->height(), font.size);
    // At least one row, so the view has a height even when 0 is asked for.
    const std::uint32_t rows = std::max<std::uint32_t>(options.rows, 1);
    const float view_h = row_h * static_cast<float>(rows);
    const Rect rect = ui.allocate_space({width, view_h + m.top + m.bottom});
    Response r = ui.interact(rect, id, options.interactive ? Sense::click_and_drag() : Sense::hover());
    const Rect inner{{rect.min.x + m.left, rect.min.y + m.top}, {rect.max.x - m.right, rect.max.y - m.bottom}};

    // The line index of the text as it is now; rebuilt only when it changed.
    const LineIndex* ix = &line_index(id, text);
    const std::size_t& total_chars = ix->total_chars;
    const auto line_span = [&](std::size_t row) {
        const std::size_t b0 = ix->start_bytes[row];
        // The next line's start less 1 leaves out the break. In "ab\ncd" the starts are 0 and 3,
        // so row 0 covers bytes 0 to 2 and row 1 runs to the text's end at 5.
        const std::size_t b1 = row + 1 < ix->start_bytes.size() ? ix->start_bytes[row + 1] - 1 : text.size();
        const std::size_t c1 = row + 1 < ix->start_chars.size() ? ix->start_chars[row + 1] - 1 : ix->total_chars;
        return LineSpan{ix->start_chars[row], c1 - ix->start_chars[row], b0, b1 - b0};
    };
    const auto row_of_char = [&](std::size_t at) {
        // Finds the first line starting after `at` and steps one back. With starts 0 and 3, index
        // 2 is in row 0 and index 3 in row 1. The first start is 0, so the result cannot go below
        // row 0.
        const auto it = std::upper_bound(ix->start_chars.begin(), ix->start_chars.end(), at);
        return static_cast<std::size_t>(it - ix->start_chars.begin()) - 1;
    };

    TextEditState state = TextEditState::load(ctx, id).value_or(TextEditState{});
    state.caret = std::min(state.caret, total_chars);
    state.anchor = std::min(state.anchor, total_chars);

    const auto layout_line = [&](std::string_view line) {
        return ctx.fonts().layout_text(line, font, std::numeric_limits<float>::infinity(), 1);
    };
    const auto measure = [&](std::string_view line, std::vector<float>& xs) {
        const auto g = layout_line(line);
        xs.assign(g->caret_x.begin(), g->caret_x.end());
        // An empty line still gets one caret position, at 0.
        if (xs.empty()) xs.push_back(0.0f);
    };

    thread_local std::vector<float> xs_buffer;
    std::vector<float>& xs = xs_buffer;
    const auto caret_near = [&](Pos2 pos) {
        const float y = pos.y - inner.min.y + state.scroll_y;
        const auto row = static_cast<std::size_t>(
            std::clamp(std::floor(y / row_h), 0.0f, static_cast<float>(ix->start_bytes.size() - 1)));
        const LineSpan line = line_span(row);
        measure(line.of(text), xs);
        return line.first_char + std::min(nearest_caret(xs, line.chars + 1, pos.x - inner.min.x), line.chars);
    };

    const bool pointer_click = r.clicked() && r.hovered && ctx.input([](const InputState& in) {
        return in.pointer.button_clicked(PointerButton::Primary);
    });
    const bool can_edit = r.enabled && options.interactive;
    bool pointer_placed = false;
    if (can_edit && pointer_click) {
        ctx.request_focus(id);
        pointer_placed = true;
        if (r.interact_pos) {
            const std::size_t at = caret_near(*r.interact_pos);
            if (r.double_clicked) {
                const auto [b, e] = word_at(text, at);
                state.anchor = b;
                state.caret = e;
            } else {
                state.set_caret(at);
            }
        }
    } else if (can_edit && r.dragged) {
        if (r.drag_started) {
            ctx.request_focus(id);
            if (r.press_origin) state.anchor = caret_near(*r.press_origin);
        }
        const auto pos = ctx.input([](const InputState& in) { return in.pointer.latest_pos; });
        if (pos) state.caret = caret_near(*pos);
        pointer_placed = true;
    }
    const bool focused = can_edit && ctx.has_focus(id);
    r.has_focus = focused;
    // Read after the pointer has moved the caret, so it reveals moves made by events alone;
    // pointer moves are known from pointer_placed.
    const std::size_t caret_before = state.caret;
    bool changed = false;
    if (focused) {
        if (!state.had_focus && !pointer_placed) state.set_caret(total_chars);
        ctx.set_focus_lock_filter(id, EventFilter{.horizontal_arrows = true, .vertical_arrows = true});
        ctx.set_cursor(CursorIcon::Text);
        std::vector<std::string> copies;
        bool tab_taken = false;
        ctx.input_mut([&](InputState& in) {
            for (const Event& e : in.events) {
                TextEditEffect fx = apply_multiline_event(state, text, e, measure, options.code);
                changed |= fx.changed;
                if (fx.copied) copies.push_back(std::move(*fx.copied));
            }
            std::erase_if(in.events, [&](const Event& e) {
                const auto* k = std::get_if<event::KeyEvent>(&e);
                if (k == nullptr || !k->pressed || k->modifiers.ctrl || k->modifiers.command) return false;
                switch (k->key) {
                    case Key::ArrowLeft:
                    case Key::ArrowRight:
                    case Key::ArrowUp:
                    case Key::ArrowDown:
                    case Key::Home:
                    case Key::End:
                    case Key::Backspace:
                    case Key::Delete:
                    case Key::Enter: return true;
                    case Key::Tab:
                        // Shift+Tab, and Tab outside a code edit, stay in the input for others.
                        if (!options.code || k->modifiers.shift) return false;
                        tab_taken = true;
                        return true;
                    default: return false;
                }
            });
        });
        // A Tab typed into the text must not carry the focus to another widget as well.
        if (tab_taken) ctx.cancel_focus_move();
        for (std::string& c : copies) ctx.copy_text(std::move(c));
        if (changed) {
            r.mark_changed();
            // The edit has made the old line starts wrong. The id is the same, so the same slot is
            // rebuilt, and total_chars, a reference into it, follows.
            ix = &line_index(id, text);
        }
    } else {
        state.preedit.clear();
        state.goal_x.reset();
    }
    if (r.hovered && options.interactive && r.enabled) ctx.set_cursor(CursorIcon::Text);
    state.had_focus = focused;

    // Vertical scrolling: the wheel over the edit, and the caret kept in view
    // when it moved or the text changed.
    const std::size_t line_count = ix->start_bytes.size();
    const float content_h = row_h * static_cast<float>(line_count);
    if (r.hovered) {
        const float dy = ctx.input([](const InputState& in) { return in.smooth_scroll_delta.y; });
        // The wheel moves the view without the caret; the limits are applied once, after the caret
        // has had its say.
        state.scroll_y -= dy;
    }
    const std::size_t caret_row = row_of_char(state.caret);
    // The view follows the caret only when something moved it or the text changed. Otherwise the
    // wheel could not scroll away from it.
    if (focused && (changed || state.caret != caret_before || pointer_placed)) {
        const float top = row_h * static_cast<float>(caret_row);
        if (top < state.scroll_y) state.scroll_y = top;
        // With rows 20 high and a view of 60, a caret in row 5 has its bottom at 120, so the
        // scroll becomes at least 60.
        if (top + row_h > state.scroll_y + view_h) state.scroll_y = top + row_h - view_h;
    }
    // A text shorter than the view cannot scroll, and one that lost lines is pulled back to its
    // new end.
    state.scroll_y = std::clamp(state.scroll_y, 0.0f, std::max(content_h - view_h, 0.0f));

    if (ui.is_rect_visible(rect)) {
        const WidgetVisuals& v = widget_visuals(style, r);
        if (options.frame) {
            const Color32 fill = style.visuals.text_edit_bg_color.value_or(style.visuals.extreme_bg_color);
            const Stroke stroke = focused ? style.visuals.selection.stroke : v.bg_stroke;
            ui.painter().rect(RectShape{rect, v.corner_radius, fill, stroke, StrokeKind::Inside});
        }
        const float caret_w = style.visuals.text_cursor_stroke.width;
        Painter p =
            ui.painter().with_clip({{inner.min.x - caret_w, inner.min.y}, {inner.max.x + caret_w, inner.max.y}});
        Color32 color = v.fg_stroke.color;
        if (style.visuals.override_text_color) color = *style.visuals.override_text_color;
        // The hint gives way as soon as a composition begins, even though the text is still empty.
        if (text.empty() && state.preedit.empty()) {
            if (!options.hint.empty()) {
                p.text(inner.min, layout_line(options.hint), style.visuals.weak_text_color_or_derived());
            }
        }
        const std::size_t sel0 = std::min(state.caret, state.anchor), sel1 = std::max(state.caret, state.anchor);
        const auto first = static_cast<std::size_t>(std::floor(state.scroll_y / row_h));
        // One row more than the view holds, because a scroll between rows shows parts of two. With
        // rows 20 high, 3 in view and a scroll of 50, rows 2 to 5 are drawn.
        const std::size_t last = std::min(line_count, first + rows + 1);
        const std::size_t preedit_chars = char_count(state.preedit);
        std::string composed;
        for (std::size_t row = first; row < last; ++row) {
            const LineSpan line = line_span(row);
            const float top = inner.min.y + row_h * static_cast<float>(row) - state.scroll_y;
            std::string_view shown = line.of(text);
            const bool caret_here = focused && row == caret_row;
            // Has a meaning on the caret's row only. On rows below it the unsigned subtraction
            // wraps, so uses of `col` are tied to caret_here.
            const std::size_t col = state.caret - line.first_char;
            if (caret_here && preedit_chars > 0) {
                composed.assign(shown);
                composed.insert(byte_of(composed, col), state.preedit);
                shown = composed;
            }
            const auto galley = layout_line(shown);
            const auto at = [&](std::size_t i) {
                if (galley->caret_x.empty()) return 0.0f;
                return galley->caret_x[std::min(i, galley->caret_x.size() - 1)];
            };
            const auto display = [&](std::size_t i) { return caret_here && i > col ? i + preedit_chars : i; };
            // Cuts the selection down to this row. With characters 1 to 4 of "ab\ncd" selected,
            // row 0 marks columns 1 to 2 and its break, and row 1 marks columns 0 to 1.
            if (focused && sel0 != sel1 && sel1 >= line.first_char && sel0 <= line.first_char + line.chars) {
                const std::size_t a = std::max(sel0, line.first_char) - line.first_char;
                const std::size_t b = std::min(sel1, line.first_char + line.chars) - line.first_char;
                float x1 = at(display(b));
                // A selection running on past the line's end marks its break.
                if (sel1 > line.first_char + line.chars) x1 += font.size * 0.5f;
                p.rect_filled({{inner.min.x + at(display(a)), top}, {inner.min.x + x1, top + row_h}}, {},
                              style.visuals.selection.bg_fill);
            }
            if (!galley->glyphs.empty()) p.text({inner.min.x, top}, galley, color);
            if (caret_here) {
                if (preedit_chars > 0) {
                    p.line_segment({inner.min.x + at(col), top + row_h},
                                   {inner.min.x + at(col + preedit_chars), top + row_h}, Stroke{1.0f, color});
                }
                const float x = inner.min.x + at(col + preedit_chars);
                p.line_segment({x, top}, {x, top + row_h}, style.visuals.text_cursor_stroke);
                ctx.set_ime_output(ImeOutput{rect, {{x, top}, {x + 1.0f, top + row_h}}});
            }
        }
        // The caret's row was not drawn because the wheel scrolled it out of view, so the input
        // method gets the top left of the inner rect instead.
        if (focused && (caret_row < first || caret_row >= last)) {
            ctx.set_ime_output(
                ImeOutput{rect, {{inner.min.x, inner.min.y}, {inner.min.x + 1.0f, inner.min.y + row_h}}});
        }
    } else if (focused) {
        ctx.set_ime_output(ImeOutput{rect, {{inner.min.x, inner.min.y}, {inner.min.x + 1.0f, inner.min.y + row_h}}});
    }

    // The report carries the whole text, not just the rows drawn.
    a11y::report(ui, r, Role::TextInput, options.name, false, std::optional<std::string_view>(text));
    state.store(ctx, id);
    return {r, std::move(state)};
}

}  // namespace orrin::ulvar::gui
