/*
 * Draws the sheet in which a user picks a factory sound or a file and then chooses what the host
 * may automate before applying it. Without a candidate the body offers the sources; with one it
 * shows a preview and the exposure choices, and a notice replaces either while a sound is being
 * prepared. Nothing is loaded here: clicks append actions, tagged with the frame's stamp or the
 * candidate's identity, for the caller to carry out. A changed identity restarts the selection,
 * which has to happen before body and footer read it.
 */
#include "orrin/plugin/panels/sound_import/dialog.hpp"

#include <algorithm>
#include <string>

#include "orrin/base/unicode/case.hpp"
#include "orrin/plugin/diagnostics/presentation.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/ulvar/kit/dialogs/surface/sheet.hpp"
#include "orrin/vale/ui/lookups.hpp"

namespace orrin::plugin::panels::sound_import {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

// The row array is sized by one constant and indexed by the other's presets, so a mismatch would
// write outside it or leave rows empty.
static_assert(vale::ui::BuiltinPreset::kCount == kFactorySoundCount);

// Each row is stored at its own preset index, so rows[k].kind equals k. draw_source_selection
// relies on this when it looks rows up by kind.
std::array<FactorySoundRow, kFactorySoundCount> factory_sound_rows() noexcept {
    using vale::ui::BuiltinPreset;
    std::array<FactorySoundRow, kFactorySoundCount> rows{};
    for (const BuiltinPreset preset : BuiltinPreset::all()) {
        rows[preset.index()] = {preset.index(), BuiltinPreset::id(preset), BuiltinPreset::display_name(preset)};
    }
    return rows;
}

// Returns the kinds of the matching sounds in index order. A sound passes if its label, its
// translated label or its id contains the search text, and empty text passes all. Spaces aren't
// trimmed, so a single blank looks for names that contain one.
std::vector<std::uint8_t> matching_factory_sounds(std::string_view search, const PanelTexts& texts) {
    std::vector<std::uint8_t> shown;
    shown.reserve(kFactorySoundCount);
    const std::string query = unicode::lower_case(search);
    for (const FactorySoundRow& row : factory_sound_rows()) {
        // Both labels are lowered to meet the lowered query. The id is compared as it stands, so
        // only lower-case text in it can match.
        const bool passes = query.empty() || unicode::lower_case(row.label).find(query) != std::string::npos ||
                            unicode::lower_case(texts.text(row.label)).find(query) != std::string::npos ||
                            row.id.find(query) != std::string_view::npos;
        if (passes) shown.push_back(row.kind);
    }
    return shown;
}

// Decides whether the selection may be applied. Entries with a reserved slot cost nothing, and the
// others each need one of the available IDs.
ExposureCheck check_import_exposure(const ImportCandidate& candidate, const host_automation::TargetSet& selection) {
    ExposureCheck check;
    for (const ExposureRow& entry : candidate.entries) {
        if (!entry.reserved_slot && selection.contains(entry.target)) ++check.new_ids;
    }
    // Both limits are inclusive: with 2 IDs available, two new targets pass and three fail,
    // however small the whole selection is.
    check.passes = check.new_ids <= candidate.available && selection.size() <= host_automation::kMaxExposedTargets;
    return check;
}

// Clearing drawn makes the next frame count as the first, so the selection is started afresh even
// if the same candidate is still there. The factory search, the file path and the choice for later
// controls are kept.
void reset_sound_import_panels(SoundImportDialog& dialog) {
    dialog.exposure.selection.clear();
    dialog.exposure.search.clear();
    dialog.exposure.chip = host_automation::ControlScope::All;
    dialog.drawn = false;
    dialog.preview_for.reset();
    dialog.preview_fresh = false;
}

namespace {

// The scroll area works out which rows are visible from this height, and each row is given it as a
// minimum so that the two agree.
constexpr float kFactoryRowHeight = 22.0f;

// Empty text counts as blank, since all_of holds for an empty range. The characters are listed out
// instead of calling isspace, which depends on the locale and is undefined for negative char
// values, as UTF-8 bytes in a path can be.
bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
}

void record_dialog_element(vale::workbench::NamedElementList* elements, std::string_view name,
                           const gui::Response& response) {
    if (elements != nullptr) elements->record(name, response);
}

// A new candidate starts with the targets that already hold a host
// parameter ID chosen, so applying keeps what the host automates now.
void start_selection(SoundImportDialog& dialog, const ImportCandidate* candidate) {
    // Cleared before the null test, so that losing the candidate also drops the choices made for
    // it.
    dialog.exposure.selection.clear();
    if (candidate == nullptr) return;
    for (const ExposureRow& entry : candidate->entries) {
        if (entry.reserved_slot) dialog.exposure.selection.insert(entry.target);
    }
}

// Draws the factory list and the file path entry. Every pick becomes an action that carries the
// frame's stamp, and the sheet stays on this view until the caller supplies a candidate or reports
// that it is preparing one.
void draw_source_selection(gui::Ui& body, const SoundImportFrame& frame, SoundImportDialog& dialog, float available,
                           vale::workbench::NamedElementList* elements, std::vector<ImportAction>& actions) {
    const PanelTexts& texts = frame.texts;
    const gui::Rect area = body.vertical([&](gui::Ui& source) {
        // The height passed in is that of the whole screen, so part of it is held back for the
        // rest of the sheet: 600 gives a minimum of 460, and 200 gives the floor of 80.
        source.set_min_height(std::max(available - 140.0f, 80.0f));
        gui::label(source, texts.key("sound.factory_sounds"), {.text_style = gui::TextStyle::Heading});
        const gui::TextEditOutput search = gui::text_edit(source, dialog.search,
                                                          {.id = gui::id_of(std::string_view("host-factory-search")),
                                                           .hint = texts.text("Find a factory sound"),
                                                           .desired_width = source.available_width()});
        record_dialog_element(elements, "host-factory-search", search.response);
        // Filtered after the text field has run, so the list already reflects what was typed in
        // this frame.
        const std::vector<std::uint8_t> shown = matching_factory_sounds(dialog.search, texts);
        const std::array<FactorySoundRow, kFactorySoundCount> rows = factory_sound_rows();
        // The list follows the screen between two bounds: 450 gives 120, while 600 is capped at
        // 196 and 380 is raised to 64.
        const float height = std::clamp(available - 330.0f, 64.0f, 196.0f);
        const auto list =
            gui::ScrollArea::vertical()
                .id(gui::id_of(std::string_view("host-factory-sounds")))
                .max_height(height)
                .min_scrolled_height(height)
                .auto_shrink(false)
                .show_rows(
                    source, kFactoryRowHeight, shown.size(), [&](gui::Ui& inner, std::size_t first, std::size_t end) {
                        for (std::size_t n = first; n < end; ++n) {
                            // The filter yields kinds, which double as positions because the rows
                            // are stored in kind order.
                            const FactorySoundRow& row = rows[shown[n]];
                            inner.push_id(row.kind, [&](gui::Ui& cell) {
                                cell.set_min_height(kFactoryRowHeight);
                                // Drawn as unselected every time, because a click is a one-off
                                // request and no chosen row is remembered.
                                gui::Response pick = gui::selectable(cell, false, texts.text(row.label));
                                gui::on_hover_text(
                                    cell, pick,
                                    texts.text("Prepare this sound and preview its circuit before applying it."));
                                if (pick.clicked()) {
                                    actions.emplace_back(import_action::ChooseFactory{row.kind, frame.stamp});
                                }
                                if (elements != nullptr) {
                                    elements->record_owned("host-factory:" + std::string(row.id), pick);
                                }
                            });
                        }
                    });
        if (elements != nullptr) {
            elements->record_rect("host-factory-sounds", list.id, list.inner_rect);
        }
        if (shown.empty()) gui::label(source, texts.text("No matching sounds"));

        gui::label(source, texts.text("From file"), {.text_style = gui::TextStyle::Heading});
        const gui::TextEditOutput path = gui::text_edit(source, dialog.file_path,
                                                        {.id = gui::id_of(std::string_view("host-import-file-path")),
                                                         .hint = texts.text("Sound file path"),
                                                         .desired_width = source.available_width()});
        record_dialog_element(elements, "host-import-file-path", path.response);
        source.horizontal([&](gui::Ui& row) {
            const gui::Response browse = gui::button(row, texts.text("Choose file…"));
            if (browse.clicked()) actions.emplace_back(import_action::ChooseFile{frame.stamp});
            record_dialog_element(elements, "host-import-browse", browse);
            // A path of nothing but blanks can't be opened, so the button is greyed out for it.
            row.add_enabled_ui(!blank(dialog.file_path), [&](gui::Ui& cell) {
                const gui::Response open = gui::button(cell, texts.text("Open"));
                // Sent as typed: the blanks are the user's and the path's own.
                if (open.clicked()) actions.emplace_back(import_action::OpenPath{dialog.file_path, frame.stamp});
                record_dialog_element(elements, "host-import-load", open);
            });
        });
        return source.min_rect();
    });
    if (elements != nullptr) {
        elements->record_rect("host-sound-source-selection",
                              gui::id_of(std::string_view("host-sound-source-selection")), area);
    }
}

// Draws the preview and the exposure choices for a candidate, which the caller has already checked
// for null.
void draw_candidate(gui::Ui& body, const SoundImportFrame& frame, SoundImportDialog& dialog, float available,
                    vale::workbench::NamedElementList* elements) {
    const ImportCandidate& candidate = *frame.candidate;
    const gui::Rect area = body.vertical([&](gui::Ui& inner) {
        inner.set_min_height(std::max(available - 220.0f, 180.0f));
        // The preview hook is optional. It is told whether this is the first frame for the current
        // candidate, so it can tell a new sound from a redraw.
        const auto preview = [&](gui::Ui& ui) {
            if (frame.preview != nullptr) frame.preview(ui, dialog.preview_fresh, frame.preview_context);
        };
        const auto choices = [&](gui::Ui& ui) {
            const host_automation::ImportExposureFrame exposure{&candidate.entries, frame.texts, candidate.available,
                                                                frame.selected_module};
            host_automation::draw_import_exposure(ui, exposure, dialog.exposure, elements);
        };
        // A sections hook may arrange the two parts as it likes; without one they are stacked,
        // preview first. Both lambdas refer to locals of this call, so a hook must run them before
        // it returns.
        if (frame.sections != nullptr) {
            frame.sections(inner, preview, choices, frame.sections_context);
        } else {
            preview(inner);
            choices(inner);
        }
        return inner.min_rect();
    });
    if (elements != nullptr) {
        elements->record_rect("host-import-body", gui::id_of(std::string_view("host-import-body")), area);
    }
}

}  // namespace

// Draws one frame of the dialog and appends what the user asked for to actions. The dialog state
// must persist between calls, since a change of candidate is found by comparing with the previous
// frame.
void draw_sound_import_dialog(gui::Context& ctx, const SoundImportFrame& frame, SoundImportDialog& dialog,
                              vale::workbench::NamedElementList* elements, std::vector<ImportAction>& actions) {
    const PanelTexts& texts = frame.texts;
    const ImportCandidate* candidate = frame.candidate;
    // Having no candidate is a value of its own here, so both gaining and losing one count as a
    // change.
    const std::optional<std::uint64_t> identity =
        candidate != nullptr ? std::optional<std::uint64_t>(candidate->identity) : std::nullopt;
    // True on the first frame and whenever the identity differs from the last one drawn: going
    // from none to 7 is fresh, staying at 7 is not, and returning to none is fresh again. It must
    // be worked out before the two fields below are updated.
    dialog.preview_fresh = !dialog.drawn || dialog.preview_for != identity;
    if (dialog.preview_fresh) start_selection(dialog, candidate);
    dialog.drawn = true;
    dialog.preview_for = identity;

    const gui::Rect screen = ctx.screen_rect();
    const float available = screen.height();
    // The sheet leaves a margin around itself within fixed bounds: a screen 800 wide gives 752,
    // 1000 is capped at 900 and 300 is raised to 280. In height, 600 gives 568, with 200 as the
    // least.
    const kit::SheetOptions options{
        .max_height = std::max(available - 32.0f, 200.0f),
        .header = kit::SheetTitled{.icon = kit::KitIcon::Info, .title = texts.key("sound.choose")},
        .id = gui::id_of(std::string_view("host-sound-import")),
        .close_label = texts.text("Close"),
        .width = std::clamp(screen.width() - 48.0f, 280.0f, 900.0f),
    };
    const kit::SheetResponse response = kit::sheet::show(
        options, ctx,
        [&](gui::Ui& body) {
            if (frame.header) gui::label(body, texts.text(*frame.header));
            // The notice wins in the body even when a candidate is present.
            if (frame.preparing) {
                (void)plugin::diagnostics::preparing_notice(body, *texts.texts);
            } else if (candidate == nullptr) {
                draw_source_selection(body, frame, dialog, available, elements, actions);
            } else {
                draw_candidate(body, frame, dialog, available, elements);
            }
            return kit::SheetFlags{};
        },
        [&](gui::Ui& footer) {
            footer.horizontal([&](gui::Ui& row) {
                if (candidate != nullptr) {
                    // Worked out anew in each frame from the current selection, so no stored
                    // verdict can go stale.
                    const ExposureCheck check = check_import_exposure(*candidate, dialog.exposure.selection);
                    row.add_enabled_ui(!candidate->busy && check.passes, [&](gui::Ui& cell) {
                        gui::Response apply = gui::button(cell, texts.text("Apply"));
                        gui::on_hover_text(cell, apply, texts.text("Applying stops current notes and tails."));
                        if (apply.clicked()) {
                            import_action::Apply action{{}, dialog.exposure.expose_later, candidate->identity};
                            // Collects the targets in candidate order and takes only those that
                            // the candidate lists. The identity sent along says which candidate
                            // they were chosen for.
                            for (const ExposureRow& entry : candidate->entries) {
                                if (dialog.exposure.selection.contains(entry.target)) {
                                    action.entries.push_back(entry.target);
                                }
                            }
                            actions.emplace_back(std::move(action));
                        }
                        record_dialog_element(elements, "host-import-apply", apply);
                    });
                }
                const gui::Response cancel = gui::button(row, texts.text("Cancel"));
                if (cancel.clicked()) {
                    // Cancel discards everything queued in the vector so far, including anything
                    // the caller left in it, so that no pick made in the same frame is carried out
                    // alongside it.
                    actions.clear();
                    actions.emplace_back(import_action::Cancel{identity});
                }
                record_dialog_element(elements, "host-import-cancel", cancel);
            });
        });
    if (elements != nullptr) elements->record_rect("host-sound-import", options.id, response.rect);
    // A sheet reported as closed also counts as a cancel, but here it is appended after whatever
    // is already queued. The identity is empty if no candidate was shown.
    if (response.closed) actions.emplace_back(import_action::Cancel{identity});
}

}  // namespace orrin::plugin::panels::sound_import
