// A single-line text input: the caller's UTF-8 text edited in place, with
// caret, selection, undo history, clipboard events and input-method
// composition. The edit state lives in the context's temporary memory under
// the input's id, so the caller (or a kit) can load, change and store it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orrin/base/function_ref.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/style.hpp"
#include "orrin/ulvar/gui/ui.hpp"

namespace orrin::ulvar::gui {

inline constexpr std::size_t kMaxUndoSteps = 100;

struct TextEditState {
    struct Step {
        std::string text;
        std::size_t caret = 0;
        std::size_t anchor = 0;
        friend bool operator==(const Step&, const Step&) = default;
    };
    // In characters. The selection runs between the anchor and the caret.
    std::size_t caret = 0;
    std::size_t anchor = 0;
    std::vector<Step> undo;  // oldest first, at most kMaxUndoSteps
    std::vector<Step> redo;
    std::string preedit;  // the input method's composition, not part of the text
    bool had_focus = false;
    // How far the text is scrolled left, in points, so that the caret of a
    // line wider than the edit stays in view.
    float scroll_x = 0.0f;
    // A multi-line edit: how far its rows are scrolled up, in points, and the
    // x that Up and Down keep while they move the caret from line to line.
    float scroll_y = 0.0f;
    std::optional<float> goal_x;
    friend bool operator==(const TextEditState&, const TextEditState&) = default;

    static std::optional<TextEditState> load(Context& ctx, Id id);
    void store(Context& ctx, Id id) const;

    bool has_selection() const { return caret != anchor; }
    void set_caret(std::size_t at) { caret = anchor = at; }
    // Records the text and the current caret as one undo step; drops redo.
    void push_undo(std::string_view text);
    void clear_history();
};

// Keeps what another program's text may bring into a single line: invalid
// UTF-8 is refused whole (nullopt), line breaks become spaces, other control
// characters are dropped.
std::optional<std::string> clean_single_line(std::string_view text);

// The outcome of one event on an edit.
struct TextEditEffect {
    bool changed = false;               // the text changed
    std::optional<std::string> copied;  // to put on the clipboard
};

// Applies one event to the text and its state. Copy and cut give nothing in
// password mode.
TextEditEffect apply_text_event(TextEditState& state, std::string& text, const Event& event, bool password);

// The word around a character index as a character range: the run of word
// characters (or of other characters) the index touches, preferring the one
// after it. Double-click selects it.
std::pair<std::size_t, std::size_t> word_at(std::string_view text, std::size_t at);

struct TextEditOptions {
    std::optional<Id> id;  // default: the region's next automatic id
    std::string_view hint{};
    std::optional<Color32> hint_color{};  // default: the weak text colour
    std::optional<FontId> font{};         // default: the body font
    std::optional<float> font_size{};
    std::optional<float> desired_width{};  // default: the style's text edit width
    bool interactive = true;
    bool password = false;
    bool frame = true;
    Margin margin{4.0f, 4.0f, 2.0f, 2.0f};
    bool vertical_center = true;
    // Keys the input keeps while focused; Tab always moves focus.
    EventFilter lock_filter{.horizontal_arrows = true};
    // Accessibility: the node's name, description and invalid mark.
    std::string_view name{};
    std::string_view description{};
    bool invalid = false;
};

struct TextEditOutput {
    Response response;  // changed when the text changed
    TextEditState state;
};

TextEditOutput text_edit(Ui& ui, std::string& text, const TextEditOptions& options = {});

// Keeps what another program's text may bring into a multi-line text:
// invalid UTF-8 is refused whole (nullopt), every line break (CR LF, CR,
// U+2028, U+2029) becomes "\n", tabs stay, other control characters are
// dropped.
std::optional<std::string> clean_multi_line(std::string_view text);

// The caret positions of one line (it holds no line break): the x before
// each of its characters, then the x after the last, written to `xs`.
using LineCarets = FunctionRef<void(std::string_view line, std::vector<float>& xs)>;

// Applies one event to a multi-line text: the single-line keys, plus Up and
// Down to the nearest character of the neighbouring line at the caret's x
// (measured by `carets`), Home and End to the ends of the caret's line (with
// Ctrl or Command, of the text), Enter a line break and, in code mode, Tab a
// tab character.
TextEditEffect apply_multiline_event(TextEditState& state, std::string& text, const Event& event, LineCarets carets,
                                     bool code);

struct MultilineEditOptions {
    std::optional<Id> id;  // default: the region's next automatic id
    std::string_view hint{};
    std::optional<FontId> font{};  // default: the monospace font
    std::optional<float> font_size{};
    std::optional<float> desired_width{};  // default: the available width
    std::uint32_t rows = 4;                // the height, in rows of the font
    bool code = false;                     // Tab inserts a tab instead of moving focus
    bool interactive = true;
    bool frame = true;
    Margin margin{4.0f, 4.0f, 2.0f, 2.0f};
    std::string_view name{};  // accessibility
};

// A multi-line input of a fixed number of rows that scrolls vertically; only
// the rows in view are laid out. Same state, clipboard and input method as
// `text_edit`.
TextEditOutput multiline_text_edit(Ui& ui, std::string& text, const MultilineEditOptions& options = {});

}  // namespace orrin::ulvar::gui
