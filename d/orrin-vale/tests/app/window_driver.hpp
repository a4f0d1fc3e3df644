// A tool window or panel drawn frame by frame into a tall harness, with
// finders that click and type by element id and read the access tree.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/views/workbench/panel_actions.hpp"

namespace orrin::vale::app::testing {

struct WindowDriver {
    using Harness = ulvar::gui::testing::Harness;

    Harness h{{1280.0f, 1400.0f}};
    std::vector<AppAction> actions;
    workbench::NamedElementList elements;
    const ulvar::gui::FullOutput* out = nullptr;
    std::function<void(ulvar::gui::Context&, PanelFrameLists)> draw;

    WindowDriver() { ui::setup_gui(h.ctx()); }

    void frame(std::vector<ulvar::gui::Event> events = {}) {
        out = &h.run_frame(std::move(events), [&](ulvar::gui::Context& ctx) {
            elements.clear();
            draw(ctx, {actions, elements});
        });
    }
    void frames() {
        frame();
        frame();
    }
    const workbench::ElementRecord* element(std::string_view name) const {
        const auto* e = elements.find(name);
        if (e == nullptr) ADD_FAILURE() << "no element " << name;
        return e;
    }
    bool has(std::string_view name) const { return elements.find(name) != nullptr; }
    const ulvar::gui::AccessNode* node(std::string_view name) const {
        const auto* e = element(name);
        return e ? ulvar::gui::testing::access_node(*out, e->id) : nullptr;
    }
    bool enabled(std::string_view name) const {
        const ulvar::gui::AccessNode* n = node(name);
        return n != nullptr && n->enabled;
    }
    bool shows(std::string_view text) const {
        for (const ulvar::gui::AccessNode& n : out->platform.accessibility) {
            if (n.name == text || n.value == text) return true;
        }
        return false;
    }
    // A press and a release on the element, then a frame; false without it.
    bool click(std::string_view name) {
        const auto* e = element(name);
        if (e == nullptr) return false;
        const ulvar::gui::Pos2 at = e->interact_rect.center();
        frame({Harness::move(at), Harness::press(at)});
        frame({Harness::release(at)});
        frame();
        return true;
    }
    // Focuses the field, replaces its text and ends the entry with the key
    // (pressed, then released).
    void type(std::string_view name, const std::string& text, ulvar::gui::Key end = ulvar::gui::Key::Enter) {
        if (!click(name)) return;
        std::vector<ulvar::gui::Event> erase{Harness::key(ulvar::gui::Key::End)};
        for (int i = 0; i < 24; ++i) erase.push_back(Harness::key(ulvar::gui::Key::Backspace));
        frame(std::move(erase));
        frame({Harness::text(text)});
        frame({Harness::key(end)});
        frame({Harness::key(end, {}, false)});
        frame();
    }
    std::vector<AppAction> take() { return std::exchange(actions, {}); }
};

}  // namespace orrin::vale::app::testing
