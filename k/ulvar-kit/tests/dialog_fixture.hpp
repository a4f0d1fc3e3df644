// Frames of a whole window holding one dialog, with a chosen theme, and the
// frame's input time stepped by the harness.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "kit_widget_fixture.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit::testing {

struct DialogFrames {
    explicit DialogFrames(gui::Vec2 screen = {1000, 700}, double step = 0.1) : h(screen, step) {}

    gui::testing::Harness h;
    Theme theme = compact(Theme::dark_palette(), true);

    template <class F>
    const gui::FullOutput& frame(std::vector<gui::Event> events, F&& build) {
        return h.run_frame(std::move(events), [&](gui::Context& ctx) {
            set_theme(theme, ctx);
            build(ctx);
        });
    }
    template <class F>
    const gui::FullOutput& frame(F&& build) {
        return frame({}, std::forward<F>(build));
    }
};

// A press and a release at one point, in one frame.
inline std::vector<gui::Event> click_at(gui::Pos2 p) {
    return {gui::testing::Harness::move(p), gui::testing::Harness::press(p), gui::testing::Harness::release(p)};
}

// The rectangle of the widget the frame reported under the accessible name.
inline gui::Rect node_rect(DialogFrames& f, const gui::FullOutput& out, std::string_view name) {
    std::optional<gui::Id> id;
    for (const auto& node : out.platform.accessibility) {
        if (node.name == name) id = node.id;
    }
    gui::Rect rect;
    if (!id) return rect;
    f.frame([&](gui::Context& ctx) {
        if (auto r = gui::previous_response(ctx, *id)) rect = r->rect;
    });
    return rect;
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
