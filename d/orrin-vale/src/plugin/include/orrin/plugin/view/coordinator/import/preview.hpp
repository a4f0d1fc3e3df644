// The sound import preview: the editor prepares a factory sound or a user's
// file on a worker thread (the only thread the plug-in starts), so that
// reading, decoding and checking never run on the host's UI thread. The
// coordinator owns an `ImportState`; the worker owns everything it was given
// and shares only a one-slot result channel and a cancellation flag. The
// state's release waits for the worker: no thread outlives the coordinator.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/plugin/owner_slot/worker.hpp"
#include "orrin/sound_design/preset/document/codec.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/sound_design/variation/replay/correspondence.hpp"
#include "orrin/synth_host/state/validation.hpp"

namespace orrin::plugin::coordinator::import {

inline constexpr std::string_view kWaitForHostSound = "Wait for the host sound to load";
inline constexpr std::string_view kImportNotOpen = "This import is no longer open";
inline constexpr std::string_view kMissingBaseline = "missing import baseline";
inline constexpr std::string_view kWaitForSound = "Wait for the sound to finish loading";
inline constexpr std::string_view kStoppedWithoutResult = "Sound preparation stopped before returning a result.";
inline constexpr std::string_view kHostSoundChanged =
    "The host sound changed. Choose the sound again to prepare a fresh preview.";
inline constexpr std::string_view kHistoryChanged =
    "The sound history changed. Choose the sound again to prepare a fresh preview.";
inline constexpr std::string_view kPreparingForHost =
    "Preparing the complete sound and automation selection for the host.";
inline constexpr std::string_view kImportLabel = "Import sound";
// Linux keeps 15 bytes of a thread's name.
inline constexpr std::string_view kWorkerThreadName = "orrin-vale-snd";

// What a preparation was made against. A candidate is only good while the
// host document, the editor session and the connection are the same.
struct BaselineIdentity {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    friend bool operator==(const BaselineIdentity&, const BaselineIdentity&) = default;
};
struct Baseline {
    BaselineIdentity document;     // the host document revision
    std::uint64_t history = 0;     // the allocation history identity
    std::uint64_t session = 0;     // the editor session number
    std::uint64_t connection = 0;  // the controller's connection number
    BaselineIdentity sound;        // the editor session's sound identity
    std::uint64_t position = 0;    // the session's edit history position
    friend bool operator==(const Baseline&, const Baseline&) = default;
};

namespace source {
struct Factory {
    std::uint8_t index = 0;
};
struct Path {
    std::string path;
};
struct Choose {};
}  // namespace source
using ImportSource = std::variant<source::Factory, source::Path, source::Choose>;

// The binding exposure of a prepared sound against the host document.
struct ExposureCounts {
    std::uint64_t exposed = 0;
    std::uint64_t hidden = 0;
    std::uint64_t retired = 0;
    std::uint64_t unused_ids = 0;
    friend bool operator==(const ExposureCounts&, const ExposureCounts&) = default;
};

// The exposure stage's result: the counts and, for the import panel's target
// list, the proposed exposure of each bindable target.
struct PreviewExposure {
    PreviewExposure(ExposureCounts made = {}, std::vector<synth_host::BindingExposure> proposed = {})
        : counts(made), rows(std::move(proposed)) {}
    ExposureCounts counts;
    std::vector<synth_host::BindingExposure> rows;
};

struct Candidate {
    sound_design::PresetDocument document;  // as decoded
    ExposureCounts counts;
    Baseline baseline;
    std::vector<synth_host::BindingExposure> rows;
    // The sound under the editor session's identities, set into the import
    // transaction opened when the worker started.
    std::optional<sound_design::ReplayRestoration> adopted;
    // The candidate's own edit session on that sound, with the baseline's
    // allocation history.
    std::optional<sound_design::EditSession> edits;

    // The sound the preview shows and Apply sends.
    const sound_design::SoundDocument& sound() const noexcept { return adopted ? adopted->document : document.sound(); }
};

using Preparation = Result<Candidate, std::string>;

// The preparation's stages after the bytes are read: decoding and the checks
// against the host document. The coordinator supplies the document side.
struct Stages {
    // The factory sound's file bytes by index, or the failure's text.
    std::function<Result<std::string, std::string>(std::uint8_t)> factory;
    // The user's pick through the file chooser: a path, nothing when cancelled.
    std::function<Result<std::optional<std::string>, std::string>(const std::atomic<bool>&)> choose;
    // The decoded sound brought into the baseline's identity space.
    std::function<Result<sound_design::ReplayRestoration, std::string>(const sound_design::SoundDocument&)> adopt;
    // The exposure and slot counts against the baseline's document.
    std::function<Result<PreviewExposure, std::string>(const sound_design::SoundDocument&)> exposure;
    // An edit session on the adopted sound.
    std::function<Result<sound_design::EditSession, std::string>(const sound_design::SoundDocument&)> open;
};

// A regular file (after links are resolved) of at most `limit` bytes, read in
// chunks that check `cancel`; a FIFO, a device, a directory or a huge file is
// refused before anything is read. Nothing when cancelled.
Result<std::optional<std::string>, std::string> read_import_file(const std::string& path,
                                                                 const std::atomic<bool>& cancel,
                                                                 std::size_t limit = sound_design::kMaxPresetBytes);

// Stages 2 to 5 on bytes already read: the worker's and the fuzz target's.
Preparation prepare_bytes(std::string_view bytes, const Stages& stages, const Baseline& baseline);

// The whole preparation, checking `cancel` before each stage: nothing when
// cancelled.
std::optional<Preparation> prepare_sound(const ImportSource& source, const Stages& stages, const Baseline& baseline,
                                         const std::atomic<bool>& cancel);

// One running preparation: the worker thread named "orrin-vale-snd", its
// one-slot channel and the cancellation flag. The tick joins it only after it
// ended; releasing the state that owns it cancels it and waits for it.
using PreparationWorker = ImportWorker<Candidate>;
// What the worker runs; `cancel` is the flag every stage reads.
using PreparationJob = std::function<std::optional<Preparation>(const std::atomic<bool>& cancel)>;

struct ImportState {
    bool open = false;
    std::uint64_t generation = 0;
    // The worker, with the baseline it started from kept beside it.
    PreviewWorker<Candidate, std::optional<Baseline>> preparation;
    std::optional<Candidate> candidate;
    std::string message;
};

// What the coordinator knows of itself when an import action arrives.
struct ImportContext {
    bool busy = false;                 // an edit or request of a blocking kind is outstanding
    std::optional<Baseline> baseline;  // none without a session or a coherent observation
};

// Opens a new import (a new generation).
Status<std::string> open_import(ImportState& state, const ImportContext& context);
// The carried generation must be the current open one.
Status<std::string> check_generation(const ImportState& state, std::uint64_t generation);
// Starts the worker; the busy text when one runs or a candidate waits.
Status<std::string> start_worker(ImportState& state, const ImportContext& context, PreparationJob job);
// The tick's step: stale candidates dropped, an ended worker's result taken.
void poll_import(ImportState& state, const std::optional<Baseline>& current);
// Cancels a running worker (its late result is dropped) and closes.
void close_import(ImportState& state);
// Apply's checks: the candidate taken out and the import closed, or the text.
Result<Candidate, std::string> take_candidate(ImportState& state, const ImportContext& context);

}  // namespace orrin::plugin::coordinator::import
