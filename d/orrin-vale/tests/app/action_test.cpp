/*
 * Checks the action values that the application passes around, and the file import requests some
 * of them carry. A table pairs each tag with functions that build its action, and one loop puts
 * every row through the same tag, equality, copy and move checks. Separate tests then cover
 * assignment of an action to itself, the priority an action is given, and how an import request's
 * kind leads to a dialog filter. The transactions in the table come from two edit sessions that
 * outlive it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app_fixtures.hpp"
#include "orrin/vale/state/action.hpp"

namespace orrin::vale::app {
namespace {

namespace a = actions;
namespace sd = sound_design;
using testing::small_session;

// Holds functions instead of finished actions, so each call builds a separate object. Equality is
// then tested between independently made values and not between copies of one.
struct Row {
    int tag;
    std::function<AppAction()> make;
    // The same action with one field changed; none without payload.
    std::function<AppAction()> changed = nullptr;
};

// Returns the general edit type, so the result fits both a single edit field and a braced list of
// edits.
sd::SoundEdit rename(std::string name) { return sd::edits::Rename{std::move(name)}; }

// Kind and track are fixed, so two selections made here differ in the identity alone.
service::ObservationSelection selection(std::uint64_t identity) {
    service::ObservationSelection s;
    s.kind = 0;
    s.track = 1;
    s.identity = identity;
    return s;
}

TEST(AppAction, EveryTagBuildsItsActionAndEqualityIsFieldByField) {
    // Two sessions on equal sounds. A transaction begun twice in one session must compare equal,
    // while one from the other session must not, even with the same label. The lambdas hold
    // references, so both sessions have to live as long as the rows.
    const sd::EditSession session = small_session();
    const sd::EditSession other = small_session();
    const auto tx = [&] { return session.begin("Authoring baseline"); };
    const auto other_tx = [&] { return other.begin("Authoring baseline"); };
    const ControlValue value{ControlValue::kEffectParameter, 0.25, 7, 3};
    // Differs from the value above in the amount alone, 0.5 against 0.25.
    const ControlValue moved{ControlValue::kEffectParameter, 0.5, 7, 3};

    // Where a row has a second function, its action keeps the tag and changes the payload. Tags
    // 22, 23 and 41 have two rows each, to vary another field or another alternative of the
    // request inside. A new action needs its row here and a higher count after the loop.
    const std::vector<Row> rows = {
        {0, [] { return a::ReplaceUnreadableSettings{}; }},
        {1,
         [] {
             return a::SetMusicalTime{{1.0, 120.0, true}};
         },
         [] {
             return a::SetMusicalTime{{1.0, 121.0, true}};
         }},
        {2, [] { return a::RequestClose{}; }},
        {3, [] { return a::ChooseLibraryFolder{}; }},
        {4, [] { return a::RefreshLibrary{}; }},
        {5,
         [] {
             return a::SelectLibraryEntry{"pad.bnpreset", 0};
         },
         [] {
             return a::SelectLibraryEntry{"pad.bnpreset", 1};
         }},
        {6, [] { return a::SaveCurrentSoundToLibrary{}; }},
        {7, [] { return a::SaveCandidateToLibrary{}; }},
        {8, [] { return a::SaveLibraryMetadata{}; }},
        {9, [] { return a::ApplyLibrarySound{}; }},
        {10, [] { return a::ExportLibraryPreview{}; }},
        {11, [] { return a::RestorePresetRecipe{}; }},
        {12, [] { return a::ImportPreset{}; }},
        {13, [] { return a::ExportPreset{}; }},
        {14, [] { return a::MoveLibrarySound{}; }},
        {15, [] { return a::DiscardLibraryEdits{}; }},
        {16, [] { return a::NewLibraryEntry{}; }},
        {17, [] { return a::GenerateVariations{}; }},
        {18, [] { return a::ApplyVariationCandidate{}; }},
        {19, [] { return a::ExportCandidatePreview{}; }},
        {20, [] { return a::NewSound{}; }},
        {21,
         [] {
             return a::PrepareDesignEdit{"Rename", rename("a")};
         },
         [] {
             return a::PrepareDesignEdit{"Rename", rename("b")};
         }},
        {22,
         [&] {
             return a::PrepareDesignEditAt{3, "Rename", rename("a"), tx()};
         },
         [&] {
             // Number, label and edit are the same as above; the transaction's session is the one
             // difference.
             return a::PrepareDesignEditAt{3, "Rename", rename("a"), other_tx()};
         }},
        {22,
         [&] {
             return a::PrepareDesignEditAt{3, "Rename", rename("a"), tx()};
         },
         [&] {
             // Here the transaction is the same and the leading number changes from 3 to 4, so
             // neither field can be left out of the comparison.
             return a::PrepareDesignEditAt{4, "Rename", rename("a"), tx()};
         }},
        {23,
         [] {
             return a::ImportSourceFile{imports::Sample{1, 0, 440.0f, imports::kNewBank, 2}};
         },
         [] {
             return a::ImportSourceFile{imports::Sample{1, 0, 220.0f, imports::kNewBank, 2}};
         }},
        {23, [] { return a::ImportSourceFile{imports::ScalaScaleWithMapping{"a.kbm"}}; },
         [] { return a::ImportSourceFile{imports::ScalaScaleWithMapping{"b.kbm"}}; }},
        {24, [] { return a::ImportScalaWithMapping{}; }},
        {25,
         [] {
             return a::CommitDesignEdit{"Move", {rename("a")}, true, 9};
         },
         [] {
             return a::CommitDesignEdit{"Move", {rename("a")}, false, 9};
         }},
        {26,
         [&] {
             return a::CommitDesignEditAt{3, "Move", {rename("a")}, tx()};
         },
         [&] {
             // The first edit is equal in both lists, so the difference lies in the length: two
             // edits against one.
             return a::CommitDesignEditAt{3, "Move", {rename("a"), rename("b")}, tx()};
         }},
        {27,
         [&] {
             return a::CommitEditList{"Adjust sound control", {value}, 1, 0};
         },
         [&] {
             return a::CommitEditList{"Adjust sound control", {moved}, 1, 0};
         }},
        {28,
         [&] {
             return a::CommitEditListAt{3, "Output effect Mix", {value}, tx()};
         },
         [&] {
             // As with tag 22, equal contents under a transaction of another session make a
             // different action.
             return a::CommitEditListAt{3, "Output effect Mix", {value}, other_tx()};
         }},
        {29, [] { return a::LoadFactorySound{27}; }, [] { return a::LoadFactorySound{0}; }},
        {30, [] { return a::Undo{}; }},
        {31, [] { return a::Redo{}; }},
        {32, [] { return a::SaveSound{}; }},
        {33, [] { return a::SaveSoundAs{}; }},
        {34, [] { return a::OpenSound{}; }},
        {35, [] { return a::RefreshDocumentText{}; }},
        {36, [] { return a::ApplyDocumentText{}; }},
        {37, [] { return a::StartAudio{}; }},
        {38, [] { return a::StopAudio{}; }},
        {40,
         [] {
             return a::ApplyMidiRouting{{2, 7, 0}};
         },
         [] {
             return a::ApplyMidiRouting{{2, 7, 1}};
         }},
        {41, [] { return a::MidiPortRequest{service::midi_request::Connect{"20:0"}}; },
         [] { return a::MidiPortRequest{service::midi_request::Connect{"20:1"}}; }},
        {41, [] { return a::MidiPortRequest{service::midi_request::Refresh{}}; },
         [] { return a::MidiPortRequest{service::midi_request::Disconnect{}}; }},
        {42, [] { return a::SetObservationTarget{selection(5)}; }, [] { return a::SetObservationTarget{}; }},
        {43,
         [] {
             return a::UpdateObservedStatus{8, selection(5)};
         },
         [] {
             return a::UpdateObservedStatus{8, selection(6)};
         }},
        {44, [] { return a::Audition{true}; }, [] { return a::Audition{false}; }},
        {45,
         [] {
             return a::PianoKey{60, true};
         },
         [] {
             return a::PianoKey{61, true};
         }},
        {46, [] { return a::CloseWindow{}; }},
        {47, [] { return a::CancelClose{}; }},
        {48, [] { return a::OpenPendingDiscarding{}; }},
        {49, [] { return a::OpenPendingAfterSave{}; }},
        {50, [] { return a::CancelPendingOpen{}; }},
        {51, [] { return a::ExportPreview{}; }},
        {53, [] { return a::RecordPerformance{}; }},
        {54, [] { return a::OpenPerformance{}; }},
        {55, [] { return a::SavePerformance{}; }},
        {56, [] { return a::ReplayPerformance{}; }},
        {57, [] { return a::ExportPerformanceWav{}; }},
        {58, [] { return a::DiscardPerformanceAndContinue{}; }},
        {59, [] { return a::KeepPerformance{}; }},
        {60,
         [] {
             return a::EditPerformance{"Quantum", {sd::performance_edits::SetQuantum{4}}};
         },
         [] {
             return a::EditPerformance{"Quantum", {sd::performance_edits::SetQuantum{8}}};
         }},
        {61, [] { return a::UndoPerformanceEdit{}; }},
        {62, [] { return a::RedoPerformanceEdit{}; }},
        {63, [] { return a::ExportCompiledPerformance{}; }},
        {64, [] { return a::DiscardCurveDraft{}; }},
        {65, [] { return a::ApplyCurveDraft{}; }},
        {66, [] { return a::NewAutomationLane{}; }},
        {67, [] { return a::SelectAutomationLane{2}; }, [] { return a::SelectAutomationLane{3}; }},
    };

    // A set, so the tags with two rows count once.
    std::set<int> seen;
    for (const Row& row : rows) {
        const AppAction action = row.make();
        seen.insert(row.tag);
        EXPECT_EQ(action_tag(action), row.tag);
        // Builds the action a second time, so for payloads with strings, lists or transactions
        // equality must look at contents and not at addresses.
        EXPECT_EQ(action, row.make()) << row.tag;
        // Assignment replaces the action whatever the tags before.
        AppAction assigned = a::CommitDesignEdit{"Other", {rename("x")}, true, 3};
        // The target starts with a string and a list of edits. Except on the row for tag 25, which
        // has that same type, the assignment must drop this payload and take on another type.
        assigned = action;
        EXPECT_EQ(assigned, action) << row.tag;
        // Starts from an action without payload and takes a temporary, so this goes the other way:
        // the payload has to be built where there was none.
        AppAction moved_into = a::Undo{};
        moved_into = row.make();
        EXPECT_EQ(moved_into, action) << row.tag;
        if (row.changed) {
            const AppAction changed = row.changed();
            EXPECT_EQ(action_tag(changed), row.tag);
            EXPECT_NE(action, changed) << row.tag;
            // The target now holds the same tag with other contents, so this covers assignment
            // within one type, which the earlier assignments reach on few rows.
            assigned = changed;
            EXPECT_EQ(assigned, changed) << row.tag;
            moved_into = row.changed();
            EXPECT_EQ(moved_into, changed) << row.tag;
        }
    }
    // Tags run from 0 to 67, which is 68 numbers; 39 and 52 have no action, which leaves 66. The
    // table has 69 rows because three tags appear twice.
    EXPECT_EQ(seen.size(), 66u);
    EXPECT_FALSE(seen.contains(39));
    EXPECT_FALSE(seen.contains(52));
    // Two actions of different tags never compare equal.
    EXPECT_NE(AppAction(a::Undo{}), AppAction(a::Redo{}));
}

TEST(AppAction, SelfAssignmentKeepsTheAction) {
    // The label lives on the heap, so an assignment that freed the old payload before copying the
    // new one would lose or corrupt it here.
    const AppAction expected = a::CommitDesignEdit{"A label longer than the short-string buffer", {rename("x")}};
    AppAction action = expected;
    // A second name for the same object, so source and target of both assignments below share one
    // address.
    AppAction& self = action;
    action = self;
    EXPECT_EQ(action, expected);
    // The action must keep its value when moved onto itself. Standard library types in general
    // promise no more than a valid but unspecified state in that case, so the members' own move
    // assignment can't be relied on for this.
    action = std::move(self);
    EXPECT_EQ(action, expected);
}

TEST(AppAction, TheCloseRequestComesLastAndOpeningASoundAfterOrdinaryActions) {
    // A larger number means later. Asking to close ranks behind the two actions that replace the
    // open sound.
    EXPECT_EQ(action_priority(a::RequestClose{}), 2);
    EXPECT_EQ(action_priority(a::NewSound{}), 1);
    EXPECT_EQ(action_priority(a::OpenSound{}), 1);
    // Closing the window ranks with the ordinary actions at 0, unlike the request to close, which
    // has 2.
    EXPECT_EQ(action_priority(a::CloseWindow{}), 0);
    EXPECT_EQ(action_priority(a::LoadFactorySound{0}), 0);
    EXPECT_EQ(action_priority(a::SaveSound{}), 0);
}

TEST(FileImportRequest, TheKindByteIsTheIndexAndChoosesTheDialogsFilter) {
    // The kind is the position of the alternative in the request type, so reordering the
    // alternatives would change the bytes and the filters chosen by them. Kind 4 already carries
    // the path of its mapping, so its dialog asks for the scale: the filter is scl, not kbm.
    const struct {
        FileImportRequest request;
        std::uint8_t kind;
        std::optional<std::string_view> filter;
        std::vector<std::string_view> extensions;
    } cases[] = {
        {imports::Sample{}, 0, "Audio source", {"wav", "flac", "aiff", "mp3", "ogg"}},
        {imports::Wavetable{}, 1, "Audio source", {"wav", "flac", "aiff", "mp3", "ogg"}},
        {imports::Spectrum{}, 2, "JSON", {"json"}},
        {imports::ScalaScale{}, 3, "Scala scale", {"scl"}},
        {imports::ScalaScaleWithMapping{"map.kbm"}, 4, "Scala scale", {"scl"}},
        {imports::KeyboardMapping{}, 5, "Scala keyboard mapping", {"kbm"}},
        {imports::TuningDocument{}, 6, "JSON", {"json"}},
        {imports::Nothing{}, 7, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(import_kind(c.request), c.kind);
        const auto filter = import_file_filter(c.kind);
        // Stops the test before the name is read if just one side has a filter. The kind is
        // converted to int because a uint8_t would print as a character.
        ASSERT_EQ(filter.has_value(), c.filter.has_value()) << int(c.kind);
        if (!filter) continue;
        EXPECT_EQ(filter->name, *c.filter);
        // Compared as lists, so the order of the extensions counts too.
        EXPECT_EQ(std::vector<std::string_view>(filter->extensions.begin(), filter->extensions.end()), c.extensions);
    }
    // One past the last kind, 7, gives no filter rather than another kind's.
    EXPECT_FALSE(import_file_filter(8));
    EXPECT_EQ(imports::Wavetable{}.frame_size, 2048u);
}

}  // namespace
}  // namespace orrin::vale::app
