// The labels of the sound editor's pane as the application's frame paints
// them at the default window size: whole inside their clip, and clear of
// the arrows painted beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app_state_fixtures.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"
#include "orrin/vale/acceptance/acceptance.hpp"
#include "orrin/vale/frame/frame_update.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;
using gui::testing::Harness;

struct PaneLabelWindow {
    explicit PaneLabelWindow(kit::Language language) : h({1440.0f, 900.0f}) {
        state.language = language;
        for (int i = 0; i < 4; ++i) out = &h.run_frame({}, [&](gui::Context& ctx) { frame_update(state, ctx); });
    }
    testing::HeadlessApp app;
    Harness h;
    AppState state = app.state();
    const gui::FullOutput* out = nullptr;

    gui::Rect element(std::string_view name) const {
        const auto* e = state.elements.find(name);
        EXPECT_NE(e, nullptr) << name;
        return e == nullptr ? gui::Rect{} : e->rect;
    }
    // The painted texts whose centre lies in the rectangle.
    std::vector<PaintedText> texts_in(gui::Rect area) const {
        std::vector<PaintedText> kept;
        for (PaintedText& t : painted_text_snapshot(out->shapes)) {
            if (!t.text.empty() && area.contains(t.rect.center())) kept.push_back(std::move(t));
        }
        return kept;
    }
    // The closed three-corner paths painted inside the rectangle.
    std::vector<std::vector<gui::Pos2>> triangles_in(gui::Rect area) const {
        std::vector<std::vector<gui::Pos2>> found;
        const auto walk = [&](const auto& self, const gui::Shape& shape) -> void {
            if (const auto* list = std::get_if<gui::ShapeList>(&shape.kind)) {
                for (const gui::Shape& member : *list) self(self, member);
            } else if (const auto* path = std::get_if<gui::PathShape>(&shape.kind)) {
                if (path->closed && path->points.size() == 3 &&
                    std::ranges::all_of(path->points, [&](gui::Pos2 p) { return area.contains(p); })) {
                    found.push_back(path->points);
                }
            }
        };
        for (const gui::ClippedShape& shape : out->shapes) walk(walk, shape.shape);
        return found;
    }
};

bool pane_rect_within(gui::Rect outer, gui::Rect inner) {
    return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.max.x <= outer.max.x &&
           inner.max.y <= outer.max.y;
}

struct PaneLanguage {
    kit::Language language;
    const char* add_effect;
};
constexpr PaneLanguage kPaneLanguages[] = {{kit::Language::English, "Add effect"},
                                           {kit::Language::ChineseSimplified, "添加效果"}};

// The macro strip's fader names and values lie whole inside the strip, off
// the pane's top edge.
TEST(PaneLabelsFrame, TheMacroStripsTextsLieWholeInsideTheirClip) {
    for (const PaneLanguage& c : kPaneLanguages) {
        SCOPED_TRACE(c.add_effect);
        const PaneLabelWindow w(c.language);
        const std::vector<PaintedText> texts = w.texts_in(w.element("sound-header"));
        ASSERT_GE(texts.size(), 4u);  // two faders, each with its name and value
        for (const PaintedText& t : texts) {
            // Inside, and off the clip's top and bottom edges.
            EXPECT_TRUE(pane_rect_within(t.clip, t.rect) && t.rect.min.y > t.clip.min.y && t.rect.max.y < t.clip.max.y)
                << t.text << " at " << t.rect.min.y << ".." << t.rect.max.y << " clipped to " << t.clip.min.y << ".."
                << t.clip.max.y;
        }
    }
}

// "Add effect" shows its whole label inside the button, its arrow after it.
TEST(PaneLabelsFrame, TheAddEffectLabelEndsBeforeItsArrow) {
    for (const PaneLanguage& c : kPaneLanguages) {
        SCOPED_TRACE(c.add_effect);
        const PaneLabelWindow w(c.language);
        const gui::Rect button = w.element("effect-add");
        const std::vector<PaintedText> texts = w.texts_in(button);
        const auto label = std::ranges::find(texts, std::string_view(c.add_effect), &PaintedText::text);
        ASSERT_NE(label, texts.end());
        EXPECT_TRUE(pane_rect_within(label->clip, label->rect));
        EXPECT_TRUE(pane_rect_within(button, label->rect));
        const auto triangles = w.triangles_in(button);
        ASSERT_EQ(triangles.size(), 1u);
        const float arrow_left = std::ranges::min(triangles[0], {}, &gui::Pos2::x).x;
        EXPECT_LE(label->rect.max.x, arrow_left) << "label ends at " << label->rect.max.x;
    }
}

}  // namespace
}  // namespace orrin::vale::app
