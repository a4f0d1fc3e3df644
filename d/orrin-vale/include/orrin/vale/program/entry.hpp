// The process entry of the standalone application: the argument lists that
// start the editor, the window it opens, and the shell hooks around the
// application state.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "orrin/service/cli/dispatch.hpp"
#include "orrin/ulvar/shell/shell.hpp"
#include "orrin/vale/state/app_state.hpp"

namespace orrin::vale::app {

inline constexpr std::string_view kProductId = "orrin-vale";
inline constexpr std::string_view kVersion = "0.1.7";

// The command line's own run, for every list that does not start the editor.
struct CommandLine {};
using Dispatch = std::variant<StartupRequest, CommandLine>;

// Exact, case-sensitive comparisons of whole arguments (program name excluded).
Dispatch dispatch_arguments(std::span<const std::string> args);

// The main window: names, sizes and the decoded icon.
Result<ulvar::shell::WindowOptions, service::BoxedError> window_options();

// The shell's hooks over an application state.
class Application final : public ulvar::shell::App {
public:
    explicit Application(AppState state) : state_(std::move(state)) {}
    void update(ulvar::gui::Context& ctx, ulvar::shell::ShellFrame& frame) override;
    // The shell flushes the store right after this hook.
    void save(ulvar::shell::Store* store) override;
    double auto_save_interval() const override { return 30.0; }
    ulvar::shell::ClearColor clear_color() const override { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    bool persist_memory() const override { return true; }
    AppState& state() noexcept { return state_; }

private:
    AppState state_;
};

// Runs once in the shell after the window exists: GUI setup, the stored
// preferences, then the default library folder under the data folder unless
// the four-argument form named one.
std::unique_ptr<ulvar::shell::App> app_creator(ulvar::shell::CreationContext& creation, AppState state,
                                               std::span<const std::string> args);

// Dispatches the arguments and runs the editor's window or the command line.
Status<service::BoxedError> app_main(std::span<const std::string> args);

// The process's exit status: 0, or 1 after "Error: " and the error on stderr.
int program_main(int argc, char** argv);

}  // namespace orrin::vale::app
