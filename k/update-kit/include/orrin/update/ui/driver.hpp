// The update kit's controller: one shared state per GUI context, advanced once
// per frame, with the check, the download and the installation each on a
// worker thread of its own whose result comes back into the state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/base/function_ref.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/update/http.hpp"
#include "orrin/update/prefs/prefs.hpp"
#include "orrin/update/release/appimage.hpp"
#include "orrin/update/release/download.hpp"
#include "orrin/update/release/feed.hpp"
#include "orrin/update/ui/phase.hpp"

namespace orrin::update {

// How workers wake the GUI: armed with the context while the kit's plug-in is
// registered, disarmed when the context removes it, so a worker that finishes
// after the context is gone wakes nothing.
class UpdateWaker {
public:
    explicit UpdateWaker(ulvar::gui::Context* ctx) : ctx_(ctx) {}
    void wake();
    void disarm();

private:
    mutable std::mutex mutex_;
    ulvar::gui::Context* ctx_;
};

// What the driver runs outside the GUI thread, and the clock and the desktop it
// uses; the product's defaults go to the network, the files and the desktop.
struct UpdateServices {
    std::function<std::uint64_t()> now;
    std::function<ReleaseCheck(std::string_view product, std::string_view version, ReleasePlatform)> feed;
    std::function<Result<std::filesystem::path, UpdateError>(std::string_view product, const Download&, ProgressSink&)>
        download;
    std::function<Status<UpdateError>(const std::optional<AppImageIdentity>&, const std::filesystem::path&,
                                      const Download&)>
        install;
    std::function<void(std::string_view product, std::string_view version, ReleasePlatform)> remove_download;
    std::function<std::optional<AppImageIdentity>()> stage;
    // At start-up, after stage: removes what killed downloads and
    // installations left (none given: nothing).
    std::function<void(std::string_view product, const std::optional<AppImageIdentity>&)> sweep;
    std::function<Status<UpdateError>(const std::filesystem::path&)> reveal;
    // Starts a worker; the product detaches a thread.
    std::function<void(std::function<void()>)> spawn;
};

UpdateServices default_update_services(const UpdateEndpoints& endpoints = default_endpoints());

// What a worker hands back: a phase, or a failure text.
using WorkerOutcome = std::variant<UpdatePhase, std::string>;

struct UpdateKitState {
    // Guarded by `mutex`.
    std::optional<AppImageIdentity> appimage;
    Prefs prefs;
    std::optional<std::filesystem::path> prefs_file;
    UpdatePhase phase;
    std::string product;
    std::string version;
    bool dialog_open = false;
    ReleasePlatform platform = ReleasePlatform::LinuxX64;

    // Set at creation, read without the lock.
    UpdateServices services;
    std::shared_ptr<UpdateWaker> waker;

    mutable std::mutex mutex;

    PrefsLocation location() const { return {product, prefs_file}; }
};

// How the state is made on the first frame; tests give their own.
struct UpdateKitSetup {
    std::optional<std::filesystem::path> prefs_file;
    UpdateServices services;
};

// Once per frame on the GUI thread, after the application's own actions.
void update_kit_frame(ulvar::gui::Context& ctx, std::string_view product, std::string_view version);
void update_kit_frame(ulvar::gui::Context& ctx, std::string_view product, std::string_view version,
                      const UpdateEndpoints& endpoints);
// `make_setup` is called only by the frame that creates the state.
void update_kit_frame(ulvar::gui::Context& ctx, std::string_view product, std::string_view version,
                      FunctionRef<UpdateKitSetup()> make_setup);

// The Help menu's entry; true in the frame in which it was chosen. Draws
// nothing before the state exists.
bool open_update_dialog(ulvar::gui::Ui& ui);

// The context's state, when the kit made one.
std::shared_ptr<UpdateKitState> update_kit_state(ulvar::gui::Context& ctx);

void start_check(const std::shared_ptr<UpdateKitState>& state, bool automatic);
void apply_worker_outcome(UpdateKitState& state, WorkerOutcome outcome, bool automatic);
// One of the dialog's requests; `shown` is the phase the dialog drew.
void carry_out_update_action(const std::shared_ptr<UpdateKitState>& state, const UpdateAction& action,
                             const UpdatePhase& shown);

struct RevealOptions {
    // A bus to use instead of the session bus.
    std::optional<std::string> bus_address;
};

// Reveals an existing regular file in the desktop's file manager: ShowItems of
// org.freedesktop.FileManager1 with the file's URI, else xdg-open on its folder.
Status<UpdateError> reveal_in_file_manager(const std::filesystem::path& path);
Status<UpdateError> reveal_in_file_manager(const std::filesystem::path& path, const RevealOptions& options);

}  // namespace orrin::update
