/*
 * Starts the background jobs that prepare a design edit or import a source file, and commits
 * prepared edits to the edit session. Starting a job takes a transaction from the session, hands
 * it over and fills the single background_job slot of AppState, so a second start is turned away
 * while the slot is occupied. The job works on what it was given, not on AppState. When a prepared
 * edit comes back, commit_prepared_design first asks whether the session still accepts it.
 * Refusals are returned as text or written to the status.
 */
#include "orrin/vale/state/sources.hpp"

#include <algorithm>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>

#include "orrin/service/performance/source_import.hpp"
#include "orrin/sound_design/edit/wiring.hpp"
#include "orrin/vale/state/design_commit.hpp"

namespace orrin::vale::app {

namespace {

// A new bank takes the first id above every bank of its list.
template <class Bank>
std::uint32_t bank_slot(const std::vector<Bank>& banks, std::uint32_t mode, std::uint32_t id) {
    if (mode == imports::kReplaceBank) return id;
    // Banks with ids 0, 1 and 5 give 6, since gaps are not refilled; an empty list gives 0.
    std::uint32_t next = 0;
    for (const Bank& bank : banks) next = std::max(next, bank.id + 1);
    return next;
}

// Values other than 1 and 2 fall back to the left channel, so an unknown number still yields a
// usable choice.
sound_design::SourceChannel source_channel(std::uint8_t channel) {
    switch (channel) {
        case 1: return sound_design::SourceChannel::Right;
        case 2: return sound_design::SourceChannel::Average;
        default: return sound_design::SourceChannel::Left;
    }
}

// The engine's import of `request`; none for a request that imports nothing.
std::optional<service::SourceImport> engine_import(const synth::Patch& patch, const FileImportRequest& request) {
    namespace si = service::source_import;
    // A sample, wavetable or spectrum is numbered within the list of its own kind, so ids of
    // different kinds may coincide.
    return std::visit(
        [&](const auto& kind) -> std::optional<service::SourceImport> {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, imports::Sample>) {
                return si::AudioSample{bank_slot(patch.samples, kind.mode, kind.id), kind.root_hz};
            } else if constexpr (std::is_same_v<K, imports::Wavetable>) {
                return si::WavetableFromAudio{bank_slot(patch.wavetables, kind.mode, kind.id), kind.frame_size,
                                              source_channel(kind.channel)};
            } else if constexpr (std::is_same_v<K, imports::Spectrum>) {
                return si::JsonSource{bank_slot(patch.spectra, kind.mode, kind.id), si::JsonFrames::Spectrum};
            } else if constexpr (std::is_same_v<K, imports::ScalaScale>) {
                return si::ScalaScale{};
            } else if constexpr (std::is_same_v<K, imports::ScalaScaleWithMapping>) {
                return si::ScaleWithMapping{kind.mapping_path};
            } else if constexpr (std::is_same_v<K, imports::KeyboardMapping>) {
                return si::KeyboardMappingFile{};
            } else if constexpr (std::is_same_v<K, imports::TuningDocument>) {
                return si::TuningDocument{};
            } else {
                // A request kind without a branch above compiles and ends here, so a newly added
                // kind imports nothing until it gets its own branch.
                return std::nullopt;
            }
        },
        request);
}

ulvar::shell::FileDialogFilter dialog_filter(const FileFilter& filter) {
    return {std::string(filter.name), std::vector<std::string>(filter.extensions.begin(), filter.extensions.end())};
}

// The chosen path; none when cancelled, with the status set when the dialog
// could not be shown.
std::optional<std::string> ask_open(AppState& state, ulvar::shell::OpenFileRequest request) {
    auto answer = state.file_dialogs->open_file(request);
    if (!answer) {
        state.status = answer.error().message();
        return std::nullopt;
    }
    // A cancelled dialog passes its empty optional through and leaves the status as it was.
    return std::move(*answer);
}

// Without a refusal the status is left alone, so the progress text set by import_source stays
// visible.
void show_refusal(AppState& state, std::optional<std::string> refusal) {
    if (refusal) state.status = std::move(*refusal);
}

}  // namespace

// The transaction is begun here, before the job starts, so the job itself needs no access to the
// session.
DesignJobInput design_job_input(const sound_design::EditSession& session, std::string_view label,
                                sound_design::SoundEdit edit) {
    return {session.begin(label), std::move(edit)};
}

// Runs inside the job. The one edit is wrapped in an array because apply_sound_edit takes a
// sequence, and its error is reduced to text, the form in which job failures travel.
service::JobResult<service::PreparationOutcome> prepare_design(DesignJobInput input) {
    const sound_design::SoundEdit edits[] = {std::move(input.edit)};
    auto prepared = sound_design::apply_sound_edit(std::move(input.transaction), edits);
    if (!prepared) return std::unexpected(prepared.error().message());
    return service::outcome::DesignPrepared{std::move(*prepared)};
}

void prepare_design_edit(AppState& state, std::string_view label, sound_design::SoundEdit edit) {
    // Emplacing into an occupied slot would destroy the job it holds, so the edit is refused
    // instead.
    if (state.background_job) {
        state.status = kWaitForDesignPreparation;
        return;
    }
    // The lambda is mutable because it moves its input out when it runs; it can therefore run only
    // once.
    state.background_job.emplace(service::spawn_background_job(
        state.engine.job_starter, "design", [input = design_job_input(state.edit, label, std::move(edit))]() mutable {
            return prepare_design(std::move(input));
        }));
    // apply_variation_replay compares this kind with "design" to decide how a failed job is
    // reported.
    state.background_job_kind = "design";
    state.status = kPreparingDesignEdit;
}

// Returns the reason for a refusal, or nothing. Nothing also covers a request without an engine
// import, where no job is started and the status stays unchanged.
std::optional<std::string> import_source(AppState& state, const std::filesystem::path& path,
                                         const FileImportRequest& request) {
    if (state.background_job) return std::string(kDesignEditBeingPrepared);
    auto import = engine_import(state.edit.current().patch()->document, request);
    if (!import) return std::nullopt;
    state.background_job.emplace(service::spawn_source_import(state.engine.job_starter, path, std::move(*import),
                                                              state.edit.begin(kImportSourceLabel)));
    state.background_job_kind = "source-import";
    state.status = kPreparingSource;
    return std::nullopt;
}

void import_source_file(AppState& state, const FileImportRequest& request) {
    const auto filter = import_file_filter(import_kind(request));
    if (!filter) return;
    const auto path = ask_open(state, {std::string(kImportSourceLabel), {dialog_filter(*filter)}});
    if (path) show_refusal(state, import_source(state, *path, request));
}

// Asks for two files in turn; cancelling either one ends the import before a job is started. The
// scale becomes the job's path, while the mapping's path travels inside the request.
void import_scala_with_mapping(AppState& state) {
    const auto scale = ask_open(state, {std::string(kSelectScalaScale), {{"SCL", {"scl"}}}});
    if (!scale) return;
    const auto mapping = ask_open(state, {std::string(kSelectKeyboardMapping), {{"KBM", {"kbm"}}}});
    if (!mapping) return;
    show_refusal(state, import_source(state, *scale, imports::ScalaScaleWithMapping{*mapping}));
}

// The result is true when the design changed and false when the edit left it as it was.
Result<bool, sound_design::AuthoringError> commit_prepared_design(AppState& state,
                                                                  sound_design::PreparedEdit prepared) {
    if (!state.edit.accepts(prepared)) return orrin::fail(sound_design::AuthoringError::stale());
    // Admission is tested before the commit, so a design that is turned away leaves the session
    // untouched. An edit without a document has nothing to admit.
    if (const auto next = prepared.document()) ORRIN_TRY(admit_design_change(state, *next));
    return state.edit.commit(std::move(prepared));
}

// Replaces the whole patch at once, without a background job. An error from replace_patch returns
// before the commit.
Result<bool, sound_design::AuthoringError> commit_design_change(sound_design::EditSession& session,
                                                                std::string_view label, const synth::Patch& patch) {
    ORRIN_ASSIGN_OR_RETURN(auto prepared, session.begin(label).replace_patch(patch));
    return session.commit(std::move(prepared));
}

// settle_design calls this for failed and unchanged results too, so a higher counter means that a
// result was handled, not that the design differs.
void refresh_after_design_change(AppState& state) {
    clear_pending_edits(state);
    ++state.design_refreshes;
}

}  // namespace orrin::vale::app
