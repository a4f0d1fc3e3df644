/*
 * Checks the helpers behind the metadata form, the library list, the rail and the header on plain
 * values, without a folder, a window or a background job. The tests build a preset entry, load it
 * into a SoundMetadataForm and compare what the free functions derive from the pair. A form points
 * at an entry by file name plus kind, and its dirty flag decides which buttons and controls are
 * live. The library list and the rail read a search differently, so each has its own cases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/vale/state/sound_metadata_form.hpp"
#include "orrin/vale/views/library/sound_header.hpp"
#include "orrin/vale/views/library/sound_rail.hpp"

namespace orrin::vale::app {
namespace {

// The search text is passed on its own and not derived from the title, so a test can make the two
// disagree. It has to be given in lower case already, since queries are folded before they are
// compared: "PAD" finds "warm pad soft".
infra::PresetEntry entry(std::string file, std::string title, std::string search, bool favorite = false,
                         bool trashed = false) {
    infra::PresetEntry e;
    e.identity = {std::move(file), trashed};
    e.metadata.title = std::move(title);
    e.metadata.favorite = favorite;
    e.search_text = std::move(search);
    return e;
}

std::vector<std::string> shown(const std::vector<infra::PresetEntry>& entries, std::string_view search,
                               bool favorites = false) {
    // The search is split once and the terms are reused for each entry. File names come back in
    // listing order, so the expected lists below check the order too.
    const auto terms = library_query_terms(search);
    std::vector<std::string> names;
    for (const auto& e : entries) {
        if (library_entry_matches(e, terms, favorites)) names.push_back(e.identity.file_name);
    }
    return names;
}

TEST(SoundMetadataForm, TagsAreTheNonBlankLinesAsTyped) {
    SoundMetadataForm form;
    form.title = "Warm pad";
    // Split at line feeds this gives "pad" (the CR before the line feed is dropped), an empty
    // line, a line of spaces and "warm ". The two blank ones vanish, but the trailing space of the
    // last tag is kept.
    form.tags = "pad\r\n\n   \nwarm ";
    auto metadata = form.to_metadata();
    ASSERT_TRUE(metadata) << metadata.error();
    EXPECT_EQ(metadata->tags, (std::vector<std::string>{"pad", "warm "}));
    EXPECT_EQ(metadata->title, "Warm pad");
    // A lone CR at the end is not before a line feed and stays.
    EXPECT_EQ(metadata_tag_lines("a\rb\nc\r"), (std::vector<std::string>{"a\rb", "c\r"}));
    EXPECT_TRUE(metadata_tag_lines("").empty());
}

TEST(SoundMetadataForm, TheRefusalIsThePresetErrorsText) {
    SoundMetadataForm form;
    // One byte past the limit; 512 further down is the longest title accepted. Each 'x' is one
    // UTF-8 byte, so the character count equals the byte count here.
    form.title = std::string(513, 'x');
    auto refused = form.to_metadata();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "preset: title must be nonempty and at most 512 UTF-8 bytes");
    form.title = std::string(512, 'x');
    EXPECT_TRUE(form.to_metadata());
}

TEST(SoundMetadataForm, LoadFillsAndResetClearsTheForm) {
    // The last argument puts the entry in the trash, which is why selection_kind is expected to be
    // 1 after the load.
    infra::PresetEntry e = entry("Pad.bnpreset", "Pad", "pad", true, true);
    e.metadata.description = "soft";
    e.metadata.tags = {"a", "b"};
    e.digest[0] = 7;
    SoundMetadataForm form;
    // Set beforehand so that the check after load proves the flag is cleared, not merely left at
    // its default.
    form.dirty = true;
    form.load(e);
    EXPECT_EQ(form.selection, "Pad.bnpreset");
    EXPECT_EQ(form.selection_kind, 1);
    EXPECT_TRUE(form.selection_loaded);
    EXPECT_EQ(form.selection_digest, e.digest);
    // The tags are joined with line feeds, the reverse of the split in to_metadata, so loaded tags
    // can be saved again unchanged.
    EXPECT_EQ(form.tags, "a\nb");
    EXPECT_EQ(form.notes, "soft");
    EXPECT_TRUE(form.favorite);
    EXPECT_FALSE(form.dirty);
    form.dirty = true;
    form.reset_with_name("Init");
    EXPECT_FALSE(form.selection);
    EXPECT_FALSE(form.selection_loaded);
    EXPECT_EQ(form.title, "Init");
    EXPECT_TRUE(form.notes.empty() && form.tags.empty());
    EXPECT_FALSE(form.favorite || form.dirty);
}

TEST(LibraryList, TermsMatchAnywhereInAnyOrderAndTrashIsNeverListed) {
    // Entry "c" is in the trash yet holds both "pad" and "warm", so it would turn up in several of
    // these searches if trash were not filtered out.
    const std::vector<infra::PresetEntry> entries = {
        entry("a", "Warm Pad", "warm pad soft", true),
        entry("b", "Bass", "deep bass"),
        entry("c", "Pad old", "pad warm", false, true),
        entry("d", "Ünder", "über pad"),
    };
    // A blank search yields no terms, and without terms each entry outside the trash matches.
    EXPECT_EQ(shown(entries, "   "), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(shown(entries, "soft    warm"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(shown(entries, "PAD"), (std::vector<std::string>{"a", "d"}));
    // Case folding goes beyond ASCII, and the ideographic space U+3000 separates terms as a plain
    // space does.
    EXPECT_EQ(shown(entries, "\u00dcBER\u3000pad"), (std::vector<std::string>{"d"}));
    EXPECT_EQ(shown(entries, "", true), (std::vector<std::string>{"a"}));
    // Search and favorites filter must both hold: "b" matches "bass" but is not a favorite.
    EXPECT_EQ(shown(entries, "bass", true), std::vector<std::string>{});
    EXPECT_EQ(library_query_terms(" \tA  b\u00a0"), (std::vector<std::string>{"a", "b"}));
}

TEST(LibraryList, RowsNameTheirKindAndFile) {
    infra::PresetEntry e = entry("a:b.bnpreset", "Lead", "lead", true);
    e.has_variation_recipe = true;
    // The id is the kind digit, 0 for the library and 1 for the trash, then the file name. The
    // name comes last, so a colon inside it, as in "a:b.bnpreset", does no harm.
    EXPECT_EQ(library_entry_element_id(e), "library-entry:0:a:b.bnpreset");
    EXPECT_EQ(library_entry_label(e), "\u2605 Lead \u00b7 recipe");
    e.identity.in_trash = true;
    e.metadata.favorite = false;
    e.has_variation_recipe = false;
    EXPECT_EQ(library_entry_element_id(e), "library-entry:1:a:b.bnpreset");
    EXPECT_EQ(library_entry_label(e), "Lead");

    infra::PresetLibrary library;
    library.entries = {entry("x", "X", "x"), entry("y", "Y", "y", false, true)};
    SoundMetadataForm form;
    EXPECT_EQ(library_selected_entry(form, library), nullptr);
    form.selection = "y";
    form.selection_kind = 0;
    EXPECT_EQ(library_selected_entry(form, library), nullptr);  // same name, other kind
    form.selection_kind = 1;
    // The result points into the library's own vector, so it is valid only until the entries are
    // replaced or moved.
    EXPECT_EQ(library_selected_entry(form, library), &library.entries[1]);
}

TEST(LibraryList, TypingIntoALoadedSoundLocksWhatWouldReplaceTheForm) {
    using R = LibrarySaveButton::Records;
    SoundMetadataForm form;
    form.load(entry("x", "X", "x"));
    const LibrarySaveSituation loaded{.folder = true, .busy = false, .entry_selected = true, .batch = false};
    auto clean = library_save_buttons(form, loaded);
    ASSERT_EQ(clean.size(), 3u);
    EXPECT_EQ(clean[0].variant, 0);
    EXPECT_TRUE(clean[0].enabled);
    EXPECT_EQ(clean[1].variant, 2);
    EXPECT_TRUE(library_controls_react(form, false));

    // The text and the dirty flag are separate members; changing the title here does not mark the
    // form, so both are set.
    form.title += "y";
    form.dirty = true;
    // Editing moves the primary variant 0 from the first button to "Save changes". "Load sound"
    // drops to variant 1 and is disabled, because loading would overwrite the typed text, and a
    // fourth button offers to discard it.
    auto edited = library_save_buttons(form, loaded);
    ASSERT_EQ(edited.size(), 4u);
    EXPECT_EQ(edited[0].label, "Load sound");
    EXPECT_EQ(edited[0].variant, 1);
    EXPECT_FALSE(edited[0].enabled);
    EXPECT_EQ(edited[1].label, "Save changes");
    EXPECT_EQ(edited[1].variant, 0);
    EXPECT_TRUE(edited[1].enabled);
    EXPECT_EQ(edited[3].element_id, "library-discard");
    EXPECT_EQ(edited[3].records, R::DiscardEdits);
    EXPECT_FALSE(library_controls_react(form, false));

    // Nothing selected, no folder, a batch: one save and the candidate, both off.
    SoundMetadataForm fresh;
    auto none = library_save_buttons(fresh, {.folder = false, .busy = false, .entry_selected = false, .batch = true});
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(none[0].label, "Save current sound");
    EXPECT_EQ(none[1].element_id, "library-save-candidate");
    EXPECT_FALSE(none[0].enabled || none[1].enabled);
    // A running operation disables every one, Discard included.
    for (const auto& b : library_save_buttons(form, {true, true, true, true})) EXPECT_FALSE(b.enabled) << b.label;
}

TEST(LibraryList, TheModalSavesOnlyANamedSoundWhileIdle) {
    EXPECT_FALSE(save_sound_modal_can_confirm("   ", false));
    EXPECT_FALSE(save_sound_modal_can_confirm("\u3000\t", false));
    EXPECT_FALSE(save_sound_modal_can_confirm("", false));
    EXPECT_FALSE(save_sound_modal_can_confirm("Pad", true));
    EXPECT_TRUE(save_sound_modal_can_confirm(" Pad ", false));
}

TEST(SoundRail, TheQueryIsOneTrimmedPhrase) {
    const infra::PresetEntry warm = entry("a", "Warm Pad", "warm pad soft");
    const infra::PresetEntry trashed = entry("b", "Warm Pad", "warm pad", false, true);
    // Unlike the list's separate terms, the rail looks for one substring. In "warm pad soft", "pad
    // soft" is found but "pad warm" is not, and the doubled space in "warm  pad" is not collapsed;
    // blanks are trimmed at the ends alone.
    const struct {
        std::string_view search;
        bool matches;
    } cases[] = {
        {"", true},          {"  warm  ", true},   {"WARM PAD", true},  {"pad soft", true},
        {"pad warm", false}, {"warm  pad", false}, {"soft pad", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(rail_user_sound_matches(warm, rail_query(c.search)), c.matches);
        EXPECT_FALSE(rail_user_sound_matches(trashed, rail_query(c.search)));
    }
    // The title counts even when the library's search text lacks it.
    EXPECT_TRUE(rail_user_sound_matches(entry("c", "Élan", ""), rail_query("\u00c9LAN")));
}

TEST(SoundRail, TheCurrentRowFollowsTheDesignNameInAnyAsciiCase) {
    const infra::PresetEntry e = entry("pad.bnpreset", "Warm Pad", "warm pad");
    SoundMetadataForm form;
    form.load(e);
    // The row is current when the form's selection names this entry, kind included, and the design
    // name equals its title. The checks below break one condition at a time.
    EXPECT_TRUE(rail_current_user_row(form, e, "Warm Pad"));
    EXPECT_FALSE(rail_current_user_row(form, e, "Warm Pad 2"));
    EXPECT_TRUE(rail_current_user_row(form, e, "wARM pAD"));
    form.selection_kind = 1;
    EXPECT_FALSE(rail_current_user_row(form, e, "Warm Pad"));
    EXPECT_FALSE(equal_ignoring_ascii_case("\u00e9", "\u00c9"));  // only ASCII folds
}

TEST(SoundHeader, RenamesShareTheCounterAndSaveOpensTheModalOnlyWithAFolder) {
    const auto first = sound_header_rename("P", 4);
    EXPECT_EQ(first.label, "Rename design");
    EXPECT_TRUE(first.merge);
    EXPECT_EQ(first.merge_key, 4u);
    ASSERT_EQ(first.edits.size(), 1u);
    EXPECT_EQ(first.edits[0], sound_design::SoundEdit(sound_design::edits::Rename{"P"}));

    SoundMetadataForm form;
    form.title = "typed";
    form.dirty = true;
    // Without a library folder the helper returns an action to record and leaves the form
    // untouched. With a folder it returns nothing, opens the modal and replaces the typed title
    // with the design name, clearing dirty.
    auto recorded = sound_header_save(form, false, "Pad");
    ASSERT_TRUE(recorded);
    EXPECT_EQ(*recorded, AppAction(actions::SaveSound{}));
    EXPECT_FALSE(form.save_modal_open);
    EXPECT_EQ(form.title, "typed");
    EXPECT_FALSE(sound_header_save(form, true, "Pad"));
    EXPECT_TRUE(form.save_modal_open);
    EXPECT_EQ(form.title, "Pad");
    EXPECT_FALSE(form.dirty);
}

}  // namespace
}  // namespace orrin::vale::app
