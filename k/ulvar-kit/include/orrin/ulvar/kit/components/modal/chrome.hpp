// The bands of a dialog card and the overlay steps the modal and the sheet
// share: the header band of the modal, dividers, the footer band that
// remembers its height, and the topmost-overlay checks around the container.
#pragma once

#include <optional>
#include <string_view>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/components/modal/widget.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {

// The header band of a modal card: badge, title, description and close
// button. A click on the close button sets `closed`. Returns the band's height.
float paint_sheet_frame(gui::Ui& ui, const Theme& theme, const ModalOptions& header, bool& closed, float width);

namespace dialog_chrome {

// A frame without stroke or shadow.
gui::Frame plain_frame(gui::Margin margin, gui::Color32 fill = {}, gui::CornerRadius radius = {});

// A strip `width` wide and 1 high with a 1-wide line through its middle.
void divider(gui::Ui& ui, float width, gui::Color32 color);

struct FooterBand {
    gui::Id height_key;  // where the band's height is remembered
    gui::Margin margin;
    gui::Color32 fill;
    gui::Color32 divider;
    float card_width = 0.0f;
    float row_width = 0.0f;
    float min_height = 0.0f;
    gui::Vec2 item_spacing;  // the caller's, for the footer row
};
// Divider, then the footer row in a band with rounded bottom corners. A
// height that changed by more than half a point is stored and a repaint asked.
void footer_band(gui::Ui& ui, const FooterBand& band, DialogContents footer);
// The remembered footer height, or `fallback`.
float remembered_footer(gui::Context& ctx, gui::Id key, float fallback);

// What the overlay knew before its container was shown.
struct OverlayStart {
    bool popup_open = false;
    std::optional<gui::Vec2> previous_size;
};
OverlayStart overlay_start(gui::Context& ctx, gui::Id layer);

// The overlay container anchored at the screen's centre, without a backdrop
// colour or frame of its own.
gui::Modal overlay(gui::Context& ctx, gui::Id layer, gui::Vec2 offset);

struct OverlayEnd {
    bool escape = false;         // Escape closed it
    bool backdrop_open = false;  // a backdrop click may close it now
};
// Escape when topmost, allowed and no popup was open; a repaint when the
// layer's size moved by more than half a point; the backdrop only after the
// first frame.
OverlayEnd overlay_end(gui::Context& ctx, const OverlayStart& start, gui::Rect shown, bool top, bool close_on_escape,
                       bool close_on_backdrop);

}  // namespace dialog_chrome
}  // namespace orrin::ulvar::kit
