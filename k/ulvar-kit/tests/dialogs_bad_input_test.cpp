// Dialogs given widths, heights and texts straight from callers: nothing they
// draw may have a rectangle or point that is not finite.
#include <array>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "dialog_fixture.hpp"
#include "orrin/ulvar/kit/components/callout.hpp"
#include "orrin/ulvar/kit/components/modal/widget.hpp"
#include "orrin/ulvar/kit/dialogs/about.hpp"
#include "orrin/ulvar/kit/dialogs/surface/sheet.hpp"

namespace orrin::ulvar::kit {
namespace {

using testing::all_finite;
using testing::DialogFrames;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Stricter than the rectangle's own finite(): min must not lie beyond max, so an inverted
// rectangle fails while an empty one of zero size passes.
bool finite(gui::Rect r) { return r.finite() && r.min.x <= r.max.x && r.min.y <= r.max.y; }

// Feeds each row's width and height limit to a modal, a sheet and an about dialog that share one
// window with a callout. Rows mix NaN, infinities, negative, zero, tiny and huge numbers with
// screens down to 8 × 8, and with texts that are either empty or 3000 characters long.
TEST(DialogsBadInput, TableOfSpecsRendersOnlyFiniteShapes) {
    const std::string long_text(3000, 'w');
    const std::string long_path = "/home/ann/" + std::string(2000, 'p');
    // clang-format off
    const struct { float width; std::optional<float> max_height; gui::Vec2 screen; bool empty_texts; } cases[] = {
        {kNan, kNan, {1000, 700}, false}, {kInf, kInf, {1000, 700}, true}, {-kInf, -1.0f, {1000, 700}, false},
        {0.0f, 0.0f, {1000, 700}, true}, {1e-6f, std::nullopt, {120, 90}, false}, {-50.0f, 50.0f, {40, 30}, true},
        {1e9f, 1e9f, {1000, 700}, false}, {420.0f, kNan, {8, 8}, false},
    };
    // clang-format on
    const std::array<AboutFact, 2> facts{{{"Key", long_text, 1}, {"", "", 0}}};
    for (const auto& c : cases) {
        const std::string_view text = c.empty_texts ? std::string_view{} : std::string_view{long_text};
        DialogFrames f(c.screen);
        // The fixture starts with reduced motion. Turning it off brings the animated positions and
        // opacities into the shapes that are checked.
        f.theme.reduced_motion = false;
        // Several frames, because sizes measured in one frame feed the layout of the next: a bad
        // value that was stored would surface only later. The checks run after each frame, so the
        // unmeasured first one counts too.
        for (int i = 0; i < 4; ++i) {
            // Declared outside the frame callback so that the responses can be checked once the
            // frame is done.
            ModalResponse m;
            SheetResponse s;
            CalloutResponse co;
            const auto& out = f.frame([&](gui::Context& ctx) {
                m = modal::show(
                    ctx,
                    {.max_height = c.max_height,
                     .id = gui::id_of("m"),
                     .title = text,
                     .description = text,
                     .width = c.width},
                    [&](gui::Ui& ui) { gui::label(ui, text); }, [&](gui::Ui& ui) { gui::label(ui, text); });
                s = sheet::show(
                    {.max_height = c.max_height,
                     .header = SheetTitled{.title = text, .subtitle = text},
                     .id = gui::id_of("s"),
                     .width = c.width},
                    ctx,
                    [&](gui::Ui& ui) {
                        gui::label(ui, text);
                        return SheetFlags{};
                    },
                    [&](gui::Ui& ui) { gui::label(ui, text); });
                // Its result is not kept, so this dialog is judged by its shapes alone. Both facts
                // matter here: one has an overlong value, the other an empty key and value.
                about_dialog::show({.folder = AboutFolder{text, long_path},
                                    .edition = text,
                                    .company = text,
                                    .product_name = text,
                                    .version = text,
                                    .description = text,
                                    .facts = facts,
                                    .id = gui::id_of("a"),
                                    .width = c.width,
                                    .show_notices = true,
                                    .show_shortcuts = true},
                                   ctx);
                // The callout needs a parent to lay itself out in; this one covers the whole
                // screen, which in the last row is just 8 units wide.
                gui::Ui ui(ctx, gui::id_of("panel"), gui::LayerId::background(), {{0, 0}, c.screen});
                co = callout::show(ui, {.action_label = text,
                                        .hover_text = text,
                                        .message = text,
                                        .detail = text,
                                        .status = 4,
                                        .dismissible = true});
            });
            // The width and screen width are printed to identify the failing row. The rectangles
            // in the responses are checked separately below, since callers use them and they need
            // not match any shape.
            EXPECT_TRUE(all_finite(out)) << c.width << " " << c.screen.x;
            EXPECT_TRUE(finite(m.rect));
            EXPECT_TRUE(finite(s.rect));
            EXPECT_TRUE(finite(co.response.rect));
        }
    }
}

}  // namespace
}  // namespace orrin::ulvar::kit
