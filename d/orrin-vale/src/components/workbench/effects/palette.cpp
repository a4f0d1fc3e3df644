/*
 * Lets the user search, add, open and delete output effects, and lays out the pane that shows
 * them. effects_palette is the shared core: it filters the kinds, draws the matches and asks for
 * the append, and both the add button's popup and the submenu of a slot's context menu show it.
 * The search text lives in the palette state passed in, and the returned flag tells the
 * surrounding menu to close. output_effects_pane puts the header on top and chooses between the
 * chain strip and the routing graph for the body.
 */
#include "orrin/vale/workbench/effects/palette.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "orrin/base/unicode/case.hpp"
#include "orrin/base/white_space.hpp"
#include "orrin/sound_design/effects/chain.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/search_field.hpp"
#include "orrin/ulvar/kit/menu/behavior_menu.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/workbench/effects/edits.hpp"
#include "orrin/vale/workbench/effects/graph_view.hpp"
#include "orrin/vale/workbench/effects/overview_header.hpp"
#include "orrin/vale/workbench/effects/strip.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/workspace.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;
using fx::EffectKindCode;

namespace {

// rgb is read as 0xRRGGBB. Each cast keeps the lowest 8 bits after its shift, so 0x38bdf8 gives
// 56, 189 and 248.
constexpr EffectFamily family_of(std::uint8_t icon, std::uint32_t rgb) noexcept {
    return {static_cast<kit::KitIcon>(icon),
            gui::Color32::rgb(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                              static_cast<std::uint8_t>(rgb))};
}

// Opening and closing the popup must use the same id, so both take it from here.
gui::Id palette_popup_id() noexcept { return gui::id_of(std::string_view("add-effect-arrow"), "palette"); }

}  // namespace

// The switch has no default, which lets a compiler warn about an enumerator without a case. The
// return after it covers values outside the enumeration and gives them the same icon and color as
// the input.
EffectFamily effect_family(EffectKindCode kind) noexcept {
    switch (kind) {
        case EffectKindCode::Input:
        case EffectKindCode::Gain:
        case EffectKindCode::Mixer: return family_of(166, 0x94a3b8);
        case EffectKindCode::Equalizer:
        case EffectKindCode::DeEsser:
        case EffectKindCode::DynamicEqualizer:
        case EffectKindCode::ResonanceSuppressor:
        case EffectKindCode::EnvelopeFilter: return family_of(103, 0x38bdf8);
        case EffectKindCode::Echo:
        case EffectKindCode::StereoDelay:
        case EffectKindCode::PatternDelay: return family_of(197, 0x63b3ed);
        case EffectKindCode::Reverb:
        case EffectKindCode::RoomReverb:
        case EffectKindCode::AcousticRoom: return family_of(207, 0xa78bfa);
        case EffectKindCode::StereoWidth:
        case EffectKindCode::Chorus:
        case EffectKindCode::Phaser:
        case EffectKindCode::AutoPan:
        case EffectKindCode::Flanger:
        case EffectKindCode::StereoChorus:
        case EffectKindCode::StereoPhaser:
        case EffectKindCode::StereoDetune: return family_of(217, 0x34d399);
        case EffectKindCode::LinkedBusDynamics:
        case EffectKindCode::Compressor:
        case EffectKindCode::TransientShaper:
        case EffectKindCode::TruePeakLimiter:
        case EffectKindCode::MultibandCompressor:
        case EffectKindCode::Expander: return family_of(183, 0xf59e0b);
        case EffectKindCode::SoftClipper:
        case EffectKindCode::Saturation:
        case EffectKindCode::HarmonicDrive: return family_of(228, 0xef6c42);
        case EffectKindCode::StereoTremolo:
        case EffectKindCode::HarmonicTremolo: return family_of(177, 0xf472b6);
        case EffectKindCode::RotarySpeaker: return family_of(122, 0xfb923c);
        case EffectKindCode::OctaveSynth: return family_of(102, 0xc084fc);
    }
    return family_of(166, 0x94a3b8);
}

// Fills kept with indices into the catalogue, in catalogue order, dropping what it held before.
// The query is trimmed and lowered, then searched for anywhere in the translated label and in the
// untranslated one, so " ECHO " matches a label "Echo" even if the interface shows another word. A
// blank query keeps all entries.
void filter_effect_kinds(const kit::Catalog& catalog, std::span<const sound_design::EffectKindEntry> catalogue,
                         std::string_view query, std::vector<std::size_t>& kept) {
    kept.clear();
    const std::string_view trimmed = trim_white_space(query);
    const std::string lowered = trimmed.empty() ? std::string() : unicode::lower_case(trimmed);
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        if (lowered.empty() ||
            unicode::lower_case(catalog.lookup(catalogue[i].label)).find(lowered) != std::string::npos ||
            unicode::lower_case(catalogue[i].label).find(lowered) != std::string::npos) {
            kept.push_back(i);
        }
    }
}

// kept must hold indices into this same catalogue, as they are used without a range check. If
// several rows report a click in one frame, the first one counts.
std::optional<fx::EffectKind> effect_kind_rows(gui::Ui& ui, const kit::Catalog& catalog,
                                               std::span<const sound_design::EffectKindEntry> catalogue,
                                               std::span<const std::size_t> kept, NamedElementList& elements) {
    std::optional<fx::EffectKind> clicked;
    std::string id;
    for (const std::size_t i : kept) {
        const sound_design::EffectKindEntry& entry = catalogue[i];
        const EffectFamily family = effect_family(entry.kind.code());
        const gui::Response row = kit::menu_row(ui, family.icon, family.color, catalog.lookup(entry.label), true);
        id.assign("effect-context-add:").append(entry.id);
        elements.record(id, row);
        if (row.clicked() && !clicked) clicked = entry.kind;
    }
    return clicked;
}

// Takes 52 percent of the screen height, up to 324: a height of 500 gives 260, while 1000 would
// give 520 and is cut to 324. A negative or non-finite height gives 0.
float effects_palette_height(float screen_height) noexcept {
    const float h = std::isfinite(screen_height) ? std::max(screen_height, 0.0f) : 0.0f;
    return std::min(0.52f * h, 324.0f);
}

// Returns true in the frame a row is clicked, which the callers use to close their menus.
bool effects_palette(gui::Ui& ui, const EffectDesign& design, EffectPageState& state, EffectsPaletteState& palette,
                     PanelOutput& output) {
    const Catalog catalog = app_catalog(ui.ctx());
    const std::vector<sound_design::EffectKindEntry> catalogue = sound_design::effect_kind_catalog();
    bool appended = false;
    ui.scope({}, [&](gui::Ui& column) {
        column.set_min_width(kEffectsPaletteWidth);
        column.set_max_width(kEffectsPaletteWidth);
        const kit::SearchFieldResponse search =
            kit::search_field(column, {.width = kEffectsPaletteWidth,
                                       .id_salt = gui::salt("effect-search"),
                                       .text = palette.query,
                                       .placeholder = catalog.lookup("Search effects\u2026"),
                                       .clear_label = catalog.lookup("Clear effect search")});
        output.elements.record("effect-add-search", search.response);
        std::vector<std::size_t> kept;
        // Filtering follows the search field, so the list is built from the query as the field
        // left it in this frame.
        filter_effect_kinds(catalog, catalogue, palette.query, kept);
        gui::ScrollArea::vertical()
            .id(gui::id_of(std::string_view("effects-palette")))
            .max_height(effects_palette_height(column.ctx().screen_rect().height()))
            .show(column, [&](gui::Ui& list) {
                if (kept.empty()) {
                    gui::label(list, catalog.lookup("No matching effects"));
                    return;
                }
                if (const auto kind = effect_kind_rows(list, catalog, catalogue, kept, output.elements)) {
                    // With the query cleared, the palette starts from the full list the next time
                    // it is shown.
                    palette.query.clear();
                    append_output_effect(design.design, state, *kind, output.actions);
                    appended = true;
                }
            });
    });
    return appended;
}

// The right corner lies padding_x inside the button's right edge. With that edge at 100, the
// centre at height 12 and a padding of 6, the corners are (86, 10), (94, 10) and (90, 15).
std::array<gui::Pos2, 3> add_effect_triangle(gui::Rect button, float padding_x) noexcept {
    const float x = button.max.x - padding_x - 4.0f;
    const float y = button.center().y;
    return {gui::Pos2{x - 4.0f, y - 2.0f}, gui::Pos2{x + 4.0f, y - 2.0f}, gui::Pos2{x, y + 3.0f}};
}

gui::Response add_effect_menu_button(gui::Ui& ui, bool editable, const EffectDesign& design, EffectPageState& state,
                                     EffectsPaletteState& palette, PanelOutput& output) {
    const std::string_view text = ui::app_key_text(ui.ctx(), "effects.add");
    constexpr float padding = 6.0f;
    gui::Response button;
    ui.add_enabled_ui(editable, [&](gui::Ui& inner) {
        button = inner.scope({}, [&](gui::Ui& padded) {
            // 24 high, so it fits the heading row it shares in the sound view.
            padded.style_mut().spacing.interact_size.y = 24.0f;
            padded.style_mut().spacing.button_padding.x = padding;
            padded.style_mut().spacing.button_padding.y = 0.0f;
            // Room for the triangle after the text: the padding, 12 points and the padding
            // (a trailing text of spaces measures nothing).
            const float width =
                padded.ctx().fonts().layout_text(text, gui::font_for(padded.style(), gui::TextStyle::Button))->width();
            // A text 50 wide asks for at least 74: 50, two paddings of 6 and 12 for the triangle.
            return gui::button(padded, {.text = text, .min_size = gui::Vec2{width + 2.0f * padding + 12.0f, 0.0f}});
        });
    });
    // The color is looked up for this button's response, so the triangle is drawn in the button's
    // own foreground color.
    const gui::Color32 color = gui::widget_visuals(ui.style(), button).fg_stroke.color;
    const auto corners = add_effect_triangle(button.rect, padding);
    // The painter's spare vector is filled and moved back to it, which can save an allocation in
    // each frame.
    std::vector<gui::Pos2> points = ui.painter().spare_points();
    points.assign(corners.begin(), corners.end());
    ui.painter().path(std::move(points), true, color, {});
    output.elements.record("effect-add", button);
    gui::menu::popup_on(ui, button, palette_popup_id(), [&](gui::Ui& menu) {
        if (effects_palette(menu, design, state, palette, output)) gui::popup::close(ui.ctx(), palette_popup_id());
    });
    return button;
}

bool add_effect_context_menu(gui::Ui& ui, bool editable, const EffectDesign& design, EffectPageState& state,
                             EffectsPaletteState& palette, PanelOutput& output) {
    bool appended = false;
    ui.add_enabled_ui(editable, [&](gui::Ui& inner) {
        const std::string_view text = ui::app_key_text(inner.ctx(), "effects.add");
        auto [entry, shown] = gui::menu::submenu_button(inner, text, [&](gui::Ui& menu) {
            // The palette is drawn only when editing is allowed, so a submenu shown in the
            // disabled state cannot append anything.
            if (editable) appended = effects_palette(menu, design, state, palette, output);
        });
        (void)shown;
        output.elements.record("effect-context-add", entry);
    });
    return appended;
}

// Runs the context menu of one slot. A secondary click toggles it, and editing, deleting or adding
// an effect closes it. The menu id is derived from the node id, so the slots open separate menus.
void popup_frame(const gui::Response& slot, gui::Ui& ui, const EffectDesign& design, EffectPageState& state,
                 EffectsPaletteState& palette, const fx::EffectNodeSpec& node, PanelOutput& output, bool editable) {
    gui::Context& ctx = ui.ctx();
    const Catalog catalog = app_catalog(ctx);
    const std::uint32_t id = node.id;
    const gui::Id menu = gui::id_of("effect-slot-menu", id);
    if (slot.clicked_by(gui::PointerButton::Secondary)) gui::popup::toggle(ctx, menu);
    const bool input = node.kind.code() == EffectKindCode::Input;
    gui::popup_below(ui, menu, slot, [&](gui::Ui& inner) {
        const OutputEffectSlot label{input ? std::nullopt : std::optional<fx::EffectKind>(node.kind)};
        gui::label(inner, catalog.lookup(output_effect_slot_label(label)));
        const gui::Response edit = gui::button(inner, catalog.lookup("Edit effect"));
        output.elements.record_owned("effect-context-edit:" + std::to_string(id), edit);
        if (edit.clicked()) {
            // This changes the page state and queues no edit, so the button stays enabled even
            // when the design is locked.
            state.select(id);
            gui::popup::close(ctx, menu);
        }
        // The synth input can be opened but not deleted; delete_output_effect turns it down as
        // well.
        inner.add_enabled_ui(editable && !input, [&](gui::Ui& enabled) {
            const gui::Response remove = gui::button(enabled, catalog.lookup("Delete effect"));
            output.elements.record_owned("effect-delete:" + std::to_string(id), remove);
            if (remove.clicked()) {
                delete_output_effect(design.design, state, id, output.actions);
                gui::popup::close(ctx, menu);
            }
        });
        if (add_effect_context_menu(inner, editable, design, state, palette, output)) gui::popup::close(ctx, menu);
    });
}

void output_effects_pane(gui::Ui& ui, const EffectDesign& design, EffectPageState& state, PanelOutput& output,
                         const FunctionRef<void(gui::Ui&)>* beside) {
    ui.push_id(gui::salt("output-effects-pane"), [&](gui::Ui& pane) {
        state.sync_baseline({design.design, nullptr, design.locked}, output.actions);
        const bool pressed = pane.ctx().input([](const gui::InputState& in) {
            return std::ranges::any_of(in.pointer.pressed, [](bool b) { return b; });
        });
        // Counts frames with a press rather than buttons, so two buttons pressed in one frame add
        // 1. The context's input is read as a whole, so the press need not fall inside the pane.
        if (pressed) ++state.interaction;
        gui::Frame frame = gui::Frame::none();
        frame.inner_margin = {12.0f, 12.0f, 6.0f, 6.0f};
        frame.show(pane, [&](gui::Ui& inner) {
            const fx::EffectDocument& document = *design.design.current().effects();
            effects_overview_header(inner, document, output.elements, beside);
            inner.add_space(4.0f);
            // Measured after the header and the gap, so it is the height that remains for the
            // body.
            const float room = inner.available_rect().height();
            if (sound_design::is_effect_chain(document)) {
                // The chain strip is given at least 44, so with 30 left it still asks for 44.
                effect_chain_overview_host(inner, design.design, state, !design.locked, output, std::max(room, 44.0f));
            } else {
                // The graph is held between 0 and its default height, and a non-finite room counts
                // as 0. The clicked id it returns is not used here.
                output_effects_graph_view(
                    inner, design, state, true, output,
                    std::clamp(std::isfinite(room) ? room : 0.0f, 0.0f, kOutputEffectsGraphHeight));
            }
        });
    });
}

}  // namespace orrin::vale::workbench
