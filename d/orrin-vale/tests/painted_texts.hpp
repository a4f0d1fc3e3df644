// A GUI plug-in that keeps the texts of the last frame's shapes, for the
// window tests that look at what the editor painted.
#pragma once

#include <string_view>
#include <vector>

#include "orrin/ulvar/gui/plugin.hpp"
#include "orrin/vale/acceptance/acceptance.hpp"

namespace orrin::vale::testing {

class PaintedTexts final : public ulvar::gui::Plugin {
public:
    std::string_view debug_name() const override { return "Window test painted texts"; }
    void output_hook(ulvar::gui::Context& ctx, ulvar::gui::FullOutput& out) override {
        texts.clear();
        for (const ulvar::gui::ClippedShape& shape : out.shapes) {
            app::collect_painted_texts(shape.shape, shape.clip, ctx.screen_rect(), texts);
        }
    }
    std::vector<app::PaintedText> texts;
};

}  // namespace orrin::vale::testing
