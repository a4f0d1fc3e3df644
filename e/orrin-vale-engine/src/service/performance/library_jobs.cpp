/*
 * Runs preset library operations and variation batches as background jobs. A library operation is
 * a variant of work plus a context; `run_library_job` visits it, one `run` overload does the work,
 * and the result is an outcome carrying the library identity or a failure text. The steps move
 * data out of the operation, so each operation can be run once. The variation jobs bypass this
 * dispatch and report failures through the job result instead.
 */
#include "orrin/service/performance/library_jobs.hpp"

#include <utility>

#include "orrin/service/preview/audition_export.hpp"

namespace orrin::service {
namespace {

namespace op = library_op;
using sound_design::PresetDocument;

template <class E>
std::string library_text_of(const E& error) {
    return error_message(error);
}

// Each step hands on its failure text; `run_library_job` makes it `LibraryFailed`.
using Step = Result<PreparationOutcome, std::string>;

// Shared ending of the steps that return a new listing. The library identity goes along so that
// the receiver can tell which library the listing belongs to. The preset stays empty where a step
// has no single preset to point at, as after a refresh.
Step changed(const LibraryContext& context, PresetLibrary listing, std::string_view message,
             std::optional<PresetFileIdentity> preset = std::nullopt) {
    return outcome::LibraryChanged{std::move(listing), std::string(message), context.library_identity,
                                   std::move(preset)};
}

Step run(const LibraryContext& context, op::Capture& capture) {
    // Only one branch runs, so the metadata is moved once. The sound is handed over without a move
    // in both.
    auto document = capture.recipe ? PresetDocument::with_recipe(std::move(capture.metadata), capture.sound,
                                                                 std::move(*capture.recipe))
                                   : PresetDocument::create(std::move(capture.metadata), capture.sound);
    // A document that can't be built fails here, before the library folder is touched.
    ORRIN_TRY_WITH(document, library_text_of);
    ORRIN_ASSIGN_OR_RETURN_WITH(auto change, PresetLibrary::capture(context.folder, *document), library_text_of);
    return changed(context, std::move(change.listing), "Captured sound saved in the library",
                   std::move(change.identity));
}

Step run(const LibraryContext& context, op::Refresh&) {
    ORRIN_ASSIGN_OR_RETURN_WITH(auto listing, PresetLibrary::open(context.folder), library_text_of);
    return changed(context, std::move(listing), "Library refreshed");
}

// Both the identity and the recorded state of the preset go to the library with the new metadata.
// The outcome names no preset, only the new listing.
Step run(const LibraryContext& context, op::SaveMetadata& save) {
    ORRIN_ASSIGN_OR_RETURN_WITH(auto listing,
                                PresetLibrary::save_metadata(context.folder, save.identity, save.recorded,
                                                             std::move(save.metadata), context.history),
                                library_text_of);
    return changed(context, std::move(listing), "Preset metadata saved");
}

Step run(const LibraryContext& context, op::Load& load) {
    ORRIN_ASSIGN_OR_RETURN_WITH(
        auto document, PresetLibrary::load_preset(context.folder, load.identity, load.recorded, context.history),
        library_text_of);
    // The replay is checked against the sound of the preset just loaded, so the load must come
    // first. The document itself is moved only into the outcome, after its sound was used.
    ORRIN_ASSIGN_OR_RETURN_WITH(auto checked,
                                sound_design::check_replay_correspondence(std::move(load.replay), document.sound()),
                                library_text_of);
    return outcome::PresetLoaded{std::move(document), std::move(checked), context.library_identity};
}

Step run(const LibraryContext& context, op::Audition& audition) {
    ORRIN_ASSIGN_OR_RETURN_WITH(
        auto document,
        PresetLibrary::load_preset(context.folder, audition.identity, audition.recorded, context.history),
        library_text_of);
    // Needs no error conversion, since the export already fails with text. The outcome carries the
    // path the export returns, while `Export` below reports the destination it was given.
    ORRIN_ASSIGN_OR_RETURN(std::string path, export_audition(audition.destination, document.sound(),
                                                             audition.sample_rate, context.wav_links));
    return outcome::FileWritten{std::move(path), context.library_identity};
}

Step run(const LibraryContext& context, op::RestoreVariation& restore) {
    ORRIN_ASSIGN_OR_RETURN_WITH(
        auto document, PresetLibrary::load_preset(context.folder, restore.identity, restore.recorded, context.history),
        library_text_of);
    // A reference into the document, which therefore has to stay in place until the restore is
    // done.
    const auto& recipe = document.recipe();
    // A recipe without a replay record (a candidate of a fresh batch) restores under fresh identities.
    if (!recipe) return std::unexpected(std::string(kNoVariationRecipeText));
    ORRIN_ASSIGN_OR_RETURN_WITH(auto restored,
                                sound_design::restore_variation_replay(*recipe, std::move(restore.replay), true),
                                library_text_of);
    return outcome::Restored{std::move(restored), context.library_identity};
}

Step run(const LibraryContext& context, op::Import& import) {
    ORRIN_ASSIGN_OR_RETURN_WITH(
        auto change, PresetLibrary::import_preset(context.folder, import.source, context.history), library_text_of);
    return changed(context, std::move(change.listing), "Portable preset imported", std::move(change.identity));
}

// Only success matters here; whatever the export returns is dropped.
Step run(const LibraryContext& context, op::Export& export_op) {
    ORRIN_TRY_WITH(PresetLibrary::export_preset(context.folder, export_op.identity, export_op.recorded,
                                                export_op.destination, context.history),
                   library_text_of);
    return outcome::FileWritten{export_op.destination, context.library_identity};
}

Step run(const LibraryContext& context, op::TrashOrRestore& move) {
    // Chosen before the move, from the side the preset was on.
    const std::string_view message = move.identity.in_trash ? "Preset restored from trash" : "Preset moved to trash";
    ORRIN_ASSIGN_OR_RETURN_WITH(
        auto change, PresetLibrary::trash_or_restore(context.folder, move.identity, move.recorded), library_text_of);
    // The identity comes from the finished move, not from the request.
    return changed(context, std::move(change.listing), message, std::move(change.identity));
}

}  // namespace

// The work is visited by mutable reference, which lets the steps move their inputs out. A failed
// step becomes an ordinary `LibraryFailed` outcome, so callers look for it in the outcome and not
// in the job's error.
PreparationOutcome run_library_job(LibraryOperation operation) {
    Step step = std::visit([&](auto& work) { return run(operation.context, work); }, operation.work);
    if (!step) return outcome::LibraryFailed{std::move(step).error()};
    return std::move(step).value();
}

JobHandle<PreparationOutcome> spawn_library_job(const std::shared_ptr<JobStarter>& starter,
                                                LibraryOperation operation) {
    // Set before the job is spawned, replacing whatever link choice the caller put in the context.
    // The starter is dereferenced here, so it must not be null.
    operation.context.wav_links = starter->wav_links();
    // The lambda is mutable because its body moves the operation out; a second call would find it
    // emptied.
    return spawn_background_job(starter, "library", [operation = std::move(operation)]() mutable {
        return JobResult<PreparationOutcome>(run_library_job(std::move(operation)));
    });
}

JobHandle<PreparationOutcome> spawn_variation_job(const std::shared_ptr<JobStarter>& starter,
                                                  sound_design::EditTransaction base,
                                                  sound_design::VariationRequest request) {
    // The closure owns the base and the request, so the job doesn't depend on the caller's
    // objects. An error here ends the job with text, not with a `LibraryFailed` outcome.
    return spawn_background_job(
        starter, "variations",
        [base = std::move(base), request = std::move(request)]() mutable -> JobResult<PreparationOutcome> {
            ORRIN_ASSIGN_OR_RETURN_WITH(auto batch, sound_design::generate_variation_batch(base, std::move(request)),
                                        library_text_of);
            return outcome::VariationsPrepared{std::move(batch)};
        });
}

JobHandle<PreparationOutcome> spawn_variation_replay_job(const std::shared_ptr<JobStarter>& starter,
                                                         sound_design::BoundTransaction bound,
                                                         sound_design::EditTransaction transaction,
                                                         sound_design::VariationRequest request) {
    return spawn_background_job(
        starter, "variation-replay",
        [bound = std::move(bound), transaction = std::move(transaction),
         request = std::move(request)]() mutable -> JobResult<PreparationOutcome> {
            // `bound` is passed as it stands and stays with the closure until the call is over;
            // the transaction and the request are given away.
            ORRIN_ASSIGN_OR_RETURN_WITH(
                auto batch, sound_design::resample_variation(bound, std::move(transaction), std::move(request)),
                library_text_of);
            return outcome::VariationsPrepared{std::move(batch)};
        });
}

}  // namespace orrin::service
