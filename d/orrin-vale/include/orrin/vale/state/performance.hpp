// Recording, opening, saving, exporting and replaying a performance, and the
// editing intents of the automation editor. An unsaved performance or a
// pending curve draft is never thrown away silently: a request that would
// replace it waits as the pending transition until it is saved or discarded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orrin/service/performance/files.hpp"
#include "orrin/sound_design/performance/entry/authoring.hpp"
#include "orrin/vale/state/action.hpp"

namespace orrin::vale::app {

struct AppState;

namespace transition {
struct Record {
    friend bool operator==(const Record&, const Record&) = default;
};
struct Open {
    std::string path;
    friend bool operator==(const Open&, const Open&) = default;
};
struct Close {
    friend bool operator==(const Close&, const Close&) = default;
};
}  // namespace transition
using PendingPerformanceTransition = std::variant<transition::Record, transition::Open, transition::Close>;

inline constexpr std::string_view kEditCurvesLabel = "Edit performance curves";
inline constexpr std::string_view kNoSavedControlsText = "This performance has no available saved controls";

// The save dialog's filter name, extension and default file name of a kind.
struct PerformanceFileType {
    std::string_view name;
    std::string_view extension;
    std::string_view default_name;
};
PerformanceFileType performance_file_type(service::PerformanceFileKind kind) noexcept;

// Tags 53..=67; any other action stops the process.
void apply_performance_intent(AppState& state, AppAction& action);

void request_performance_transition(AppState& state, PendingPerformanceTransition transition);
void run_performance_transition(AppState& state, PendingPerformanceTransition transition);
// The frame's step: runs the pending transition once nothing holds it back.
void run_ready_performance_transition(AppState& state);
// True when the window may close now; otherwise the close is cancelled.
bool request_close(AppState& state);
// True when the close is refused (said in the status).
bool check_close_preconditions(AppState& state);

// Each gives its refusal instead of setting the status.
std::optional<std::string> open_performance_file(AppState& state, std::string path);
std::optional<std::string> save_performance_file(AppState& state, std::string path);
std::optional<std::string> render_performance_wav(AppState& state, std::string path);
std::optional<std::string> export_compiled_performance(AppState& state, std::string path);
void save_performance(AppState& state);

void apply_performance_edit(AppState& state, std::string label, std::vector<sound_design::PerformanceEdit> edits);
void step_performance_history(AppState& state, bool redo);
void choose_automation_lane(AppState& state, const AppAction& action);

}  // namespace orrin::vale::app
