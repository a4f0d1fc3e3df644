/*
 * Turns the process arguments into either a command-line run or a windowed session. program_main
 * drops the program name and maps the outcome to exit status 0 or 1, while app_main picks the
 * path, builds the state and window options and starts the shell. The shell calls back into
 * app_creator, which moves the prepared state into the Application. From then on update decides on
 * each frame whether the window closes, and save stores the preferences.
 */
#include "orrin/vale/program/entry.hpp"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <utility>

#include "orrin/service/cli/output.hpp"
#include "orrin/update/ui/driver.hpp"
#include "orrin/vale/acceptance/acceptance_cli.hpp"
#include "orrin/vale/frame/frame_update.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/views/panels/preferences/preference_sheets.hpp"

namespace orrin::vale::app {

// The icon's PNG bytes, embedded at build time.
extern const std::span<const std::uint8_t> kWindowIconPng;

namespace {

Result<ulvar::gui::Image, service::BoxedError> decode_icon(std::span<const std::uint8_t> bytes) {
    png_image image{};
    // libpng refuses the image unless the version is set before the first read.
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        return orrin::fail(service::BoxedError::text(std::string("window icon: ") + image.message));
    }
    // Set between the two reads: the first has filled in the width and height, and the second
    // converts whatever the file holds to four 8-bit channels.
    image.format = PNG_FORMAT_RGBA;
    ulvar::gui::Image out;
    out.width = image.width;
    out.height = image.height;
    // The width is widened to size_t first, so that the product is not cut to 32 bits. The row
    // stride of 0 passed below asks for rows with no padding.
    out.pixels.resize(std::size_t{image.width} * image.height);
    if (png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) == 0) {
        const std::string message = image.message;
        png_image_free(&image);
        return orrin::fail(service::BoxedError::text("window icon: " + message));
    }
    return out;
}

}  // namespace

// Only these exact shapes open the window; for example, "--open a --library b" gives OpenSound
// with a and b, while "--open a --library" has three arguments and goes to the command line.
Dispatch dispatch_arguments(std::span<const std::string> args) {
    switch (args.size()) {
        case 0: return StartupRequest{};
        case 1:
            // The empty test guards front(), so a lone empty argument is taken as a sound to open.
            // A file whose name begins with a dash can still be opened with "--open" before it.
            if (!args[0].empty() && args[0].front() == '-') return CommandLine{};
            return StartupRequest{startup::OpenSound{args[0], std::nullopt}};
        case 2:
            if (args[0] == "--open") return StartupRequest{startup::OpenSound{args[1], std::nullopt}};
            if (args[0] == "--open-performance") return StartupRequest{startup::OpenPerformance{args[1]}};
            return CommandLine{};
        case 4:
            if (args[0] == "--open" && args[2] == "--library") {
                return StartupRequest{startup::OpenSound{args[1], args[3]}};
            }
            return CommandLine{};
        default: return CommandLine{};
    }
}

Result<ulvar::shell::WindowOptions, service::BoxedError> window_options() {
    ulvar::shell::WindowOptions options;
    options.application_name = "Orrin Vale";
    options.title = "Orrin Vale";
    options.application_id = "com.breniksoftware.orrin-vale";
    options.inner_size = {1440, 900};
    options.min_inner_size = {1000, 650};
    // An icon that does not decode fails the whole call, and with it the start of the program.
    ORRIN_ASSIGN_OR_RETURN(auto icon, decode_icon(kWindowIconPng));
    options.icon = std::move(icon);
    return options;
}

void Application::update(ulvar::gui::Context& ctx, ulvar::shell::ShellFrame& frame) {
    // Runs before the close decision below because it receives the close request and works on the
    // state that holds close_window.
    frame_update(state_, ctx, frame.close_requested());
    update::update_kit_frame(ctx, "orrin-vale", kAppVersion);
    if (state_.close_window) {
        frame.close();
    } else {
        // Called on each frame that does not close, so a close request lasts only if the state
        // agrees to it.
        frame.cancel_close();
    }
}

void Application::save(ulvar::shell::Store* store) {
    app_save(state_.preference_fields(), store);
    state_.replace_unreadable = state_.loaded_preferences.replace;
}

std::unique_ptr<ulvar::shell::App> app_creator(ulvar::shell::CreationContext& creation, AppState state,
                                               std::span<const std::string> args) {
    ui::setup_gui(creation.ctx);
    apply_loaded_settings(state.preference_fields(), creation.store);
    // The same test as in dispatch_arguments: a library named by the user must not be replaced by
    // the default "presets" folder. The two tests have to change together.
    const bool library_named = args.size() == 4 && args[0] == "--open" && args[2] == "--library";
    if (!library_named && creation.data_folder) set_default_library_folder(state, *creation.data_folder / "presets");
    return std::make_unique<Application>(std::move(state));
}

Status<service::BoxedError> app_main(std::span<const std::string> args) {
    Dispatch dispatch = dispatch_arguments(args);
    // Comes before the display check, so command-line runs also work on a machine without a
    // display.
    if (std::holds_alternative<CommandLine>(dispatch)) return cli_dispatch(args);
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    // A variable that is set but empty counts as unset. A non-empty SDL_VIDEODRIVER is enough by
    // itself, even with no display named.
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
        return orrin::fail(service::BoxedError::text("no display found: neither DISPLAY nor WAYLAND_DISPLAY is set"));
    }
    // The engine and its worker exist before the window.
    AppState state = app_state_default();
    state.startup = std::move(std::get<StartupRequest>(dispatch));
    ORRIN_ASSIGN_OR_RETURN(auto options, window_options());
    // The callback moves the state out of here, so it can run only once; a second call would get a
    // moved-from state. It captures by reference, and both locals outlive the run call.
    std::optional<AppState> owned(std::move(state));
    const std::vector<std::string> kept(args.begin(), args.end());
    auto ran = ulvar::shell::run(options, [&](ulvar::shell::CreationContext& creation) {
        return app_creator(creation, std::move(*owned), kept);
    });
    if (!ran) return orrin::fail(service::BoxedError::text(ran.error().message()));
    return {};
}

int program_main(int argc, char** argv) {
    // The min covers an argc of 0, where both ends meet and the list is empty. With an argc of 3
    // it skips the program name and keeps two arguments.
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    auto ran = app_main(args);
    if (ran) return 0;
    std::fprintf(stderr, "Error: %s\n", ran.error().debug().c_str());
    return 1;
}

}  // namespace orrin::vale::app
