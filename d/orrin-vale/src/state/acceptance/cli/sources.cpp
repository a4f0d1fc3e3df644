/*
 * Helpers for the source acceptance runs: one waits for the background authoring job by polling it
 * on the calling thread, the other prepares the inputs folder and saves the authored sound.
 */
#include <chrono>
#include <thread>

#include "orrin/vale/app/acceptance_artifacts.hpp"
#include "orrin/vale/app/documents.hpp"

namespace orrin::vale::app {

namespace fs = std::filesystem;
using service::BoxedError;

namespace {

constexpr auto kSourceWorkerDeadline = std::chrono::seconds(30);

}  // namespace

UiStatus wait_source_worker(AcceptanceUi& ui) {
    AppState& state = ui.state();
    const auto deadline = std::chrono::steady_clock::now() + kSourceWorkerDeadline;
    while (state.background_job) {
        // The deadline is tested only between polls, so a single long poll can overrun the thirty
        // seconds.
        if (std::chrono::steady_clock::now() > deadline) return fail(std::string("source worker timed out"));
        poll_authoring_worker(state);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Success is recognized by the start of the status text, so rewording that message breaks this
    // wait.
    if (!state.status.starts_with("Design validated")) return fail(std::string(state.status));
    ui.settle();
    return {};
}

AcceptanceStatus sources_acceptance_check(AcceptanceUi& ui, const fs::path& dir, std::string_view id) {
    ORRIN_TRY(make_acceptance_folder(dir / "inputs"));
    ui.settle();
    if (!source_fixture_kind(id)) return {};
    if (!save_current_sound(ui.state(), dir / "source-authored.bnpatch")) {
        return fail(BoxedError::text(ui.state().status));
    }
    return {};
}

}  // namespace orrin::vale::app
