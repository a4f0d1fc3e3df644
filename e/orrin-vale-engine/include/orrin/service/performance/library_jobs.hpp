// The "library" job: one operation on the preset library folder, run off the
// GUI thread through the preset store and answered with a preparation
// outcome. A library operation reports its own failures as `LibraryFailed`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "orrin/infra/preset_store/library.hpp"
#include "orrin/service/performance/jobs.hpp"
#include "orrin/sound_design/preset/document/codec.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/sound_design/variation/generation/candidates.hpp"
#include "orrin/sound_design/variation/replay/restore.hpp"

namespace orrin::service {

using infra::PresetFileIdentity;
using infra::PresetLibrary;
using sound_design::EditTransaction;

struct LibraryContext {
    std::string folder;
    std::uint64_t library_identity = 0;  // the handle's identity when queued
    std::optional<sound_design::AllocationHistoryHandle> history;
    // A preview's handling of a link at its target: the starter's, once the job starts.
    codec::LinkAtPath wav_links = codec::LinkAtPath::Follow;
};

namespace library_op {
// A sound with a saved recipe is captured with that recipe.
struct Capture {
    sound_design::Metadata metadata;
    sound_design::SoundDocument sound;
    std::optional<sound_design::SavedVariation> recipe;
};
struct Refresh {};
struct SaveMetadata {
    PresetFileIdentity identity;
    sound_design::Digest recorded;
    sound_design::Metadata metadata;
};
struct Load {
    PresetFileIdentity identity;
    sound_design::Digest recorded;
    EditTransaction replay;  // the current design's replay context
};
struct Audition {
    PresetFileIdentity identity;
    sound_design::Digest recorded;
    std::string destination;
    std::uint32_t sample_rate = 0;
};
struct RestoreVariation {
    PresetFileIdentity identity;
    sound_design::Digest recorded;
    EditTransaction replay;
};
struct Import {
    std::string source;
};
struct Export {
    PresetFileIdentity identity;
    sound_design::Digest recorded;
    std::string destination;
};
struct TrashOrRestore {
    PresetFileIdentity identity;  // its trash flag chooses the direction
    sound_design::Digest recorded;
};
}  // namespace library_op

struct LibraryOperation {
    LibraryContext context;
    std::variant<library_op::Capture, library_op::Refresh, library_op::SaveMetadata, library_op::Load,
                 library_op::Audition, library_op::RestoreVariation, library_op::Import, library_op::Export,
                 library_op::TrashOrRestore>
        work;
};

namespace outcome {
struct Restored {
    sound_design::RestoredVariation restoration;
    std::uint64_t library_identity = 0;
};
struct LibraryChanged {
    PresetLibrary listing;
    std::string message;
    std::uint64_t library_identity = 0;
    // The preset the change created or moved; none for refresh and metadata.
    std::optional<PresetFileIdentity> preset;
};
struct PresetLoaded {
    sound_design::PresetDocument document;
    sound_design::ReplayRestoration checked;
    std::uint64_t library_identity = 0;
};
struct FileWritten {
    std::string path;
    std::uint64_t library_identity = 0;
};
struct LibraryFailed {
    std::string message;
};
// The edit that installs the prepared design.
struct DesignPrepared {
    sound_design::PreparedEdit edit;
};
// The candidates of a variation batch, generated or resampled from a saved request.
struct VariationsPrepared {
    sound_design::VariationBatch batch;
};
}  // namespace outcome

using PreparationOutcome =
    std::variant<outcome::Restored, outcome::LibraryChanged, outcome::PresetLoaded, outcome::FileWritten,
                 outcome::LibraryFailed, outcome::DesignPrepared, outcome::VariationsPrepared>;

inline constexpr std::string_view kNoVariationRecipeText = "This preset has no variation recipe";

// Performs exactly one operation; the first failure ends it.
PreparationOutcome run_library_job(LibraryOperation operation);
// The operation as a "library" job.
JobHandle<PreparationOutcome> spawn_library_job(const std::shared_ptr<JobStarter>& starter, LibraryOperation operation);

// A "variations" job: the batch of `request` on the document of `base`.
JobHandle<PreparationOutcome> spawn_variation_job(const std::shared_ptr<JobStarter>& starter,
                                                  sound_design::EditTransaction base,
                                                  sound_design::VariationRequest request);
// A "variation-replay" job: a saved request resampled on its baseline.
JobHandle<PreparationOutcome> spawn_variation_replay_job(const std::shared_ptr<JobStarter>& starter,
                                                         sound_design::BoundTransaction bound,
                                                         sound_design::EditTransaction transaction,
                                                         sound_design::VariationRequest request);

}  // namespace orrin::service
