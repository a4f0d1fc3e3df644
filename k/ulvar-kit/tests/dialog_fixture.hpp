// Frames of a whole window holding one dialog, with a chosen theme, and the
// frame's input time stepped by the harness.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit_widget_fixture.hpp"
#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit::testing {

struct DialogFrames {
    explicit DialogFrames(gui::Vec2 screen = {1000, 700}, double step = 0.1) : h(screen, step) {}

    gui::testing::Harness h;
    Theme theme = compact(Theme::dark_palette(), true);
    // Where the widgets the frame before last reported were, by accessible name.
    std::map<std::string, gui::Rect, std::less<>> rects;

    template <class F>
    const gui::FullOutput& frame(std::vector<gui::Event> events, F&& build) {
        const gui::FullOutput& out = h.run_frame(std::move(events), [&](gui::Context& ctx) {
            rects.clear();
            for (const auto& node : nodes_) {
                if (auto r = gui::previous_response(ctx, node.id)) rects[node.name] = r->rect;
            }
            set_theme(theme, ctx);
            build(ctx);
        });
        nodes_ = out.platform.accessibility;
        return out;
    }
    gui::Rect rect_of(std::string_view name) const {
        const auto it = rects.find(name);
        return it == rects.end() ? gui::Rect{} : it->second;
    }
    template <class F>
    const gui::FullOutput& frame(F&& build) {
        return frame({}, std::forward<F>(build));
    }

private:
    std::vector<gui::AccessNode> nodes_;
};

// A press and a release at one point, in one frame.
inline std::vector<gui::Event> click_at(gui::Pos2 p) {
    return {gui::testing::Harness::move(p), gui::testing::Harness::press(p), gui::testing::Harness::release(p)};
}

// Every rectangle-like shape of the frame is finite.
inline bool all_finite(const gui::FullOutput& out) {
    for (const auto& s : out.shapes) {
        if (!s.clip.finite()) return false;
        if (const auto* r = std::get_if<gui::RectShape>(&s.shape.kind); r && !r->rect.finite()) return false;
        if (const auto* l = std::get_if<gui::LineSegmentShape>(&s.shape.kind); l && !(l->a.finite() && l->b.finite())) {
            return false;
        }
        if (const auto* p = std::get_if<gui::PathShape>(&s.shape.kind)) {
            for (const auto& q : p->points) {
                if (!q.finite()) return false;
            }
        }
        if (const auto* t = std::get_if<gui::TextShape>(&s.shape.kind); t && !t->pos.finite()) return false;
    }
    return true;
}

}  // namespace orrin::ulvar::kit::testing
