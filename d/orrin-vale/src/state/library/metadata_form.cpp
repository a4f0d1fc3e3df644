/*
 * Carries a library entry's metadata between the stored entry and an editable form, and derives
 * from both what the library panel shows. Loading an entry flattens its tags into
 * newline-separated text, and turning the form back into metadata splits that text again and
 * validates the result. The search box is cut into lower-case terms that are matched against each
 * entry's search text. An entry is identified by file name together with its trash state, so
 * selection and element ids both use the pair. The save buttons follow from the form's dirty flag
 * and the situation passed in.
 */
#include <algorithm>
#include <string>
#include <utility>

#include "orrin/base/unicode/case.hpp"
#include "orrin/base/white_space.hpp"
#include "orrin/vale/state/sound_metadata_form.hpp"

namespace orrin::vale::app {

namespace {

// Advances by the byte length white_space_at reports, so white space of several bytes is skipped
// whole. Empty text counts as only white space.
bool only_white_space(std::string_view text) {
    while (!text.empty()) {
        const std::size_t n = white_space_at(text);
        if (n == 0) return false;
        text.remove_prefix(n);
    }
    return true;
}

}  // namespace

void SoundMetadataForm::load(const infra::PresetEntry& entry) {
    selection = entry.identity.file_name;
    selection_loaded = true;
    selection_digest = entry.digest;
    selection_kind = library_entry_kind(entry);
    title = entry.metadata.title;
    notes = entry.metadata.description;
    tags.clear();
    // Newlines go between tags only, so metadata_tag_lines gets the same tags back as long as none
    // is blank or contains a line break.
    for (std::size_t i = 0; i < entry.metadata.tags.size(); ++i) {
        if (i != 0) tags += '\n';
        tags += entry.metadata.tags[i];
    }
    favorite = entry.metadata.favorite;
    dirty = false;
}

Result<sound_design::Metadata, std::string> SoundMetadataForm::to_metadata() const {
    sound_design::Metadata metadata{title, notes, metadata_tag_lines(tags), favorite};
    // The form may hold invalid text while it is being edited; this is where it is checked, and
    // the caller gets the validator's message.
    if (auto valid = sound_design::validate_metadata(metadata); !valid) return fail(valid.error().message());
    return metadata;
}

// The digest and kind of the former selection stay behind; library_selected_entry returns on the
// empty selection before it reads the kind.
void SoundMetadataForm::reset_with_name(std::string name) {
    selection.reset();
    selection_loaded = false;
    title = std::move(name);
    notes.clear();
    tags.clear();
    favorite = false;
    dirty = false;
}

// Blank lines are dropped, but white space around a tag is kept: "warm\r\n\n pad" gives "warm" and
// " pad".
std::vector<std::string> metadata_tag_lines(std::string_view tags) {
    std::vector<std::string> lines;
    while (true) {
        const std::size_t end = tags.find('\n');
        std::string_view line = tags.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (!only_white_space(line)) lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        tags.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::string> library_query_terms(std::string_view search) {
    std::vector<std::string> terms;
    std::size_t start = 0;
    std::size_t at = 0;
    while (at <= search.size()) {
        // The end of the text counts as one white space character, which flushes the last term and
        // then ends the loop. For "Warm  Pad", position 4 yields "warm", position 5 yields nothing
        // because start is also 5, and position 9 yields "pad".
        const std::size_t space = at < search.size() ? white_space_at(search.substr(at)) : 1;
        if (space == 0) {
            ++at;
            continue;
        }
        if (at > start) terms.push_back(unicode::lower_case(search.substr(start, at - start)));
        at += space;
        start = at;
    }
    return terms;
}

std::uint8_t library_entry_kind(const infra::PresetEntry& entry) { return entry.identity.in_trash ? 1 : 0; }

// Expects terms already lowered by library_query_terms, since find compares exact bytes. Every
// term must occur somewhere in the search text, in any order; with no terms, each entry outside
// the trash passes, subject to the favorites filter.
bool library_entry_matches(const infra::PresetEntry& entry, const std::vector<std::string>& terms,
                           bool favorites_only) {
    if (entry.identity.in_trash) return false;
    if (favorites_only && !entry.metadata.favorite) return false;
    return std::ranges::all_of(
        terms, [&](const std::string& term) { return entry.search_text.find(term) != std::string::npos; });
}

// The kind keeps ids distinct when a trashed and a live entry share a file name.
std::string library_entry_element_id(const infra::PresetEntry& entry) {
    return "library-entry:" + std::to_string(library_entry_kind(entry)) + ":" + entry.identity.file_name;
}

std::string library_entry_label(const infra::PresetEntry& entry) {
    std::string label = entry.metadata.favorite ? "\u2605 " : "";
    label += entry.metadata.title;
    if (entry.has_variation_recipe) label += " \u00b7 recipe";
    return label;
}

// The result points into library.entries, so it must not be kept across a change to that vector.
const infra::PresetEntry* library_selected_entry(const SoundMetadataForm& form, const infra::PresetLibrary& library) {
    if (!form.selection) return nullptr;
    for (const infra::PresetEntry& entry : library.entries) {
        if (entry.identity.file_name == *form.selection && library_entry_kind(entry) == form.selection_kind) {
            return &entry;
        }
    }
    return nullptr;
}

std::vector<LibrarySaveButton> library_save_buttons(const SoundMetadataForm& form, LibrarySaveSituation s) {
    using R = LibrarySaveButton::Records;
    const bool can_save = s.folder && !s.busy;
    // Loading needs no folder, but it waits until the form's edits are saved or discarded.
    const bool can_load = s.entry_selected && !form.dirty && !s.busy;
    std::vector<LibrarySaveButton> buttons;
    if (s.entry_selected) {
        buttons.push_back(
            {"Load sound", "library-apply", 104, std::uint8_t(form.dirty ? 1 : 0), can_load, R::LoadSound});
        buttons.push_back({"Save changes", "library-save-metadata", 131, std::uint8_t(form.dirty ? 0 : 2), can_save,
                           R::SaveMetadata});
        // Shares its element id with the button in the other branch; only one of the two is ever
        // in the list.
        buttons.push_back({"Save as new sound", "library-save-current", 65, 1, can_save, R::SaveCurrent});
    } else {
        buttons.push_back({"Save current sound", "library-save-current", 65, 0, can_save, R::SaveCurrent});
    }
    if (form.dirty) buttons.push_back({"Discard edits", "library-discard", 0, 2, !s.busy, R::DiscardEdits});
    if (s.batch) {
        buttons.push_back({"Save selected candidate", "library-save-candidate", 114, 1, can_save, R::SaveCandidate});
    }
    return buttons;
}

bool save_sound_modal_can_confirm(std::string_view title, bool busy) { return !busy && !only_white_space(title); }

}  // namespace orrin::vale::app
