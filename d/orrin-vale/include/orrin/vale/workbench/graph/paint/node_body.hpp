// A graph node's body at the current zoom: from zoom 1 a header band with
// the icon, title and subtitle; below it the title fitted to the box, with a
// title band and a large icon when the node has room for both.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/paint.hpp"

namespace orrin::vale::workbench {

struct NodeBodyTexts {
    std::string_view title;
    std::string_view alternative;  // below zoom 1, when the title does not fit
    std::string_view subtitle;
};

struct NodeBodyColours {
    ulvar::gui::Color32 title;
    ulvar::gui::Color32 subtitle;
    ulvar::gui::Color32 icon;
    ulvar::gui::Color32 border;
};

struct NodeBodyInput {
    ulvar::gui::Rect node;
    ulvar::gui::Rect clip;
    float zoom = 1.0f;
    float header_height = 0.0f;  // graph units
    NodeBodyTexts texts;
    NodeBodyColours colours;
    std::optional<ulvar::gui::TextureId> icon;
};

// What was drawn, for the callers that place things around it.
struct NodeBodyLayout {
    std::shared_ptr<const ulvar::gui::Galley> title;  // none when no title fits
    float title_size = 0.0f;                          // from zoom 1; below it the galley's
    ulvar::gui::Rect band;                            // the header or title band (the whole node without one)
    std::optional<ulvar::gui::Rect> icon;
};

NodeBodyLayout paint_node_body(ulvar::gui::Context& ctx, ulvar::gui::Painter& painter, const NodeBodyInput& in);

}  // namespace orrin::vale::workbench
