// Choices: the checkbox, the selectable label and the combo box, whose list
// opens in a popup below it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/ui.hpp"

namespace orrin::ulvar::gui {

// A box and its text; a click (or Enter or Space while focused) flips the
// flag and marks the response changed.
Response checkbox(Ui& ui, bool& checked, std::string_view text);

// A text shown selected or not; the caller acts on `clicked()`.
Response selectable(Ui& ui, bool selected, std::string_view text);

struct ComboBoxOptions {
    Id id = Id::from_raw(1);
    std::string_view label{};  // the accessibility name
    std::optional<float> width{};
    std::string_view selected_text{};
};

// What a combo box keeps while its list is open: the entry the arrow keys
// moved to, and the count and chosen entry of the list in the pass before.
struct ComboBoxState {
    std::optional<std::size_t> highlight;
    std::size_t count = 0;
    std::optional<std::size_t> selected;
};

// The list of an open combo box.
class ComboList {
public:
    // An entry; true when it was chosen (clicked, or Enter on the entry the
    // arrow keys moved to), which closes the list.
    bool entry(std::string_view text, bool selected);
    Ui& ui() { return ui_; }

private:
    friend class ComboBox;
    ComboList(Ui& ui, ComboBoxState& state, bool enter) : ui_(ui), state_(state), enter_(enter) {}
    Ui& ui_;
    ComboBoxState& state_;
    bool enter_;
    std::size_t index_ = 0;
    bool chosen_ = false;
};

// A button showing the selected text; a click (or Enter or Space while
// focused) opens its list below it. Escape or a click outside closes it. In
// the open list the arrow keys move and Enter chooses.
class ComboBox {
public:
    explicit ComboBox(const ComboBoxOptions& options) : options_(options) {}

    // The button's response, changed when an entry was chosen.
    template <class F>
    Response show(Ui& ui, F&& entries) {
        Prepared p;
        Response r = begin(ui, p);
        if (p.open) {
            const bool chosen = popup_below(ui, popup_id(options_.id), r, [&](Ui& inner) {
                                    inner.set_min_width(p.list_width);
                                    ComboList list(inner, p.state, p.enter);
                                    entries(list);
                                    p.state.count = list.index_;
                                    return list.chosen_;
                                }).value_or(false);
            if (chosen) r.mark_changed();
        }
        end(ui, p, r);
        return r;
    }

    static Id popup_id(Id combo) { return child_id(combo, "popup"); }

private:
    struct Prepared {
        ComboBoxState state;
        bool open = false;
        bool enter = false;
        float list_width = 0.0f;
    };
    Response begin(Ui& ui, Prepared& p);
    void end(Ui& ui, Prepared& p, Response& r);
    ComboBoxOptions options_;
};

template <class F>
Response combo_box(Ui& ui, const ComboBoxOptions& options, F&& entries) {
    return ComboBox(options).show(ui, std::forward<F>(entries));
}

}  // namespace orrin::ulvar::gui
