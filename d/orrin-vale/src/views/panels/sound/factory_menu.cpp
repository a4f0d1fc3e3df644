/*
 * Draws one menu row for each built-in preset. A click queues a load action that carries the
 * preset's index and closes the open popups; the loading is left to whoever handles the action
 * list.
 */
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/kit/menu/behavior_menu.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/ui/lookups.hpp"
#include "orrin/vale/views/panels/sound/sound_view.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

void factory_sound_menu(gui::Ui& ui, std::vector<AppAction>& actions, workbench::NamedElementList& elements) {
    std::string id;
    for (const ui::BuiltinPreset preset : ui::BuiltinPreset::all()) {
        // The preset's index picks the table entry, so the table must list its sounds in the same
        // order as the presets.
        const ui::FactorySound& sound = ui::FACTORY_SOUNDS[preset.index()];
        const gui::Response row = kit::menu_row(ui, static_cast<kit::KitIcon>(sound.icon), sound.colour,
                                                ui::app_text(ui.ctx(), ui::BuiltinPreset::display_name(preset)), true);
        id.assign("sound-factory:").append(ui::BuiltinPreset::id(preset));
        elements.record(id, row);
        if (!row.clicked()) continue;
        actions.emplace_back(actions::LoadFactorySound{preset.index()});
        gui::popup::close_all(ui.ctx());
    }
}

}  // namespace orrin::vale::app
