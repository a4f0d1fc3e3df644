// Every file and folder that the acceptance runs write into their folder, by
// area. The writers take their names from here, and the program's tests plant
// a link at each of them and check that a run leaves nothing else behind.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/service/performance/artifact_files.hpp"

namespace orrin::vale::app {

namespace out {

// The records and the performance files, shared with the timed-MIDI pair.
using namespace service::artifact_names;

// The other performance-style sets (MIDI, signals, performance files).
inline constexpr std::string_view kPacketLog = "packets.json";
inline constexpr std::string_view kMidiPatch = "patch.bnpatch";
inline constexpr std::string_view kSavedAgain = "saved-again.bnproj";

// The automation set.
inline constexpr std::string_view kReferenceProject = "reference.bnproj";
inline constexpr std::string_view kSavedCurves = "performance.bnauto";
inline constexpr std::string_view kUnappliedCurves = "unapplied.bnauto";
inline constexpr std::string_view kCompiledProject = "compiled.bnproj";
inline constexpr std::string_view kReencodedCurves = "reencoded.bnauto";

// The artifacts set; the last-control records and the dedicated checks'
// files belong to some fixtures only.
inline constexpr std::string_view kBaselinePatch = "baseline.bnpatch";
inline constexpr std::string_view kBaselinePreview = "baseline-preview.f32le";
inline constexpr std::string_view kEditedPatch = "edited.bnpatch";
inline constexpr std::string_view kPreviewPcm = "preview.f32le";
inline constexpr std::string_view kPreviewWav = "preview.wav";
inline constexpr std::string_view kPreviewProject = "preview.bnproj";
inline constexpr std::string_view kSourceInputs = "inputs";
inline constexpr std::string_view kTuningScale = "19-tritave.scl";
inline constexpr std::string_view kKeyboardMap = "reference.kbm";
inline constexpr std::string_view kPeriodicFrames = "periodic-frames.wav";
inline constexpr std::string_view kSpectralFrames = "spectral-frames.json";
inline constexpr std::string_view kStereoSample = "stereo.wav";
inline constexpr std::string_view kSourceAuthored = "source-authored.bnpatch";
inline constexpr std::string_view kGraphAuthored = "graph-authored.bnpatch";
inline constexpr std::string_view kGraphEvidence = "graph-authoring.json";
inline constexpr std::string_view kSwitchEvidence = "switch-authoring.json";
inline constexpr std::string_view kSequenceEvidence = "sequence-authoring.json";
inline constexpr std::string_view kTriggerEvidence = "trigger-authoring.json";
inline constexpr std::string_view kHoldEvidence = "hold-authoring.json";
inline constexpr std::string_view kSyncEvidence = "sync-authoring.json";
inline constexpr std::string_view kModulationEvidence = "modulation-authoring.json";
inline constexpr std::string_view kModulationBefore = "modulation-scale-before.f32le";
inline constexpr std::string_view kModulationAfter = "modulation-scale-after.f32le";
inline constexpr std::string_view kSyncLastControl = "sync-last-control.json";
inline constexpr std::string_view kModulationLastControl = "modulation-last-control.json";
inline constexpr std::string_view kWavefolderLastControl = "wavefolder-drive.json";
inline constexpr std::string_view kStateVariableLastControl = "state-variable-q.json";
inline constexpr std::string_view kHoldLastControl = "hold-last-control.json";
inline constexpr std::string_view kTriggerLastControl = "trigger-last-control.json";
inline constexpr std::string_view kSequenceLastControl = "sequence-last-control.json";

// The variations set: "candidate-<index>" with the suffixes below.
inline constexpr std::string_view kRequest = "request.json";
inline constexpr std::string_view kExportedCandidate = "exported-candidate.wav";
inline constexpr std::string_view kSelectedPatch = "selected.bnpatch";
std::string variation_candidate_stem(std::uint64_t index);

// The library, effects and portable preset sets.
inline constexpr std::string_view kLibraryFolder = "sounds";
inline constexpr std::string_view kBoundPatch = "bound.bnpatch";
inline constexpr std::string_view kCandidates = "candidates.json";
inline constexpr std::string_view kCandidatePreset = "candidate.bnpreset";
inline constexpr std::string_view kBackgroundPreview = "background-preview.wav";
inline constexpr std::string_view kBaselinePreset = "baseline.bnpreset";
inline constexpr std::string_view kBoundPreset = "bound.bnpreset";
inline constexpr std::string_view kBoundPcm = "bound.f32le";
inline constexpr std::string_view kBoundProject = "bound.bnproj";
inline constexpr std::array<std::string_view, 2> kLibrarySounds{"baseline", "candidate"};
inline constexpr std::string_view kPlainPatch = "plain.bnpatch";
inline constexpr std::string_view kSoundPreset = "sound.bnpreset";
inline constexpr std::string_view kLibraryCopy = "library.bnpreset";
inline constexpr std::array<std::string_view, 2> kLiveCaptures{"live-single", "live-mpe"};
inline constexpr std::string_view kSourcePreset = "source.bnpreset";
inline constexpr std::string_view kOpenedPreset = "opened.bnpreset";
inline constexpr std::string_view kEditedPreset = "edited.bnpreset";
inline constexpr std::string_view kPlainSaved = "plain-saved.bnpatch";
inline constexpr std::string_view kMissingFolder = "missing";
inline constexpr std::string_view kLibraryPreview = "library-preview.wav";
inline constexpr std::string_view kRenamedPreset = "renamed.bnpreset";
inline constexpr std::string_view kRecoveredPreset = "recovered.bnpreset";
inline constexpr std::array<std::string_view, 2> kPortableSounds{"original", "edited"};

// What the precise-signals replay adds to each case folder, in the order written.
inline constexpr std::array<std::string_view, 5> kPreciseReplayed{
    "replayed-performance.f32le", "replayed-reference.f32le", "replayed-packets-precise.json", "replayed-galleys.json",
    "replayed-case.json"};

}  // namespace out

enum class OutputRun : std::uint8_t { Create, Replay, Both };

enum class OutputKind : std::uint8_t {
    File,
    Folder,
    // The presets of a library folder, which the library names itself.
    LibraryPresets,
    // A name the run needs to stay free: its write there must fail.
    Absent,
};

struct AcceptanceOutput {
    // Under the run's folder, folders separated by "/".
    std::string path;
    OutputRun run = OutputRun::Create;
    OutputKind kind = OutputKind::File;
    // The fixture ids whose creates write it, separated by spaces; empty for every create.
    std::string only;
};

struct AcceptanceArea {
    std::string_view create;
    std::string_view replay;
    std::vector<AcceptanceOutput> outputs;
};

// Every area of the command line, the timed-MIDI pair first.
const std::vector<AcceptanceArea>& acceptance_areas();

}  // namespace orrin::vale::app
