/*
 * Draws the sound header row and two sets of dialog buttons, and turns clicks and edits into
 * queued actions instead of changing the design directly. In the row, a name edit becomes a rename
 * action, while a save click either queues a save or opens the metadata form, depending on whether
 * there is a library folder. The caller keeps the form and the rename counter between frames,
 * since both carry state from one frame to the next. Controls in the header row also record their
 * responses under fixed element names.
 */
#include "orrin/vale/views/library/sound_header.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/views/toolbar/menus.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

// The counter travels with the edit as its key, so renames built with the same counter value carry
// the same key. The name is taken by value and moved into the edit.
actions::CommitDesignEdit sound_header_rename(std::string name, std::uint64_t rename_counter) {
    return {std::string(kRenameDesignLabel), {sound_design::edits::Rename{std::move(name)}}, true, rename_counter};
}

// Has two outcomes. Without a library folder the save action is returned for the caller to queue.
// With one, nothing is returned: the form is refilled with the current design name and its modal
// flag is raised, so an empty result means the form has taken over, not that the save failed.
std::optional<AppAction> sound_header_save(SoundMetadataForm& form, bool library_folder, std::string_view design_name) {
    if (!library_folder) return AppAction(actions::SaveSound{});
    form.reset_with_name(std::string(design_name));
    form.save_modal_open = true;
    return std::nullopt;
}

void sound_header(gui::Ui& ui, const SoundHeaderInput& input, SoundMetadataForm& form, std::uint64_t& rename_counter,
                  SoundHeaderOutput out) {
    gui::Context& ctx = ui.ctx();
    const kit::Theme theme = kit::theme_for_ui(ui);
    ui.horizontal([&](gui::Ui& row) {
        row.set_item_spacing({6.0f, row.spacing().item_spacing.y});
        // The field edits a kept copy of the name: a settled frame builds no text.
        thread_local std::string name;
        // The copy is overwritten from the design on each frame, so typed text lasts only if the
        // queued rename has reached the design name by then. Assigning into the kept string lets
        // it reuse its storage.
        name.assign(input.design_name);
        // The field takes 18% of the free width within fixed limits: 1000 gives 180, 500 would
        // give 90 and is raised to 132, and 2000 would give 360 and is cut to 224.
        const gui::TextEditOutput field = gui::text_edit(
            row, name,
            gui::TextEditOptions{.id = gui::id_of("patch-name"),
                                 .font_size = 12.2f,
                                 .desired_width = std::clamp(0.18f * row.available_width(), 132.0f, 224.0f)});
        out.elements.record("patch-name", field.response);
        // The rename is queued before the focus check, so an edit made in the frame that loses
        // focus still uses the old key. With the counter at 4, edits in three frames all carry 4,
        // and the next editing session carries 5.
        if (field.response.changed) out.actions.emplace_back(sound_header_rename(name, rename_counter));
        // Every keystroke until the focus goes shares one key.
        if (field.response.lost_focus) ++rename_counter;
        if (input.unsaved) {
            gui::Response dot = row.allocate_exact_size({8.0f, 14.0f}, gui::Sense::hover());
            row.painter().circle(dot.rect.center(), 2.8f, theme.warning, {});
            gui::on_hover_text(row, dot, ui::app_key_text(ctx, "sound.unsaved"));
            out.elements.record("sound-unsaved", dot);
        }
        const gui::Response divider = row.allocate_exact_size({2.0f, 14.0f}, gui::Sense::hover());
        const float x = divider.rect.center().x;
        row.painter().line_segment({x, divider.rect.min.y}, {x, divider.rect.max.y},
                                   gui::Stroke{1.0f, gui::linear_multiply(theme.border, 0.8f)});
        gui::Response save =
            kit::flat_button(row, kit::FlatButtonOptions{.label = ui::app_key_text(ctx, "sound.save_compact"),
                                                         .leading_icon = static_cast<kit::KitIcon>(65),
                                                         .size = kit::ControlSize::Small});
        gui::on_hover_text(row, save, ui::app_key_text(ctx, "sound.save"));
        out.elements.record("sound-save", save);
        if (save.clicked()) {
            // An empty result needs no handling here, because the form was already opened inside
            // the call.
            if (auto action = sound_header_save(form, input.library_folder, input.design_name)) {
                out.actions.push_back(std::move(*action));
            }
        }
    });
}

void unsaved_sound_buttons(gui::Ui& ui, SoundHeaderOutput out) {
    gui::Context& ctx = ui.ctx();
    constexpr auto none = static_cast<std::uint8_t>(kit::kKitIconCount);
    ui.horizontal([&](gui::Ui& row) {
        dialog_action_button(row, out.actions, out.elements, ui::app_key_text(ctx, "file.save"), "document-save", none,
                             0, true, actions::OpenPendingAfterSave{});
        dialog_action_button(row, out.actions, out.elements, ui::app_key_text(ctx, "sound.discard"), "document-discard",
                             none, 3, true, actions::OpenPendingDiscarding{});
        dialog_action_button(row, out.actions, out.elements, ui::app_key_text(ctx, "sound.keep_editing"),
                             "document-cancel", none, 2, true, actions::CancelPendingOpen{});
    });
}

void close_guard_buttons(gui::Ui& ui, std::vector<AppAction>& actions) {
    gui::Context& ctx = ui.ctx();
    // The table order is the order of the buttons on screen. Each row ties a label key to its look
    // and action, so a new choice needs only a new row.
    const struct {
        std::string_view key;
        kit::ControlVariant variant;
        AppAction action;
    } rows[] = {
        {"file.save", kit::ControlVariant::Primary, actions::SaveSound{}},
        {"dialog.discard_close", kit::ControlVariant::DangerSoft, actions::CloseWindow{}},
        {"sound.keep_editing", kit::ControlVariant::Quiet, actions::CancelClose{}},
    };
    ui.horizontal([&](gui::Ui& row) {
        for (const auto& r : rows) {
            const gui::Response b = kit::flat_button(
                row, kit::FlatButtonOptions{.label = ui::app_key_text(ctx, r.key), .variant = r.variant});
            // The rows are const, so the action is copied into the queue, not moved out.
            if (b.clicked()) actions.push_back(r.action);
        }
    });
}

}  // namespace orrin::vale::app
