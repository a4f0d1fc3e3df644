// Frames of kit widgets in one root region at the top-left of a small screen,
// with a chosen theme, enabled state and keyboard focus.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit::testing {

inline Theme compact(Theme theme, bool reduced_motion = false) {
    theme.comfortable = false;
    theme.reduced_motion = reduced_motion;
    return theme;
}

struct WidgetFrames {
    explicit WidgetFrames(double step = 0.1) : h({400, 300}, step) {}

    gui::testing::Harness h;
    Theme theme = Theme::dark_palette();
    bool enabled = true;
    std::optional<gui::Id> focus;  // requested at the start of the next frame

    template <class F>
    const gui::FullOutput& frame(std::vector<gui::Event> events, F&& build) {
        return h.run_frame(std::move(events), [&](gui::Context& ctx) {
            set_theme(theme, ctx);
            if (focus) ctx.request_focus(*focus);
            focus.reset();
            gui::Ui ui(ctx, gui::id_of("widgets"), gui::LayerId::background(), {{0, 0}, {400, 300}},
                       gui::UiBuilder{.enabled = enabled});
            build(ui);
        });
    }
    template <class F>
    const gui::FullOutput& frame(F&& build) {
        return frame({}, std::forward<F>(build));
    }
};

template <class T>
std::vector<T> shapes_of(const gui::FullOutput& out) {
    std::vector<T> found;
    for (const auto& s : out.shapes) {
        if (const auto* v = std::get_if<T>(&s.shape.kind)) found.push_back(*v);
    }
    return found;
}

}  // namespace orrin::ulvar::kit::testing
