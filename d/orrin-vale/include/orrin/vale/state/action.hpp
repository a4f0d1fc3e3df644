// The application's actions: every request the UI records while a frame is
// built (menu entries, buttons, shortcuts, dialog answers, panel edits), applied
// in order after the UI pass. The variant's index is the action's tag; tags 39
// and 52 are not used. Two actions are equal when tag and payload are: field by
// field, floating values by value, transactions by their stamps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orrin/service/playback/observation/records.hpp"
#include "orrin/service/playback/session/musical.hpp"
#include "orrin/service/playback/session/session.hpp"
#include "orrin/sound_design/edit/sound_edit.hpp"
#include "orrin/sound_design/performance/entry/authoring.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"

namespace orrin::vale::app {

using workbench::ControlValue;

// The undo label of a change of the sound's name.
inline constexpr std::string_view kRenameDesignLabel = "Rename design";

// ---- File imports ----

namespace imports {
// 0 new bank, 1 replace the bank `id`.
inline constexpr std::uint32_t kNewBank = 0;
inline constexpr std::uint32_t kReplaceBank = 1;

struct Sample {
    std::uint8_t edge = 0;       // 0 clamp, 1 periodic
    std::uint8_t reduction = 0;  // 0 ordered, 1 balanced
    float root_hz = 440.0f;
    std::uint32_t mode = kNewBank;
    std::uint32_t id = 0;
    friend bool operator==(const Sample&, const Sample&) = default;
};
struct Wavetable {
    std::uint8_t channel = 0;  // 0 left, 1 right, 2 mean
    std::uint64_t frame_size = 2048;
    std::uint32_t mode = kNewBank;
    std::uint32_t id = 0;
    friend bool operator==(const Wavetable&, const Wavetable&) = default;
};
struct Spectrum {
    std::uint32_t mode = kNewBank;
    std::uint32_t id = 0;
    friend bool operator==(const Spectrum&, const Spectrum&) = default;
};
struct ScalaScale {
    friend bool operator==(const ScalaScale&, const ScalaScale&) = default;
};
// A scale with the keyboard mapping file chosen after it.
struct ScalaScaleWithMapping {
    std::string mapping_path;
    friend bool operator==(const ScalaScaleWithMapping&, const ScalaScaleWithMapping&) = default;
};
struct KeyboardMapping {
    friend bool operator==(const KeyboardMapping&, const KeyboardMapping&) = default;
};
struct TuningDocument {
    friend bool operator==(const TuningDocument&, const TuningDocument&) = default;
};
// What a disabled import button would carry.
struct Nothing {
    friend bool operator==(const Nothing&, const Nothing&) = default;
};
}  // namespace imports

// The index is the source kind byte.
using FileImportRequest =
    std::variant<imports::Sample, imports::Wavetable, imports::Spectrum, imports::ScalaScale,
                 imports::ScalaScaleWithMapping, imports::KeyboardMapping, imports::TuningDocument, imports::Nothing>;

inline std::uint8_t import_kind(const FileImportRequest& request) noexcept {
    return static_cast<std::uint8_t>(request.index());
}

// The filter the open dialog of an import shows; none for kind 7.
struct FileFilter {
    std::string_view name;
    std::span<const std::string_view> extensions;
};
std::optional<FileFilter> import_file_filter(std::uint8_t kind) noexcept;

// ---- Actions ----

namespace actions {

// A tag without an action.
template <std::size_t Tag>
struct Unused {
    Unused() = delete;
    friend bool operator==(const Unused&, const Unused&) = default;
};

// An action without payload, a type of its own by its tag.
template <std::uint8_t Tag>
struct NoPayload {
    friend bool operator==(const NoPayload&, const NoPayload&) = default;
};

using ReplaceUnreadableSettings = NoPayload<0>;
struct SetMusicalTime {
    service::MusicalTime time;
    friend bool operator==(const SetMusicalTime&, const SetMusicalTime&) = default;
};
using RequestClose = NoPayload<2>;
using ChooseLibraryFolder = NoPayload<3>;
using RefreshLibrary = NoPayload<4>;
struct SelectLibraryEntry {
    std::string file_name;
    std::uint8_t kind = 0;
    friend bool operator==(const SelectLibraryEntry&, const SelectLibraryEntry&) = default;
};
using SaveCurrentSoundToLibrary = NoPayload<6>;
using SaveCandidateToLibrary = NoPayload<7>;
using SaveLibraryMetadata = NoPayload<8>;
using ApplyLibrarySound = NoPayload<9>;
using ExportLibraryPreview = NoPayload<10>;
using RestorePresetRecipe = NoPayload<11>;
using ImportPreset = NoPayload<12>;
using ExportPreset = NoPayload<13>;
using MoveLibrarySound = NoPayload<14>;
using DiscardLibraryEdits = NoPayload<15>;
using NewLibraryEntry = NoPayload<16>;
using GenerateVariations = NoPayload<17>;
using ApplyVariationCandidate = NoPayload<18>;
using ExportCandidatePreview = NoPayload<19>;
using NewSound = NoPayload<20>;
struct PrepareDesignEdit {
    std::string label;
    sound_design::SoundEdit edit;
    friend bool operator==(const PrepareDesignEdit&, const PrepareDesignEdit&) = default;
};
struct PrepareDesignEditAt {
    std::uint64_t revision = 0;
    std::string label;
    sound_design::SoundEdit edit;
    sound_design::EditTransaction transaction;
    friend bool operator==(const PrepareDesignEditAt& a, const PrepareDesignEditAt& b) {
        return a.revision == b.revision && a.label == b.label && a.edit == b.edit &&
               a.transaction.same_stamps(b.transaction);
    }
};
struct ImportSourceFile {
    FileImportRequest request;
    friend bool operator==(const ImportSourceFile&, const ImportSourceFile&) = default;
};
using ImportScalaWithMapping = NoPayload<24>;
struct CommitDesignEdit {
    std::string label;
    std::vector<sound_design::SoundEdit> edits;
    bool merge = false;  // the merge key becomes the gesture count when taken
    std::uint64_t merge_key = 0;
    friend bool operator==(const CommitDesignEdit&, const CommitDesignEdit&) = default;
};
struct CommitDesignEditAt {
    std::uint64_t revision = 0;
    std::string label;
    std::vector<sound_design::SoundEdit> edits;
    sound_design::EditTransaction transaction;
    friend bool operator==(const CommitDesignEditAt& a, const CommitDesignEditAt& b) {
        return a.revision == b.revision && a.label == b.label && a.edits == b.edits &&
               a.transaction.same_stamps(b.transaction);
    }
};
struct CommitEditList {
    static constexpr std::uint32_t kMergeByGesture = 1;
    std::string label;
    std::vector<ControlValue> entries;
    std::uint32_t merge_mode = 0;
    std::uint64_t merge_key = 0;
    friend bool operator==(const CommitEditList&, const CommitEditList&) = default;
};
struct CommitEditListAt {
    std::uint64_t revision = 0;
    std::string label;
    std::vector<ControlValue> entries;
    sound_design::EditTransaction transaction;
    friend bool operator==(const CommitEditListAt& a, const CommitEditListAt& b) {
        return a.revision == b.revision && a.label == b.label && a.entries == b.entries &&
               a.transaction.same_stamps(b.transaction);
    }
};
struct LoadFactorySound {
    std::uint8_t index = 0;  // 0..=27
    friend bool operator==(const LoadFactorySound&, const LoadFactorySound&) = default;
};
using Undo = NoPayload<30>;
using Redo = NoPayload<31>;
using SaveSound = NoPayload<32>;
using SaveSoundAs = NoPayload<33>;
using OpenSound = NoPayload<34>;
using RefreshDocumentText = NoPayload<35>;
using ApplyDocumentText = NoPayload<36>;
using StartAudio = NoPayload<37>;
using StopAudio = NoPayload<38>;
struct ApplyMidiRouting {
    service::MidiRouting routing{};
    friend bool operator==(const ApplyMidiRouting&, const ApplyMidiRouting&) = default;
};
struct MidiPortRequest {
    service::MidiRequest request;
    friend bool operator==(const MidiPortRequest& a, const MidiPortRequest& b) noexcept;
};
struct SetObservationTarget {
    std::optional<service::ObservationSelection> selection;
    friend bool operator==(const SetObservationTarget&, const SetObservationTarget&) = default;
};
struct UpdateObservedStatus {
    std::uint64_t observation = 0;
    std::optional<service::ObservationSelection> selection;
    friend bool operator==(const UpdateObservedStatus&, const UpdateObservedStatus&) = default;
};
// The audition control: held down plays C4, released lets it go.
struct Audition {
    bool down = false;
    friend bool operator==(const Audition&, const Audition&) = default;
};
struct PianoKey {
    std::uint8_t note = 60;
    bool pressed = false;
    friend bool operator==(const PianoKey&, const PianoKey&) = default;
};
using CloseWindow = NoPayload<46>;
using CancelClose = NoPayload<47>;
using OpenPendingDiscarding = NoPayload<48>;
using OpenPendingAfterSave = NoPayload<49>;
using CancelPendingOpen = NoPayload<50>;
using ExportPreview = NoPayload<51>;
using RecordPerformance = NoPayload<53>;
using OpenPerformance = NoPayload<54>;
using SavePerformance = NoPayload<55>;
using ReplayPerformance = NoPayload<56>;
using ExportPerformanceWav = NoPayload<57>;
using DiscardPerformanceAndContinue = NoPayload<58>;
using KeepPerformance = NoPayload<59>;
struct EditPerformance {
    std::string label;
    std::vector<sound_design::PerformanceEdit> edits;
    friend bool operator==(const EditPerformance&, const EditPerformance&) = default;
};
using UndoPerformanceEdit = NoPayload<61>;
using RedoPerformanceEdit = NoPayload<62>;
using ExportCompiledPerformance = NoPayload<63>;
using DiscardCurveDraft = NoPayload<64>;
using ApplyCurveDraft = NoPayload<65>;
using NewAutomationLane = NoPayload<66>;
struct SelectAutomationLane {
    std::uint64_t lane = 0;
    friend bool operator==(const SelectAutomationLane&, const SelectAutomationLane&) = default;
};

}  // namespace actions

using AppActionVariant = std::variant<
    actions::ReplaceUnreadableSettings, actions::SetMusicalTime, actions::RequestClose, actions::ChooseLibraryFolder,
    actions::RefreshLibrary, actions::SelectLibraryEntry, actions::SaveCurrentSoundToLibrary,
    actions::SaveCandidateToLibrary, actions::SaveLibraryMetadata, actions::ApplyLibrarySound,
    actions::ExportLibraryPreview, actions::RestorePresetRecipe, actions::ImportPreset, actions::ExportPreset,
    actions::MoveLibrarySound, actions::DiscardLibraryEdits, actions::NewLibraryEntry, actions::GenerateVariations,
    actions::ApplyVariationCandidate, actions::ExportCandidatePreview, actions::NewSound, actions::PrepareDesignEdit,
    actions::PrepareDesignEditAt, actions::ImportSourceFile, actions::ImportScalaWithMapping, actions::CommitDesignEdit,
    actions::CommitDesignEditAt, actions::CommitEditList, actions::CommitEditListAt, actions::LoadFactorySound,
    actions::Undo, actions::Redo, actions::SaveSound, actions::SaveSoundAs, actions::OpenSound,
    actions::RefreshDocumentText, actions::ApplyDocumentText, actions::StartAudio, actions::StopAudio,
    actions::Unused<39>, actions::ApplyMidiRouting, actions::MidiPortRequest, actions::SetObservationTarget,
    actions::UpdateObservedStatus, actions::Audition, actions::PianoKey, actions::CloseWindow, actions::CancelClose,
    actions::OpenPendingDiscarding, actions::OpenPendingAfterSave, actions::CancelPendingOpen, actions::ExportPreview,
    actions::Unused<52>, actions::RecordPerformance, actions::OpenPerformance, actions::SavePerformance,
    actions::ReplayPerformance, actions::ExportPerformanceWav, actions::DiscardPerformanceAndContinue,
    actions::KeepPerformance, actions::EditPerformance, actions::UndoPerformanceEdit, actions::RedoPerformanceEdit,
    actions::ExportCompiledPerformance, actions::DiscardCurveDraft, actions::ApplyCurveDraft,
    actions::NewAutomationLane, actions::SelectAutomationLane>;

// The actions' variant, its copy, move, destruction and comparison compiled
// once (action.cpp): instantiated for 68 alternatives in every translation unit
// that holds actions, they cost more to compile than the rest of most such
// units. std::get_if, std::holds_alternative and std::visit take it as the
// variant it derives from. An action is always made from its payload, never
// empty.
struct AppAction final : AppActionVariant {
    using AppActionVariant::AppActionVariant;
    AppAction(const AppAction& other);
    AppAction(AppAction&& other) noexcept;
    // Assignment as destruction and construction from the members above (the
    // variant's own assignments expand, per alternative, the destruction of
    // every other one), inline: only a unit that assigns actions has them.
    AppAction& operator=(const AppAction& other) {
        if (this != &other) *this = AppAction(other);
        return *this;
    }
    AppAction& operator=(AppAction&& other) noexcept {
        if (this != &other) {
            std::destroy_at(this);
            std::construct_at(this, std::move(other));
        }
        return *this;
    }
    ~AppAction();
    friend bool operator==(const AppAction& a, const AppAction& b);
};

inline constexpr std::size_t kActionTags = std::variant_size_v<AppActionVariant>;
static_assert(kActionTags == 68);

namespace actions_detail {
template <class T>
inline constexpr int kPayloadTag = -1;
template <std::uint8_t Tag>
inline constexpr int kPayloadTag<actions::NoPayload<Tag>> = Tag;
template <std::size_t Tag>
inline constexpr int kPayloadTag<actions::Unused<Tag>> = static_cast<int>(Tag);
template <std::size_t... I>
consteval bool tags_in_place(std::index_sequence<I...>) {
    return ((kPayloadTag<std::variant_alternative_t<I, AppActionVariant>> < 0 ||
             kPayloadTag<std::variant_alternative_t<I, AppActionVariant>> == static_cast<int>(I)) &&
            ...);
}
}  // namespace actions_detail
static_assert(actions_detail::tags_in_place(std::make_index_sequence<kActionTags>{}),
              "an action without payload stands at another tag than its own");

inline std::uint8_t action_tag(const AppAction& action) noexcept { return static_cast<std::uint8_t>(action.index()); }

// The order the frame applies actions in, ascending: the close request last
// (2), opening a sound or a new one after every ordinary action (1).
std::uint8_t action_priority(const AppAction& action) noexcept;

}  // namespace orrin::vale::app
