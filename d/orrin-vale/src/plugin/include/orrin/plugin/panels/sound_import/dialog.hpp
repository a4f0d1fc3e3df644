// The sound import dialog: the plug-in-only window in which the user picks
// the source of a new sound (a factory sound, a typed path or the portal's
// file chooser), waits while it is prepared, looks at the prepared candidate
// and applies or cancels it. It records what the user asked for as
// `ImportAction`s; the view carries them out after the frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orrin/base/function_ref.hpp"
#include "orrin/plugin/panels/host_automation/panel.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::plugin::panels::sound_import {

using host_automation::ExposureRow;
using host_automation::HostTarget;
using host_automation::ImportExposureState;
using host_automation::PanelTexts;

namespace import_action {
// Each source action carries the view's request stamp back unchanged.
struct ChooseFile {
    std::uint64_t stamp = 0;
    friend bool operator==(const ChooseFile&, const ChooseFile&) = default;
};
struct OpenPath {
    std::string path;  // as typed
    std::uint64_t stamp = 0;
    friend bool operator==(const OpenPath&, const OpenPath&) = default;
};
struct ChooseFactory {
    std::uint8_t kind = 0;  // the factory sound's row
    std::uint64_t stamp = 0;
    friend bool operator==(const ChooseFactory&, const ChooseFactory&) = default;
};
struct Cancel {
    std::optional<std::uint64_t> candidate;  // none before a candidate exists
    friend bool operator==(const Cancel&, const Cancel&) = default;
};
struct Apply {
    std::vector<HostTarget> entries;  // the chosen targets, in row order
    bool expose_later = false;
    std::uint64_t candidate = 0;
    friend bool operator==(const Apply&, const Apply&) = default;
};
}  // namespace import_action

using ImportAction = std::variant<import_action::ChooseFile, import_action::OpenPath, import_action::ChooseFactory,
                                  import_action::Cancel, import_action::Apply>;

// One factory sound: its row is the `ChooseFactory` kind.
struct FactorySoundRow {
    std::uint8_t kind;
    std::string_view id;     // the factory identifier, "init" ... "musical-sequence"
    std::string_view label;  // English, also the catalog key
};
inline constexpr std::size_t kFactorySoundCount = 28;
std::array<FactorySoundRow, kFactorySoundCount> factory_sound_rows() noexcept;

// The rows a search shows, in kind order: all for an empty search, else those
// whose lower-cased English label, lower-cased translated label or id holds
// the lower-cased search text.
std::vector<std::uint8_t> matching_factory_sounds(std::string_view search, const PanelTexts& texts);

// The prepared candidate, as the view holds it.
struct ImportCandidate {
    std::uint64_t identity = 0;
    bool busy = false;  // an application is running
    // reserved_slot present: the target already has a host parameter ID.
    std::vector<ExposureRow> entries;
    std::uint64_t available = 0;  // host parameter IDs still free
};

struct ExposureCheck {
    std::uint64_t new_ids = 0;  // selected entries without an ID yet
    bool passes = false;
};
// Fails when the new IDs exceed the available ones or more than 1024
// entries are selected.
ExposureCheck check_import_exposure(const ImportCandidate& candidate, const host_automation::TargetSet& selection);

// Kept by the view across frames.
struct SoundImportDialog {
    std::string search;
    std::string file_path;
    ImportExposureState exposure;  // expose_later and the selection
    // The candidate the preview was last rebuilt for; `preview_fresh` is
    // raised for the frame in which the preview starts over.
    bool drawn = false;
    std::optional<std::uint64_t> preview_for;
    bool preview_fresh = false;
};

// The dialog's sub-panels back to their first state (preview and exposure
// list); the texts typed stay.
void reset_sound_import_panels(SoundImportDialog& dialog);

struct SoundImportFrame {
    std::uint64_t stamp = 0;
    const ImportCandidate* candidate = nullptr;
    bool preparing = false;
    std::optional<std::string_view> header;  // translated when shown
    PanelTexts texts;
    std::optional<std::uint32_t> selected_module;  // in the preview
    // Draws the candidate's preview with a workbench state of its own;
    // `fresh` asks it to start that state over. Null: no preview.
    void (*preview)(ulvar::gui::Ui& ui, bool fresh, void* context) = nullptr;
    void* preview_context = nullptr;
    // Lays out the candidate's body: `preview` draws the preview, `choices`
    // the automation choices. Null: the one after the other.
    void (*sections)(ulvar::gui::Ui& ui, FunctionRef<void(ulvar::gui::Ui&)> preview,
                     FunctionRef<void(ulvar::gui::Ui&)> choices, void* context) = nullptr;
    void* sections_context = nullptr;
};

void draw_sound_import_dialog(ulvar::gui::Context& ctx, const SoundImportFrame& frame, SoundImportDialog& dialog,
                              vale::workbench::NamedElementList* elements, std::vector<ImportAction>& actions);

}  // namespace orrin::plugin::panels::sound_import
