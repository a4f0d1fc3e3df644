// The dialog sheet: one card centred over the dimmed window with an optional
// header, a scrolling body that returns two flags, and an optional footer.
// It keeps no open state: the caller shows it every frame it wants it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "orrin/base/function_ref.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/components/modal/widget.hpp"
#include "orrin/ulvar/kit/dialogs/surface/frame.hpp"

namespace orrin::ulvar::kit {

// No header band; a closable one has a small close button in the corner.
struct SheetBare {
    bool closable = true;
};
using SheetHeader = std::variant<SheetTitled, SheetBare>;

struct SheetOptions {
    std::optional<float> max_height{};
    std::optional<SheetHeader> header{};
    gui::Id id = gui::Id::from_raw(1);
    std::string_view close_label{};
    std::optional<gui::Id> shake_id{};
    float width = 420.0f;  // not a number: as wide as the window allows
    bool close_on_backdrop = true;
    bool close_on_escape = true;
    bool instant = false;  // no motion; measured in a discarded pass before it shows
};

// The two flags a sheet's body returns.
struct SheetFlags {
    bool first = false;
    bool second = false;
};
using SheetBody = FunctionRef<SheetFlags(gui::Ui&)>;

struct SheetResponse {
    gui::Rect rect;
    bool first = false;
    bool second = false;
    bool closed = false;
};

// The result of a dialog built on the sheet.
enum class DialogDecision : std::uint8_t {
    None = 0,
    Closed = 1,
    FooterFirst = 2,
    FooterSecond = 3,
    BodySecond = 4,
    BodyFirst = 5,
};

namespace sheet {

inline constexpr std::string_view kInstantDiscardReason =
    "measure ulvar_kit::dialogs sheet before presenting workspace";

SheetResponse show(const SheetOptions& options, gui::Context& ctx, SheetBody body,
                   std::optional<DialogContents> footer = std::nullopt);

// The margins around the card's region, its width and its height limit.
struct Geometry {
    float margin_x = 0.0f;
    float margin_y = 0.0f;
    float width = 0.0f;
    float height_limit = 0.0f;
};
Geometry geometry(gui::Rect screen, float width, std::optional<float> max_height);
// The most the body's scroll area may take: the limit less the header, the
// body's margins, the footer and 4, at least 40.
float body_budget(float height_limit, float header_height, float top, bool footer, float footer_height);

// The close button of a bare header, 10 points inside the card's top-right
// corner, faded with the card.
void floating_close(gui::Ui& ui, gui::Rect card, std::string_view close_label, bool& closed, float fade = 1.0f);

}  // namespace sheet

// Holds a decision made in a pass the toolkit will discard and gives it back
// once in the next kept pass; a decision of a kept pass wins over a held one.
DialogDecision latch_decision(gui::Context& ctx, gui::Id id, DialogDecision decision);

}  // namespace orrin::ulvar::kit
