// The metadata form the library window, its save modal and the library
// actions share, with the list filter and the selection column's buttons.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/infra/preset_store/library.hpp"
#include "orrin/sound_design/preset/document/metadata.hpp"

namespace orrin::vale::app {

struct SoundMetadataForm {
    std::string title;
    std::string notes;
    std::string tags;  // one per line
    bool favorite = false;
    bool dirty = false;  // typed edits pending
    std::optional<std::string> selection;
    std::uint8_t selection_kind = 0;  // 0 in the folder, else in its trash
    bool selection_loaded = false;
    infra::Digest selection_digest{};
    std::string search;
    bool favorites_only = false;
    bool window_open = false;
    bool save_modal_open = false;

    void load(const infra::PresetEntry& entry);
    // The typed metadata, validated; the refusal is the preset error's text.
    Result<sound_design::Metadata, std::string> to_metadata() const;
    void reset_with_name(std::string name);
};

// The tag lines of a tags text: a CR before a LF dropped, blank lines left out,
// the others as typed.
std::vector<std::string> metadata_tag_lines(std::string_view tags);

// The search text cut at White_Space, empty pieces dropped, in full lower case.
std::vector<std::string> library_query_terms(std::string_view search);
// Untrashed, a favourite when asked, and every term within the search text.
bool library_entry_matches(const infra::PresetEntry& entry, const std::vector<std::string>& terms, bool favorites_only);
std::uint8_t library_entry_kind(const infra::PresetEntry& entry);
// "library-entry:{kind}:{file name}".
std::string library_entry_element_id(const infra::PresetEntry& entry);
// "★ " for a favourite, the title, " · recipe" with a recipe.
std::string library_entry_label(const infra::PresetEntry& entry);

// The selected entry when it is in the listing (same file name and kind).
const infra::PresetEntry* library_selected_entry(const SoundMetadataForm& form, const infra::PresetLibrary& library);

// Whether the controls that replace the form react: no operation and no edits.
inline bool library_controls_react(const SoundMetadataForm& form, bool busy) { return !busy && !form.dirty; }

// One button of the selection column's save row.
struct LibrarySaveButton {
    std::string_view label;
    std::string_view element_id;
    int icon = 0;  // 0: none
    std::uint8_t variant = 0;
    bool enabled = false;
    enum class Records : std::uint8_t {
        LoadSound,
        SaveMetadata,
        SaveCurrent,
        DiscardEdits,
        SaveCandidate,
    } records{};
    friend bool operator==(const LibrarySaveButton&, const LibrarySaveButton&) = default;
};

struct LibrarySaveSituation {
    bool folder = false;
    bool busy = false;
    bool entry_selected = false;  // an existing entry
    bool batch = false;           // a variation batch exists
};

// The save row in drawing order.
std::vector<LibrarySaveButton> library_save_buttons(const SoundMetadataForm& form, LibrarySaveSituation situation);

// The modal's Save: a name that is not only White_Space, and no operation.
bool save_sound_modal_can_confirm(std::string_view title, bool busy);

}  // namespace orrin::vale::app
