// A menu bar of headings with rows, submenus and probes, run frame by frame,
// recording each widget's last response and each menu's ids.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/menu/behavior_bar.hpp"
#include "orrin/ulvar/kit/menu/behavior_menu.hpp"
#include "orrin/ulvar/kit/menu/item.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit::testing {

// One row of a menu. rows_of tests the kinds in a fixed order: separator, submenu, field, probe,
// then menu item, so a row with several of them set is drawn as the first. Labels are map keys in
// the fixture and should be unique across the whole bar.
struct MenuRow {
    std::string label;
    bool enabled = true;
    float width = 0.0f;  // a probe row reporting this width; 0: a `menu_item`
    // A non-empty list turns the row into a nested menu, to any depth.
    std::vector<MenuRow> submenu{};
    bool field = false;  // a focusable widget the menu does not register
    bool separator = false;
};

struct MenuHeading {
    std::string label;
    bool enabled = true;
    std::vector<MenuRow> rows{};
};

// Owns the gui harness, the menu description and what the last frames recorded. Tests may edit
// headings between frames; the next frame draws the new state. Run a frame before click, id or
// open, since these look up a label in seen and throw if it was not drawn.
struct MenuFrames {
    explicit MenuFrames(std::vector<MenuHeading> menus) : h({800, 600}), headings(std::move(menus)) {}

    gui::testing::Harness h;
    std::vector<MenuHeading> headings;
    Theme theme = Theme::dark_palette();
    std::optional<gui::Id> focus;  // requested at the start of the next frame
    // Kept from frame to frame, so a closed menu's rows keep their old response until a test
    // clears the map. Within a frame a later pass overwrites an earlier one.
    std::map<std::string, gui::Response> seen;
    std::map<std::string, MenuIds> ids;           // by heading or submenu label
    std::map<std::string, HoverSwitch> switches;  // what each body was given
    std::map<std::string, int> bodies;            // passes each body ran, this frame
    // Not reset by frame(), unlike bodies.
    int body_runs = 0;
    std::function<void(gui::Context&)> after;  // runs at the end of each pass

    gui::Context& ctx() { return h.ctx(); }

    void rows_of(gui::Ui& ui, const std::vector<MenuRow>& rows) {
        for (const MenuRow& row : rows) {
            if (row.separator) {
                menu_separator(ui);
            } else if (!row.submenu.empty()) {
                // Submenus go through the same call as the headings, and body() calls back into
                // rows_of for the nested rows.
                const auto r = menu_bar_menu(
                    ui, row.label, [&](gui::Ui& inner, const MenuIds& m, const HoverSwitch& hs, const Theme&) {
                        body(inner, row.label, m, hs, row.submenu);
                    });
                seen[row.label] = r.response;
            } else if (row.field) {
                const gui::Response r = ui.allocate_exact_size({120, 22}, gui::Sense::click_and_focus());
                // While focused, the field claims both arrow axes, so arrow keys stay with it
                // instead of moving the focus away.
                if (r.has_focus) {
                    ui.ctx().set_focus_lock_filter(r.id, {.horizontal_arrows = true, .vertical_arrows = true});
                }
                seen[row.label] = r;
            } else if (row.width > 0.0f) {
                // The width is reported first and the shared one read back after: a probe of 100
                // in a menu 140 wide is drawn 140 wide. With no shared width known yet it uses its
                // own.
                menu::record_width(ui, row.width);
                const float w = std::max(row.width, menu::width_for(ui).value_or(0.0f));
                gui::Response r = ui.add_enabled_ui(row.enabled, [&](gui::Ui& in) {
                    return in.allocate_exact_size({w, 22}, gui::Sense::click_and_focus());
                });
                // Registers the probe for the menu's arrow-key navigation; the field above skips
                // this step.
                menu::navigation_update(ui, r);
                seen[row.label] = r;
            } else {
                MenuItem item = MenuItem::from_label(row.label);
                item.enabled = row.enabled;
                seen[row.label] = menu_item(ui, item);
            }
        }
    }

    void body(gui::Ui& ui, const std::string& label, const MenuIds& m, const HoverSwitch& hs,
              const std::vector<MenuRow>& rows) {
        ids[label] = m;
        switches[label] = hs;
        // Counted per pass, so a menu measured in one pass and shown in the next gives 2.
        ++bodies[label];
        ++body_runs;
        menu_content(ui, m, [&](gui::Ui& in) { rows_of(in, rows); });
    }

    const gui::FullOutput& frame(std::vector<gui::Event> events = {}) {
        // Cleared outside the callback, because run_frame may call that several times and the
        // counts must add up over its passes.
        bodies.clear();
        return h.run_frame(std::move(events), [&](gui::Context& c) {
            set_theme(theme, c);
            if (focus) c.request_focus(*focus);
            // Dropped after the first pass; a repeated request would override a focus change made
            // by the widgets in that pass.
            focus.reset();
            gui::Ui root(c, gui::id_of("root"), gui::LayerId::background(), {{0, 0}, {800, 600}});
            gui::menu::bar(root, [&](gui::Ui& bar) {
                menu_bar(bar, [&](gui::Ui& b) {
                    for (const MenuHeading& heading : headings) {
                        const auto r = b.add_enabled_ui(heading.enabled, [&](gui::Ui& in) {
                            return menu_bar_menu(
                                in, heading.label,
                                [&](gui::Ui& inner, const MenuIds& m, const HoverSwitch& hs, const Theme&) {
                                    body(inner, heading.label, m, hs, heading.rows);
                                });
                        });
                        seen[heading.label] = r.response;
                    }
                });
            });
            // An unset std::function throws when called, so it is tested first.
            if (after) after(c);
        });
    }

    // Frames of a key press (and its release).
    const gui::FullOutput& key(gui::Key k) { return frame({gui::testing::Harness::key(k)}); }
    const gui::FullOutput& click(const std::string& label) {
        // Copied before the frames below, which rewrite seen. Moving in a frame of its own makes
        // the widget hovered before the press arrives; the output returned is that of the press
        // frame.
        const gui::Pos2 at = seen.at(label).rect.center();
        frame({gui::testing::Harness::move(at)});
        return frame({gui::testing::Harness::press(at), gui::testing::Harness::release(at)});
    }
    std::uint64_t id(const std::string& label) const { return seen.at(label).id.value(); }
    std::uint64_t focused() {
        // Gives 0 when nothing has the focus, so tests can compare plain numbers.
        return ctx().focused().transform([](gui::Id i) { return i.value(); }).value_or(0);
    }
    bool open(const std::string& heading) {
        // The popup's id is derived from the heading's id, so the heading must have been drawn,
        // but the menu need not have been.
        return gui::popup::is_open(ctx(), gui::child_id(seen.at(heading).id, "popup"));
    }
};

}  // namespace orrin::ulvar::kit::testing
