// The bands of a dialog sheet: the titled header with its status tile, and
// the footer band; the status tile itself, shared with the information dialog.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/components/modal/widget.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {

// A caller's own drawing of a product icon.
class IconPainter {
public:
    virtual void paint(gui::Painter& painter, gui::Rect rect) const = 0;

protected:
    ~IconPainter() = default;
};

// What a status tile shows: the caller's painter, or when there is none a kit icon.
struct AboutIcon {
    const IconPainter* painter = nullptr;
    KitIcon icon = KitIcon::SlidersVertical;
};

struct SheetTitled {
    KitIcon icon = KitIcon::Info;
    std::uint8_t status = 0;  // 0 neutral, 1 accent, 2 success, 3 warning, 4 danger
    bool closable = true;
    std::string_view title{};
    std::optional<std::string_view> subtitle{};
};

// The colour of a status byte: muted, accent, success, warning, danger
// (anything past 4 as neutral).
gui::Color32 status_color(const Theme& theme, std::uint8_t status);

// A size × size tile in the colours of the status with the icon at its
// centre, and while `spinning` an open arc around it that turns with `phase`
// (one turn per unit). Returns the tile's rectangle.
gui::Rect paint_status_tile(gui::Ui& ui, const Theme& theme, AboutIcon icon, std::uint8_t status, bool spinning,
                            float size, float phase);

namespace dialog_frame {

// The titled header band and the divider below it: (band height + 1, the
// body's top margin).
std::pair<float, float> header(gui::Ui& ui, const SheetTitled& header, const Theme& theme, std::string_view close_label,
                               bool& closed, float width);

// The footer band under a divider; its height is remembered under
// `footer_id` for the next frame's body budget.
void show(gui::Context& ctx, gui::Ui& ui, gui::Id footer_id, const Theme& theme, DialogContents footer, float width,
          float body_width, gui::Vec2 item_spacing);

}  // namespace dialog_frame
}  // namespace orrin::ulvar::kit
