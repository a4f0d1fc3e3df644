/*
 * Builds the table of what the acceptance runs leave on disk, one entry for each pair of create
 * and replay flags. Small helpers turn names into output rows, one function per area collects
 * them, and acceptance_areas builds the whole table once and hands out the same copy. A row says
 * which run it belongs to, whether it is a file, a folder, a set of library presets or an absent
 * path, and which fixtures it is limited to. The rows only describe: the runs write their files
 * elsewhere, so a change to what a run writes has to be repeated here.
 */
#include <string>
#include <vector>

#include "orrin/infra/preset_store/library.hpp"
#include "orrin/vale/acceptance/acceptance_outputs.hpp"
#include "orrin/vale/acceptance/acceptance_precise_signals.hpp"
#include "orrin/vale/acceptance/acceptance_variations.hpp"
#include "orrin/vale/acceptance/precise_fixture.hpp"

namespace orrin::vale::app {

namespace out {

// Index 0 gives candidate-0; the suffix for each file is added by the caller.
std::string variation_candidate_stem(std::uint64_t index) { return "candidate-" + std::to_string(index); }

}  // namespace out

namespace {

using Outputs = std::vector<AcceptanceOutput>;

// Fixture lists are single texts with names separated by spaces. This one ends with the four names
// of kSyncFixtures, so a new sync fixture has to be added to both.
constexpr std::string_view kGeneratorFixtures =
    "sequence32 trigger32 hold32 parameter-modulation wavefolder state-variable sync-sine sync-saw sync-pulse "
    "sync-triangle";
constexpr std::string_view kSyncFixtures = "sync-sine sync-saw sync-pulse sync-triangle";
constexpr std::string_view kGraphFixtures = "graph-cv graph-audio graph-feedback";
constexpr std::string_view kSourceFixtures =
    "source-scala source-absolute source-wave source-spectrum source-sample source-grain";

// By default a row belongs to the create run and names no fixture. The path and the fixture list
// are copied into strings, so the row does not depend on the views passed in.
AcceptanceOutput file(std::string_view path, OutputRun run = OutputRun::Create, std::string_view only = {}) {
    return {std::string(path), run, OutputKind::File, std::string(only)};
}

AcceptanceOutput folder(std::string_view path, OutputRun run = OutputRun::Create, std::string_view only = {}) {
    return {std::string(path), run, OutputKind::Folder, std::string(only)};
}

// Joins with a plain slash and not through a filesystem path, so the text is the same on every
// platform.
std::string under(std::string_view folder, std::string_view name) {
    return std::string(folder) + "/" + std::string(name);
}

// Adds no separator, so the suffix brings its own dot, as in candidate-0 and .wav giving
// candidate-0.wav.
std::string suffixed(std::string_view stem, std::string_view suffix) { return std::string(stem) + std::string(suffix); }

// A library folder as the library leaves it; the replay opens it again.
void add_library(Outputs& outputs, OutputRun run) {
    // The folder gets two rows with the same path, one for the folder itself and one for the
    // presets in it. A path alone therefore does not identify a row; the kind has to be looked at
    // too.
    outputs.push_back(folder(out::kLibraryFolder, run));
    outputs.push_back(file(under(out::kLibraryFolder, infra::kLockFileName), run));
    outputs.push_back({std::string(out::kLibraryFolder), run, OutputKind::LibraryPresets, {}});
}

// The last two rows belong to the replay, which adds its WAV and its record to the folder the
// create run filled.
Outputs timed_midi() {
    return {file(out::kPerformanceProject),
            file(out::kPerformancePcm),
            file(out::kReferencePcm),
            file(out::kPerformanceWav),
            file(out::kMappingLog),
            file(out::kCommandLog),
            file(out::kCreateRecord),
            file(out::kReplayedWav, OutputRun::Replay),
            file(out::kReplayRecord, OutputRun::Replay)};
}

Outputs artifacts() {
    // Rows without a fixture list stand for every fixture and the others are added by name. For
    // hold32 that is the seven general rows, the baseline preview and the two hold files, ten in
    // all. The source-scala fixture has no baseline preview but adds the inputs folder, the
    // authored file, the scale and the keyboard map, which makes eleven.
    Outputs o{
        file(out::kBaselinePatch),
        file(out::kBaselinePreview, OutputRun::Create, kGeneratorFixtures),
        file(out::kEditedPatch),
        file(out::kPreviewPcm),
        file(out::kPreviewWav),
        file(out::kPreviewProject),
        file(out::kCreateRecord),
        file(out::kReplayRecord, OutputRun::Replay),
        file(out::kSyncLastControl, OutputRun::Create, kSyncFixtures),
        file(out::kSyncEvidence, OutputRun::Create, kSyncFixtures),
        file(out::kModulationLastControl, OutputRun::Create, "parameter-modulation"),
        file(out::kModulationEvidence, OutputRun::Create, "parameter-modulation"),
        file(out::kModulationBefore, OutputRun::Create, "parameter-modulation"),
        file(out::kModulationAfter, OutputRun::Create, "parameter-modulation"),
        file(out::kWavefolderLastControl, OutputRun::Create, "wavefolder"),
        file(out::kStateVariableLastControl, OutputRun::Create, "state-variable"),
        file(out::kHoldLastControl, OutputRun::Create, "hold32"),
        file(out::kHoldEvidence, OutputRun::Create, "hold32"),
        file(out::kTriggerLastControl, OutputRun::Create, "trigger32"),
        file(out::kTriggerEvidence, OutputRun::Create, "trigger32"),
        file(out::kSequenceLastControl, OutputRun::Create, "sequence32"),
        file(out::kSequenceEvidence, OutputRun::Create, "sequence32"),
        file(out::kSwitchEvidence, OutputRun::Create, "switch16"),
        file(out::kGraphAuthored, OutputRun::Create, kGraphFixtures),
        file(out::kGraphEvidence, OutputRun::Create, kGraphFixtures),
        folder(out::kSourceInputs, OutputRun::Create, kSourceFixtures),
        file(out::kSourceAuthored, OutputRun::Create, kSourceFixtures),
        file(under(out::kSourceInputs, out::kTuningScale), OutputRun::Create, "source-scala"),
        file(under(out::kSourceInputs, out::kKeyboardMap), OutputRun::Create, "source-scala"),
        file(under(out::kSourceInputs, out::kPeriodicFrames), OutputRun::Create, "source-wave"),
        file(under(out::kSourceInputs, out::kSpectralFrames), OutputRun::Create, "source-spectrum"),
        file(under(out::kSourceInputs, out::kStereoSample), OutputRun::Create, "source-sample source-grain"),
    };
    // The inputs folder is listed before the files inside it. The stereo sample is shared by
    // source-sample and source-grain, so its row names both.
    return o;
}

Outputs variations() {
    Outputs o{file(out::kBaselinePatch), file(out::kRequest)};
    // The batch of kVariationCountText candidates.
    for (std::uint64_t i = 0; i < 3; ++i) {
        // Each of the three candidates has four files, twelve rows in all, from
        // candidate-0.bnpatch to candidate-2.wav. The loop's limit has to change together with the
        // size of the batch.
        const std::string stem = out::variation_candidate_stem(i);
        for (const char* suffix : {".bnpatch", ".f32le", ".bnproj", ".wav"}) o.push_back(file(suffixed(stem, suffix)));
    }
    for (const std::string_view name : {out::kExportedCandidate, out::kSelectedPatch, out::kCreateRecord}) {
        o.push_back(file(name));
    }
    // The only row of this area that belongs to the replay.
    o.push_back(file(out::kReplayRecord, OutputRun::Replay));
    return o;
}

Outputs portable() {
    Outputs o;
    for (const std::string_view name :
         {out::kSourcePreset, out::kOpenedPreset, out::kEditedPreset, out::kPlainPatch, out::kPlainSaved,
          out::kLibraryPreview, out::kRenamedPreset, out::kRecoveredPreset, out::kCreateRecord}) {
        o.push_back(file(name));
    }
    // Listed with the kind Absent: the path is part of the description because nothing is to be
    // found there.
    o.push_back({std::string(out::kMissingFolder), OutputRun::Create, OutputKind::Absent, {}});
    // Create only, unlike the library area, where the lock file and presets are listed for both
    // runs.
    add_library(o, OutputRun::Create);
    for (const std::string_view stem : out::kPortableSounds) {
        // Suffixes may hold more than one dot, which is why they are appended as text and not set
        // as a path's extension.
        for (const char* suffix : {".f32le", ".bnproj", ".bnpatch", ".effects.json", ".wav"}) {
            o.push_back(file(suffixed(stem, suffix)));
        }
    }
    o.push_back(file(out::kReplayRecord, OutputRun::Replay));
    return o;
}

Outputs library() {
    Outputs o;
    for (const std::string_view name : {out::kBoundPatch, out::kRequest, out::kCandidates, out::kCandidatePreset,
                                        out::kBackgroundPreview, out::kSelectedPatch, out::kBoundPreset, out::kBoundPcm,
                                        out::kBoundProject, out::kBaselinePreset, out::kCreateRecord}) {
        o.push_back(file(name));
    }
    for (const std::string_view stem : out::kLibrarySounds) {
        for (const char* suffix : {".bnpatch", ".f32le", ".bnproj", ".wav"}) o.push_back(file(suffixed(stem, suffix)));
    }
    // The replay opens the library again, which takes its lock.
    add_library(o, OutputRun::Both);
    // The trash lies inside the library folder, so its path is built from the same folder name.
    const std::string trash = under(out::kLibraryFolder, infra::kTrashFolderName);
    o.push_back(folder(trash, OutputRun::Both));
    // The trash folder itself is listed for both runs, but the presets in it only for the create
    // run.
    o.push_back({trash, OutputRun::Create, OutputKind::LibraryPresets, {}});
    o.push_back(file(out::kReplayRecord, OutputRun::Replay));
    return o;
}

Outputs effects() {
    Outputs o;
    for (const std::string_view name :
         {out::kPlainPatch, out::kSoundPreset, out::kLibraryCopy, out::kPreviewPcm, out::kPreviewProject}) {
        o.push_back(file(name));
    }
    add_library(o, OutputRun::Create);
    // A live capture has only PCM and a project; there is no WAV or patch beside it.
    for (const std::string_view stem : out::kLiveCaptures) {
        o.push_back(file(suffixed(stem, ".f32le")));
        o.push_back(file(suffixed(stem, ".bnproj")));
    }
    o.push_back(file(out::kCreateRecord));
    o.push_back(file(out::kReplayRecord, OutputRun::Replay));
    return o;
}

// The common shape of a performance area: the files given, the create record, an optional replayed
// WAV and the replay record, in that order. Four names with the flag set give seven rows, as for
// the musical area; without it, as for MIDI, six. The views are copied into rows before the call
// returns.
Outputs performance_set(std::vector<std::string_view> created, bool replayed_wav) {
    Outputs o;
    for (const std::string_view name : created) o.push_back(file(name));
    o.push_back(file(out::kCreateRecord));
    if (replayed_wav) o.push_back(file(out::kReplayedWav, OutputRun::Replay));
    o.push_back(file(out::kReplayRecord, OutputRun::Replay));
    return o;
}

Outputs precise() {
    Outputs o;
    // Each case has a folder of its own, listed before its files. The same file name may appear
    // under several cases, and the folder in front keeps the paths apart.
    for (std::uint8_t c = 0; c < kPreciseCases; ++c) {
        const std::string_view name = precise_case_name(c);
        o.push_back(folder(name));
        for (const std::string_view file_name : kPreciseCaseFiles) o.push_back(file(under(name, file_name)));
        // These files lie in the case's folder as well but are written by the replay, so they must
        // not be expected after the create run.
        for (const std::string_view file_name : out::kPreciseReplayed) {
            o.push_back(file(under(name, file_name), OutputRun::Replay));
        }
    }
    o.push_back(file(out::kCreateRecord));
    o.push_back(file(out::kReplayRecord, OutputRun::Replay));
    return o;
}

// The row for the unapplied curves has the kind Absent, in contrast to the saved curves listed
// right after it.
Outputs automation() {
    Outputs o{file(out::kReferenceProject),
              file(out::kReferencePcm),
              {std::string(out::kUnappliedCurves), OutputRun::Create, OutputKind::Absent, {}},
              file(out::kSavedCurves),
              file(out::kPerformanceWav),
              file(out::kCompiledProject),
              file(out::kCreateRecord)};
    // The loop covers the replay's files only; the rows above belong to the create run.
    for (const std::string_view name : {out::kReencodedCurves, out::kReplayedWav, out::kReplayRecord}) {
        o.push_back(file(name, OutputRun::Replay));
    }
    return o;
}

std::vector<AcceptanceArea> all_areas() {
    // A row holds the create flag, the replay flag and the outputs of both. The names must agree
    // with what the runs write: the MIDI row lists the patch, project, PCM and WAV that
    // midi_acceptance_create stores, and its false says that no replayed WAV is listed.
    return {
        {"--acceptance-midi-timed-create", "--acceptance-midi-timed-replay", timed_midi()},
        {"--acceptance-create", "--acceptance-replay", artifacts()},
        {"--acceptance-variations-create", "--acceptance-variations-replay", variations()},
        {"--acceptance-portable-preset-create", "--acceptance-portable-preset-replay", portable()},
        {"--acceptance-library-create", "--acceptance-library-replay", library()},
        {"--acceptance-effects-create", "--acceptance-effects-replay", effects()},
        {"--acceptance-midi-create", "--acceptance-midi-replay",
         performance_set({out::kMidiPatch, out::kPerformanceProject, out::kPerformancePcm, out::kPerformanceWav},
                         false)},
        {"--acceptance-signals-create", "--acceptance-signals-replay",
         performance_set({out::kPerformanceProject, out::kPerformanceWav, out::kPerformancePcm, out::kReferencePcm,
                          out::kPacketLog},
                         true)},
        {"--acceptance-replay-signals-create", "--acceptance-replay-signals-replay",
         performance_set({out::kPerformanceProject, out::kPerformancePcm, out::kReferencePcm, out::kPacketLog,
                          out::kPerformanceWav, out::kCommandLog},
                         true)},
        {"--acceptance-precise-signals-create", "--acceptance-precise-signals-replay", precise()},
        {"--acceptance-musical-create", "--acceptance-musical-replay",
         performance_set({out::kPerformanceProject, out::kPerformancePcm, out::kReferencePcm, out::kPerformanceWav},
                         true)},
        {"--acceptance-performance-create", "--acceptance-performance-replay",
         performance_set({out::kPerformanceProject, out::kPerformancePcm, out::kPerformanceWav, out::kSavedAgain},
                         true)},
        {"--acceptance-automation-create", "--acceptance-automation-replay", automation()},
    };
}

}  // namespace

const std::vector<AcceptanceArea>& acceptance_areas() {
    // Built on the first call and kept until the program ends. Initialisation of a local static is
    // thread-safe, and the returned reference stays valid, so callers may hold on to it.
    static const std::vector<AcceptanceArea> areas = all_areas();
    return areas;
}

}  // namespace orrin::vale::app
