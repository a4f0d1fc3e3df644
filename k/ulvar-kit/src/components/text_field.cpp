/*
 * Lays out a single text input with optional icon, prefix, suffix, validity mark, secret toggle
 * and a message row beneath. Space for the decorations is worked out first, and the edit runs in
 * what is left between them. The frame is painted into a slot reserved before the edit, because
 * its look depends on focus as it stands once the edit has run. The focus animation and the
 * revealed flag live in the context under ids derived from the field's id, so they last between
 * passes.
 */
#include "orrin/ulvar/kit/components/text_field.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/ulvar/kit/animation/transition.hpp"
#include "orrin/ulvar/kit/components/search_field.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/ids.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {

using gui::Color32;
using gui::Rect;
using Kind = FieldState::Kind;

namespace {

Rect square_at(gui::Pos2 c, float side) {
    return {{c.x - side / 2.0f, c.y - side / 2.0f}, {c.x + side / 2.0f, c.y + side / 2.0f}};
}

// Alpha of the focus ring. The floor of 0.85 makes the ring start nearly full instead of fading in
// from nothing: t = 0 gives 0.85 * 38 = 32.3, so 32, and t = 1 gives 38.
std::uint8_t focus_halo(float t) { return static_cast<std::uint8_t>(std::lround(std::max(t, 0.85f) * 38.0f)); }

// An empty halo means no ring is drawn around the frame, which differs from a ring with low alpha.
struct Border {
    Color32 color;
    float width = 1.0f;
    std::optional<std::uint8_t> halo;
};

// Picks the outline for a validity kind and focus. Caution and Invalid keep their own colour
// whether focused or not, with focus changing just the halo. Valid and Plain share the remaining
// path and move towards the accent as t goes from 0 to 1.
Border field_border(const Theme& theme, Kind kind, Color32 fill, bool focused, float t) {
    switch (kind) {
        case Kind::Caution:
        case Kind::Invalid: {
            const Color32 c = kind == Kind::Caution ? theme.warning : theme.danger;
            return {c, 1.5f, focused ? focus_halo(t) : std::uint8_t{17}};
        }
        case Kind::Valid:
        case Kind::Plain: break;
    }
    // t is ignored here, so the outline returns to its resting look as soon as focus is lost. An
    // unfocused Valid field gets the same border as a Plain one; the check icon tells them apart.
    if (!focused) return {mix_color(fill, theme.border, theme.dark ? 0.45f : 0.55f), 1.0f, std::nullopt};
    // A Valid field starts its focus animation from a border tinted with the success colour, so
    // the state still shows while the accent comes in.
    const Color32 from = kind == Kind::Valid ? mix_color(theme.border, theme.success, 0.55f) : theme.border;
    return {mix_color(from, theme.accent, t), 1.5f, focus_halo(t)};
}

}  // namespace

gui::Response text_field(gui::Ui& ui, const TextFieldOptions& options) {
    gui::Context& ctx = ui.ctx();
    const Theme theme = theme_for_ui(ui);
    const ControlMetrics metrics = control_metrics(theme, options.size);
    const float width = fit_control_width(ui, options.width.value_or(260.0f), 64.0f);
    const float height = options.height.value_or(metrics.height);
    const float font_size = options.font_size.value_or(metrics.font_size);
    const float inset = options.inset.value_or(10.0f);
    const auto radius = static_cast<std::uint8_t>(options.size == ControlSize::Large ? 6 : 5);
    // Every stored state below hangs off this id, so two fields in the same ui need different
    // salts or they would share focus and reveal state.
    const gui::Id f = id_with(ui.id(), options.id_salt);
    const gui::Id input = part_id(f, "text");
    const gui::Id eye = part_id(f, "eye");
    const gui::Id reveal = part_id(f, "reveal-secret");
    const Kind kind = options.state.kind;
    // Valid and Plain ignore any message text, so no row is added for them.
    const bool with_message = (kind == Kind::Caution || kind == Kind::Invalid) && !options.state.message.empty();
    // A secret field has its eye button in the same corner, so it gets no check icon even when
    // valid.
    const bool check = kind == Kind::Valid && !options.secret;

    return ui.scope(gui::UiBuilder{.layout = gui::Layout::top_down()}, [&](gui::Ui& column) {
        column.set_item_spacing({column.spacing().item_spacing.x, 4.0f});
        const Rect field = column.allocate_space({width, height});
        const float cy = field.center().y;
        // Shapes paint in the order they are added. Reserving the place now lets the frame, which
        // is filled in after the edit has run, still lie beneath the text.
        const gui::ShapeIdx slot = column.painter().add_placeholder();
        bool revealed = options.secret && (ctx_temp_flag_get(ctx, reveal) & 1) != 0;

        gui::Fonts& fonts = *column.painter().fonts();
        const gui::FontId small{12.0f, gui::FontFamily::proportional()};
        std::shared_ptr<const gui::Galley> prefix, suffix;
        if (options.prefix && !options.prefix->empty()) prefix = fonts.layout_no_wrap(*options.prefix, small);
        if (options.suffix && !options.suffix->empty()) suffix = fonts.layout_no_wrap(*options.suffix, small);

        const bool leading = options.leading_icon != kNoIcon;
        // A leading icon replaces the inset instead of adding to it: the icon is centred 14 from
        // the edge and 14.5 wide, so it ends at 21.25, short of 26.
        const float li = leading ? 26.0f : inset;
        const float prefix_part = prefix ? prefix->width() + 3.0f : 0.0f;
        const float suffix_part = suffix ? suffix->width() + 8.0f : 0.0f;
        const float check_reserve = check ? 20.0f : 0.0f;
        const float eye_reserve = options.secret ? 26.0f : 0.0f;
        const float reserve = std::max(inset, suffix_part + check_reserve + eye_reserve);
        // Both limits together keep the edit at least 24 wide, whatever the decorations ask for.
        // In a field from 0 to 260 with a secret and the default inset, the left is 10, the
        // reserve is max(10, 26) = 26 and the right is 234. The eye's hit square starts at 235, so
        // it doesn't overlap the text.
        const float text_left = std::min(field.max.x - 24.0f, field.min.x + li + prefix_part);
        const float text_right = std::min(field.max.x, std::max(text_left + 24.0f, field.max.x - reserve));
        const Rect text_rect{{text_left, field.min.y}, {text_right, field.max.y}};

        const float m = theme.comfortable ? 4.0f : 2.0f;
        const gui::TextEditOptions edit{
            .id = input,
            .hint = options.placeholder,
            .hint_color = theme.muted,
            .font = options.monospace ? gui::FontId{font_size - 0.5f, gui::FontFamily::monospace()}
                                      : gui::FontId{font_size, gui::FontFamily::proportional()},
            .font_size = options.monospace ? font_size - 0.5f : font_size,
            .desired_width = text_rect.width(),
            .interactive = column.enabled(),
            .password = options.secret && !revealed,
            .frame = false,
            .margin = {0.0f, 0.0f, m, m},
            .vertical_center = true,
            .name = options.accessible_label.value_or(options.placeholder),
            .description = with_message ? options.state.message : std::string_view{},
            .invalid = kind == Kind::Invalid,
        };
        gui::Ui edit_region(column,
                            gui::UiBuilder{.max_rect = text_rect, .id_salt = hash_str(f.value(), "field").value()});
        // This has to run before the focus test and the frame below, which read the focus it may
        // have changed.
        const gui::Response response = gui::text_edit(edit_region, options.text, edit).response;

        if (options.secret) {
            const gui::Pos2 c{field.max.x - 14.0f, cy};
            const Rect hit = square_at(c, 22.0f);
            gui::Response toggle = column.interact(hit, eye, gui::Sense::click_and_focus());
            // The edit above has already run with the earlier flag, so the icon and label switch
            // in this pass and the masking follows in the next.
            if (toggle.clicked() && column.enabled()) {
                revealed = !revealed;
                ctx_temp_flag_set(ctx, reveal, revealed);
            }
            const std::string_view label = revealed ? options.conceal_label : options.reveal_label;
            gui::a11y::report(column, toggle, gui::Role::Button, label);
            if (column.is_rect_visible(hit)) {
                gui::Painter& p = column.painter();
                if (toggle.hovered || shows_focus(column, toggle)) {
                    p.rect_filled(hit, gui::CornerRadius::same(4), theme.secondary);
                }
                paint_icon(revealed ? KitIcon::EyeOff : KitIcon::Eye, p, square_at(c, 14.5f),
                           toggle.hovered ? theme.text : theme.muted);
            }
            gui::on_hover_text(column, toggle, label);
        }

        if (column.is_rect_visible(field)) {
            // Both the input's own focused flag and focus on the edit are required, so the ring
            // goes out when the input reports no focus even if the edit still holds it.
            const bool focused =
                ctx.input([](const gui::InputState& in) { return in.focused; }) && ctx.has_focus(input);
            const float t = transition(Easing::EaseOutCubic, ctx, part_id(f, "focus"), theme.reduced_motion, true,
                                       0.14f, focused ? 1.0f : 0.0f)
                                .value;
            const Color32 fill = field_fill(theme, column.enabled());
            const Border border = field_border(theme, kind, fill, focused, t);
            // A field outside the visible area leaves the reserved slot as an empty placeholder. A
            // disabled field gets no halo, whatever its validity kind.
            column.painter().set(slot, gui::Shape{field_frame_shapes(
                                           {
                                               .rect = field,
                                               .radius = radius,
                                               .fill = fill,
                                               .border = border.color,
                                               .border_width = border.width,
                                               .halo_alpha = column.enabled() ? border.halo : std::nullopt,
                                               .bottom_line = theme.dark && column.enabled(),
                                           },
                                           column.painter().spare_shape_list())});
            gui::Painter& p = column.painter();
            if (leading) paint_icon(options.leading_icon, p, square_at({field.min.x + 14.0f, cy}, 14.5f), theme.muted);
            if (prefix) p.text({field.min.x + li, cy - prefix->height() / 2.0f}, prefix, theme.muted);
            if (suffix) {
                // Normally the suffix starts where the text ends. With a large inset the second
                // term wins and moves it to the right edge; in a very narrow field text_right
                // wins, so it doesn't cover the edit.
                const float x =
                    std::max(text_right, field.max.x - eye_reserve - check_reserve - suffix->width() - 8.0f);
                p.text({x, cy - suffix->height() / 2.0f}, suffix, theme.muted);
            }
            if (check) paint_icon(KitIcon::Check, p, square_at({field.max.x - 12.0f, cy}, 13.5f), theme.success);
        }

        if (with_message) {
            const Color32 colour = kind == Kind::Caution ? theme.warning : theme.danger;
            // Limiting the row to the field's left and right edges makes a long message wrap under
            // the field instead of running past it.
            column.scope(gui::UiBuilder{.max_rect = Rect{{field.min.x, column.available_rect().min.y},
                                                         {field.max.x, column.available_rect().max.y}},
                                        .layout = gui::Layout::left_to_right(gui::Align::Min)},
                         [&](gui::Ui& row) {
                             row.set_item_spacing({5.0f, row.spacing().item_spacing.y});
                             const Rect cell = row.allocate_space({14.0f, 14.0f});
                             paint_icon(
                                 kind == Kind::Caution ? KitIcon::Warning : KitIcon::AlertCircle, row.painter(),
                                 {{cell.min.x + 0.5f, cell.min.y + 0.5f}, {cell.max.x - 0.5f, cell.max.y - 0.5f}},
                                 colour);
                             gui::label(row, options.state.message,
                                        {.size = 11.0f, .color = colour, .wrap = gui::LabelWrap::Wrap});
                         });
        }
        // The caller gets the edit's response, not that of the column or the eye button.
        return response;
    });
}

}  // namespace orrin::ulvar::kit
