// Headless frames of one of the plug-in's panels: the panel's drawing run
// through the GUI harness with the kit's fonts, its named elements, texts and
// enablement read back, clicks made on an element's rectangle, and the last
// frame as a drawing cell for goldens.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/testing/drawing.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::plugin::testing {

class HeadlessPanel {
public:
    using Draw = std::function<void(ulvar::gui::Context&, vale::workbench::NamedElementList&)>;

    HeadlessPanel(ulvar::gui::Vec2 screen, Draw draw) : harness(screen), draw_(std::move(draw)) {
        ulvar::kit::install_fonts(harness.ctx());
    }

    void frame(std::vector<ulvar::gui::Event> events = {}) {
        elements.clear();
        out = &harness.run_frame(std::move(events), [&](ulvar::gui::Context& ctx) { draw_(ctx, elements); });
        for (const auto& set : out->textures_delta.set) textures_.set.push_back(set);
    }
    void settle(int frames = 5) {
        for (int i = 0; i < frames; ++i) frame();
    }
    void dark() {
        harness.ctx().set_style(true, std::make_shared<const ulvar::gui::Style>(ulvar::gui::Style::dark()));
        harness.ctx().set_theme_preference(ulvar::gui::ThemePreference::Dark);
    }
    ulvar::gui::testing::DrawingCell cell(ulvar::gui::Vec2 screen) const {
        return ulvar::gui::testing::frame_cell(screen, 1.0f, out->shapes, textures_);
    }

    const vale::workbench::ElementRecord* element(std::string_view name) const { return elements.find(name); }
    bool enabled(std::string_view name) const {
        const vale::workbench::ElementRecord* e = element(name);
        EXPECT_NE(e, nullptr) << name;
        if (e == nullptr) return false;
        const ulvar::gui::AccessNode* node = ulvar::gui::testing::access_node(*out, e->id);
        EXPECT_NE(node, nullptr) << name;
        return node != nullptr && node->enabled;
    }
    // Press, release, then one more frame to show what the click did.
    void click(std::string_view name) {
        const vale::workbench::ElementRecord* e = element(name);
        ASSERT_NE(e, nullptr) << name;
        const ulvar::gui::Pos2 at = e->interact_rect.center();
        using H = ulvar::gui::testing::Harness;
        frame({H::move(at), H::press(at)});
        frame({H::release(at)});
        frame();
    }
    bool shows(std::string_view text) const {
        return std::any_of(out->shapes.begin(), out->shapes.end(), [&](const ulvar::gui::ClippedShape& clipped) {
            const auto* t = std::get_if<ulvar::gui::TextShape>(&clipped.shape.kind);
            return t != nullptr && t->galley->text == text;
        });
    }
    std::vector<std::string> named(std::string_view prefix) const {
        std::vector<std::string> names;
        for (const vale::workbench::ElementRecord& e : elements.entries()) {
            if (e.name.starts_with(prefix)) names.push_back(e.name);
        }
        return names;
    }

    ulvar::gui::testing::Harness harness;
    vale::workbench::NamedElementList elements;
    const ulvar::gui::FullOutput* out = nullptr;

private:
    Draw draw_;
    ulvar::gui::TexturesDelta textures_;  // every frame's, for a drawing of the last
};

}  // namespace orrin::plugin::testing
