// The Design menu: the signal-path settings, the live-signal window and the
// interface language.
#include <array>

#include "orrin/plugin/panels/frame/workbench.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/menu/behavior_bar.hpp"
#include "orrin/ulvar/kit/menu/behavior_menu.hpp"
#include "orrin/ulvar/kit/menu/item.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/workbench/panels/numerics.hpp"
#include "orrin/vale/workbench/ui_context.hpp"

namespace orrin::plugin::panels::frame {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

namespace {

// native is the language's name in its own script and is shown as the label whatever language is
// active; element is the name the entry's response is recorded under. Both views point at string
// literals, so they stay valid for the whole program.
struct OfferedLanguage {
    kit::Language language;
    std::string_view native;
    std::string_view element;
};
// The two languages the application's own texts exist in.
constexpr std::array<OfferedLanguage, 2> kLanguages{{
    {kit::Language::English, "English", "workbench-language:en"},
    {kit::Language::ChineseSimplified, "简体中文", "workbench-language:zh-CN"},
}};

constexpr std::uint8_t kSignalsIcon = 177;

}  // namespace

// Draws one menu in either of two places: called inside an open menu it becomes a submenu, called
// in a plain row it gets a bar of its own. Both branches share body, and the returned response is
// that of the heading button, not of the rows.
gui::Response design_menu(gui::Ui& ui, std::string_view label, FunctionRef<void(gui::Ui&)> rows) {
    const auto body = [&](gui::Ui& inner, const kit::MenuIds& ids, const kit::HoverSwitch&, const kit::Theme&) {
        // Uses the width the kit reports for this menu id when there is one, and the kit's least
        // width otherwise.
        inner.set_min_width(kit::menu::width(inner.ctx(), ids.menu).value_or(kit::kMenuMinWidth));
        kit::menu_content(inner, ids, rows);
    };
    gui::Response response;
    if (gui::menu::inside_menu(ui)) {
        response = kit::menu_bar_menu(ui, label, body).response;
    } else {
        // At top level the menu's button is the one heading of its own bar.
        kit::menu_bar(ui, [&](gui::Ui& bar) { response = kit::menu_bar_menu(bar, label, body).response; });
    }
    return response;
}

namespace {}  // namespace

// Every stored value other than the Chinese one falls back to English, so language_menu_entries
// finds a match in kLanguages and ticks exactly one entry.
kit::Language offered_language(gui::Context& ctx) {
    return vale::ui::interface_language(ctx) == static_cast<std::uint8_t>(kit::Language::ChineseSimplified)
               ? kit::Language::ChineseSimplified
               : kit::Language::English;
}

void language_menu_entries(gui::Ui& ui, wb::NamedElementList& elements) {
    const kit::Language current = offered_language(ui.ctx());
    for (const OfferedLanguage& entry : kLanguages) {
        const gui::Response r =
            kit::menu_item(ui, kit::MenuItem{.label = std::string(entry.native), .ticked = entry.language == current});
        elements.record(entry.element, r);
        if (r.clicked()) {
            vale::ui::set_interface_language(ui.ctx(), entry.language);
            gui::popup::close_all(ui.ctx());
        }
    }
}

void design_menu_entries(gui::Ui& ui, const WorkbenchView& view, std::vector<WorkbenchRequest>& requests,
                         wb::NamedElementList& elements, [[maybe_unused]] const kit::Catalog& catalog,
                         bool& open_live_signals) {
    const synth::Patch& patch = view.patch();
    const std::optional<sound_design::SoundEdit> picked =
        wb::signal_path_menu_item(ui, patch.signal_precision, patch.parameter_precision, patch.target_precision,
                                  patch.mapping_precision, !view.edits_locked, elements);
    // The lock is checked a second time here, so a pick cannot become a request while edits are
    // locked, whatever the item returned.
    if (picked && !view.edits_locked) {
        requests.emplace_back(requests::DesignEdit{std::string(kSignalPathLabel), *picked});
        gui::popup::close_all(ui.ctx());
    }
    kit::menu_separator(ui);
    const gui::Response open =
        kit::menu_item(ui, kit::MenuItem{.label = std::string(vale::ui::app_key_text(ui.ctx(), "view.signals")) + "…",
                                         .icon = static_cast<kit::KitIcon>(kSignalsIcon)});
    elements.record("workbench-signals-open", open);
    if (open.clicked()) {
        // Only ever raised here; design_bar starts it at false and opens the window once the whole
        // row is drawn.
        open_live_signals = true;
        gui::popup::close_all(ui.ctx());
    }
    kit::menu_separator(ui);
    // This runs inside the Design menu's rows, so design_menu takes its submenu branch.
    const gui::Response language = design_menu(ui, vale::ui::app_key_text(ui.ctx(), "settings.language"),
                                               [&](gui::Ui& inner) { language_menu_entries(inner, elements); });
    elements.record("workbench-language-menu", language);
}

}  // namespace orrin::plugin::panels::frame
