/*
 * Draws one frame of the update dialog from the phase it is given and reports what the user did.
 * The phase picks the header's icon and badge, the section in the body and the main button in the
 * footer; the switch for automatic checks and the close button are there in each phase. Clicks do
 * no work here: they are appended as actions to the outcome, and the caller carries them out and
 * passes the resulting phase on a later frame. The byte helpers near the end supply the sizes and
 * the bar's fraction.
 */
#include "orrin/base/format.hpp"

#include <algorithm>
#include <array>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/components/callout.hpp"
#include "orrin/ulvar/kit/components/modal/widget.hpp"
#include "orrin/ulvar/kit/components/progress_bar.hpp"
#include "orrin/ulvar/kit/components/status_pill.hpp"
#include "orrin/ulvar/kit/components/toggle_switch.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/update/ui/dialog.hpp"

namespace orrin::update {
namespace {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

// The icon is kept as a plain number and turned into a kit icon when the dialog is drawn.
struct HeaderRow {
    std::uint8_t icon;
    kit::BadgeKind role;
};

// By phase number.
constexpr std::array<HeaderRow, std::variant_size_v<UpdatePhase>> kHeaders{{
    {209, kit::BadgeKind::Accent},
    {209, kit::BadgeKind::Accent},
    {139, kit::BadgeKind::Success},
    {61, kit::BadgeKind::Accent},
    {61, kit::BadgeKind::Accent},
    {61, kit::BadgeKind::Accent},
    {61, kit::BadgeKind::Accent},
    {139, kit::BadgeKind::Success},
    {134, kit::BadgeKind::Danger},
    {134, kit::BadgeKind::Warning},
}};

// The cast is unchecked, so the number has to be one that KitIcon defines.
kit::KitIcon icon(std::uint8_t number) { return static_cast<kit::KitIcon>(number); }

// Gives a widget the same identity on each frame. Callers pass fixed strings such as
// "uk-checking-bar" and not the translated labels, so changing the language does not change the
// identity.
std::uint64_t salt_of(std::string_view text) { return gui::id_of(text).value(); }

// Reserves a square in the layout first, then paints into the rectangle it got, so what follows is
// placed beside the icon. It senses hovering, not clicks.
void kit_icon(gui::Ui& ui, std::uint8_t number, float size, gui::Color32 color) {
    const gui::Response r = ui.allocate_exact_size({size, size}, gui::Sense::hover());
    gui::Painter painter = ui.painter();
    kit::paint_icon(icon(number), painter, r.rect, color);
}

// Without a colour the choice is left to the label widget.
void text(gui::Ui& ui, std::string_view s, float size, std::optional<gui::Color32> color = std::nullopt) {
    gui::label(ui, s, {.size = size, .color = color, .wrap = gui::LabelWrap::Extend});
}

// The gap is set on the inner Ui, so it applies to this row and leaves the surrounding spacing
// alone; the vertical spacing is carried over.
template <class F>
void row(gui::Ui& ui, float gap, F&& content) {
    ui.horizontal([&](gui::Ui& r) {
        r.set_item_spacing({gap, r.spacing().item_spacing.y});
        content(r);
    });
}

template <class F>
void card(gui::Ui& ui, const kit::Theme& theme, F&& content) {
    gui::Frame frame = gui::Frame::none();
    frame.inner_margin = {14.0f, 14.0f, 13.0f, 13.0f};
    frame.corner_radius = gui::CornerRadius::same(10);
    frame.stroke = {1.0f, theme.border};
    // Dark themes fill the card with the surface colour, light ones with the background colour,
    // where the border alone sets it apart.
    frame.fill = theme.dark ? theme.surface : theme.background;
    frame.show(ui, [&](gui::Ui& inner) {
        // Stretches the card to the full width; otherwise it would shrink to a short row's
        // content.
        inner.set_min_width(inner.available_width());
        content(inner);
    });
}

// Cannot be dismissed by the user: the phase decides whether it shows, and it goes when the caller
// passes another one. The callers here use status 2 for ready, 3 for incomplete and 4 for errors.
void callout(gui::Ui& ui, std::string_view id, std::uint8_t status, std::string_view message, std::string_view detail) {
    kit::callout::show(ui, {.message = message,
                            .detail = detail,
                            .dismiss_label = "Dismiss",
                            .id_salt = salt_of(id),
                            .status = status,
                            .dismissible = false});
}

// Passes no fraction, since the phases that use it, checking and installing, supply no byte counts
// to this view.
void busy_bar(gui::Ui& ui, const kit::Theme& theme, std::string_view id, std::string_view label) {
    card(ui, theme, [&](gui::Ui& c) {
        kit::progress_bar(c, {.label = label, .salt = salt_of(id), .bar_height = 6.0f, .busy = true});
    });
}

// "1.4.0" becomes "v1.4.0". The prefix is added without looking, so versions must come in without
// one.
std::string v(std::string_view version) { return fmt::format("v{}", version); }

// The phase's section; records its actions.
void phase_section(gui::Ui& ui, const kit::Theme& theme, std::string_view version, const UpdatePhase& phase,
                   const UpdateTexts& t, std::vector<UpdateAction>& actions) {
    // The branch is chosen at compile time for each phase type. Idle matches none and draws
    // nothing; a newly added phase without a branch would compile and also stay blank.
    std::visit(
        [&]<class P>(const P& p) {
            if constexpr (std::is_same_v<P, phase::Checking>) {
                busy_bar(ui, theme, "uk-checking-bar", t.checking);
            } else if constexpr (std::is_same_v<P, phase::UpToDate>) {
                card(ui, theme, [&](gui::Ui& c) {
                    row(c, 10.0f, [&](gui::Ui& r) {
                        kit_icon(r, 139, 17.0f, theme.success);
                        text(r, t.up_to_date, 13.5f);
                        kit::status_pill(r, v(version), kit::Emphasis::Success);
                    });
                });
            } else if constexpr (std::is_same_v<P, phase::NewVersion>) {
                card(ui, theme, [&](gui::Ui& c) {
                    // The dialog body sets vertical spacing to zero, so a card with two rows has
                    // to set its own.
                    c.set_item_spacing({c.spacing().item_spacing.x, 10.0f});
                    row(c, 8.0f, [&](gui::Ui& r) {
                        text(r, t.new_version, 13.5f);
                        text(r, megabytes_text(p.release.size), 11.5f, theme.muted);
                    });
                    row(c, 8.0f, [&](gui::Ui& r) {
                        // The version passed in comes first and the release's version last, so the
                        // row reads from old to new.
                        kit::status_pill(r, v(version), kit::Emphasis::Neutral);
                        kit_icon(r, 10, 13.0f, theme.muted);
                        kit::status_pill(r, v(p.release.version), kit::Emphasis::Info);
                    });
                });
            } else if constexpr (std::is_same_v<P, phase::Downloading>) {
                // Text and bar come from the same two counts and so agree within a frame:
                // 1,500,000 of 6,000,000 bytes gives "1.5 / 6.0 MB" and a quarter-full bar.
                const std::string detail = progress_text(p.received, p.size);
                card(ui, theme, [&](gui::Ui& c) {
                    kit::progress_bar(c, {.label = t.downloading,
                                          .value_text = detail,
                                          .salt = salt_of("uk-download-bar"),
                                          .fraction = download_fraction(p.received, p.size),
                                          .bar_height = 7.0f});
                });
            } else if constexpr (std::is_same_v<P, phase::Downloaded>) {
                // A downloaded release may carry an error. It appears above the card and replaces
                // nothing: the file row and the install button remain, so the user can try again.
                if (p.error) {
                    callout(ui, "uk-ready-err", 4, t.incomplete, *p.error);
                    ui.add_space(14.0f);
                }
                card(ui, theme, [&](gui::Ui& c) {
                    c.set_item_spacing({c.spacing().item_spacing.x, 10.0f});
                    row(c, 10.0f, [&](gui::Ui& r) {
                        kit_icon(r, 139, 17.0f, theme.success);
                        text(r, t.new_version, 13.5f);
                        kit::status_pill(r, v(p.release.version), kit::Emphasis::Success);
                        text(r, megabytes_text(p.release.size), 11.5f, theme.muted);
                    });
                    // The action carries the file's path, so the caller can reveal the file
                    // without looking into the phase again.
                    if (kit::flat_button(c, {.label = t.show_installer,
                                             .leading_icon = icon(50),
                                             .variant = kit::ControlVariant::Quiet,
                                             .size = kit::ControlSize::Small})
                            .clicked()) {
                        actions.emplace_back(std::in_place_type<action::ShowInstaller>, p.path);
                    }
                });
            } else if constexpr (std::is_same_v<P, phase::Installing>) {
                busy_bar(ui, theme, "uk-installing-bar", t.preparing);
            } else if constexpr (std::is_same_v<P, phase::Ready>) {
                callout(ui, "uk-done-callout", 2, t.ready, {});
            } else if constexpr (std::is_same_v<P, phase::Failure>) {
                // A failure brings its own message as the detail; the incomplete phase below has
                // just the general text.
                callout(ui, "uk-error-callout", 4, t.incomplete, p.message);
            } else if constexpr (std::is_same_v<P, phase::Incomplete>) {
                callout(ui, "uk-incomplete-callout", 3, t.incomplete, {});
            }
        },
        phase);
}

void automatic_row(gui::Ui& ui, const kit::Theme& theme, bool automatic, const UpdateTexts& t,
                   std::vector<UpdateAction>& actions) {
    ui.scope(gui::UiBuilder{.layout = gui::Layout::left_to_right()}, [&](gui::Ui& r) {
        r.set_min_height(28.0f);
        r.set_item_spacing({10.0f, r.spacing().item_spacing.y});
        kit_icon(r, 197, 15.0f, theme.muted);
        text(r, t.automatic_label, 13.0f);
        // The switch changes this local copy. The setting itself stays as it was until the caller
        // acts on the action and passes the new value.
        bool value = automatic;
        // The label is already drawn by text() above, so the switch gets it with show_label off.
        // The second test drops a change that ends on the old value.
        if (kit::toggle_switch(r, {.label = t.automatic_label, .value = value, .show_label = false}).changed &&
            value != automatic) {
            actions.emplace_back(std::in_place_type<action::SetAutomatic>, value);
        }
    });
}

}  // namespace

// Decimal megabytes, one digit after the point: 52,428,800 bytes reads "52.4 MB", and a file of a
// few kilobytes reads "0.0 MB".
std::string megabytes_text(std::uint64_t bytes) {
    return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1'000'000.0);
}

std::string progress_text(std::uint64_t received, std::uint64_t expected) {
    return fmt::format("{:.1f} / {:.1f} MB", static_cast<double>(received) / 1'000'000.0,
                       static_cast<double>(expected) / 1'000'000.0);
}

float download_fraction(std::uint64_t received, std::uint64_t expected) noexcept {
    // Tested before the next line, so an unknown size with nothing received shows an empty bar and
    // not a full one; it also keeps zero out of the division.
    if (expected == 0) return 0.0f;
    // Holds the result at 1 when more bytes arrive than were announced.
    if (received >= expected) return 1.0f;
    // Divides in double and narrows last, as a float cannot hold large byte counts exactly.
    return static_cast<float>(static_cast<double>(received) / static_cast<double>(expected));
}

// Meant to be called on each frame while the dialog is open. One frame can bring both actions and
// a close, so the caller should look at both.
DialogOutcome show_update_dialog(gui::Context& ctx, gui::Id id, std::string_view version, bool automatic,
                                 const UpdatePhase& phase, const UpdateTexts& texts) {
    DialogOutcome out;
    // Rows are found by the alternative's position in UpdatePhase, so reordering the phases means
    // reordering kHeaders. Its length follows the variant, but a row left out would be filled with
    // zeros and not refused.
    const HeaderRow header = kHeaders[phase.index()];
    const std::string subtitle = v(version);
    // Comes from the kit's window catalog, not from UpdateTexts, and serves both the modal's own
    // close control and the footer button.
    const std::string close_label(kit::kit_catalog(ctx).lookup("window.close"));
    bool close_pressed = false;
    // This lambda and the footer capture locals by reference, so they must run before the function
    // returns.
    const auto body = [&](gui::Ui& ui) {
        const kit::Theme theme = kit::theme_for_ui(ui);
        // Gaps are added by hand below: 14, a line of 1 and another 14 put 29 units between the
        // section and the switch.
        ui.set_item_spacing({ui.spacing().item_spacing.x, 0.0f});
        // Idle has no section, so the divider is left out too and the switch stands alone.
        if (!std::holds_alternative<phase::Idle>(phase)) {
            phase_section(ui, theme, version, phase, texts, out.actions);
            ui.add_space(14.0f);
            const gui::Response line = ui.allocate_exact_size({ui.available_width(), 1.0f}, gui::Sense::hover());
            ui.painter().rect_filled(line.rect, {}, theme.border);
            ui.add_space(14.0f);
        }
        automatic_row(ui, theme, automatic, texts, out.actions);
    };
    const auto footer = [&](gui::Ui& ui) {
        ui.set_item_spacing({8.0f, ui.spacing().item_spacing.y});
        // Draws the button and returns whether it was clicked on this frame.
        const auto primary = [&](std::string_view label, std::uint8_t leading) {
            return kit::flat_button(ui, {.label = label,
                                         .leading_icon = icon(leading),
                                         .variant = kit::ControlVariant::Primary,
                                         .size = kit::ControlSize::Medium})
                .clicked();
        };
        // Checking, Downloading, Installing and Ready have no branch, so they show just the close
        // button and a second check or install cannot be started from here meanwhile.
        std::visit(
            [&]<class P>(const P& p) {
                // After a failure or an incomplete update, this same button is the way to try
                // again.
                if constexpr (std::is_same_v<P, phase::Idle> || std::is_same_v<P, phase::UpToDate> ||
                              std::is_same_v<P, phase::Failure> || std::is_same_v<P, phase::Incomplete>) {
                    if (primary(texts.check, 93)) out.actions.emplace_back(std::in_place_type<action::Check>);
                } else if constexpr (std::is_same_v<P, phase::NewVersion>) {
                    if (primary(texts.download, 61))
                        out.actions.emplace_back(std::in_place_type<action::StartDownload>, p.release);
                } else if constexpr (std::is_same_v<P, phase::Downloaded>) {
                    // Takes the release and the path from one phase value, so they belong
                    // together.
                    if (primary(texts.install, 61))
                        out.actions.emplace_back(std::in_place_type<action::StartInstall>, p.release, p.path);
                }
            },
            phase);
        // Offered in each phase, also during a download. Closing adds no action, so it cancels
        // nothing by itself.
        close_pressed =
            kit::flat_button(
                ui, {.label = close_label, .variant = kit::ControlVariant::Secondary, .size = kit::ControlSize::Medium})
                .clicked();
    };
    const kit::ModalResponse shown = kit::modal::show(ctx,
                                                      {.id = id,
                                                       .title = texts.title,
                                                       .close_label = close_label,
                                                       .description = subtitle,
                                                       .width = 420.0f,
                                                       .icon = icon(header.icon),
                                                       .badge_kind = header.role,
                                                       .dismiss_on_scrim = true,
                                                       .close_on_escape = true,
                                                       .startup = false},
                                                      body, kit::DialogContents(footer));
    // Closing through the modal, such as by Escape or a click beside it, and through the footer
    // button look the same to the caller.
    out.closed = shown.closed || close_pressed;
    return out;
}

}  // namespace orrin::update
