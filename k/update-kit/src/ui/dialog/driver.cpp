/*
 * Runs the update flow inside the GUI: update_kit_frame creates the shared state on its first
 * call, then in each frame copies it under the mutex, starts a daily check when due, draws the
 * dialog from the copy and carries out the chosen actions. Checks, downloads and installations run
 * as worker jobs that own a share of the state. They finish through apply_worker_outcome, which
 * stores the next phase and requests a repaint. The mutex guards the phase, the preferences and
 * the open flag; file work and requests happen outside it. Setting a busy phase before a worker
 * starts keeps the next frame from starting an automatic check beside it.
 */
#include "orrin/update/ui/driver.hpp"

#include <chrono>
#include <exception>
#include <thread>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/kit/menu/item.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"
#include "orrin/update/ui/dialog.hpp"
#include "orrin/update/ui/texts.hpp"

namespace orrin::update {
namespace {

namespace gui = ulvar::gui;

constexpr std::uint64_t kOneDay = 86'400;

// The kit's context extension: keeps the state as long as the context and
// disarms its waker when the context removes it.
class UpdateKitPlugin final : public gui::Plugin {
public:
    explicit UpdateKitPlugin(std::shared_ptr<UpdateKitState> state) : state_(std::move(state)) {}
    // Workers can outlive the context because they share the state, and the waker holds a plain
    // pointer to the context. Disarming it here keeps a late wake from using a destroyed context.
    ~UpdateKitPlugin() override { state_->waker->disarm(); }
    std::string_view debug_name() const override { return "Website updates"; }
    const std::shared_ptr<UpdateKitState>& state() const noexcept { return state_; }

private:
    std::shared_ptr<UpdateKitState> state_;
};

template <class P>
bool is(const UpdatePhase& phase) {
    return std::holds_alternative<P>(phase);
}

// Builds the state before another thread can see it, so no lock is taken. Leftover temporaries go
// first, then the preferences decide the starting phase, and staging must precede the sweep, which
// receives its result.
std::shared_ptr<UpdateKitState> create_state(gui::Context& ctx, std::string_view product, std::string_view version,
                                             const UpdateKitSetup& setup) {
    auto state = std::make_shared<UpdateKitState>();
    state->services = setup.services;
    state->product = std::string(product);
    state->version = std::string(version);
    state->prefs_file = setup.prefs_file;
    state->waker = std::make_shared<UpdateWaker>(&ctx);
    // What a killed write (or a quit during a download) left goes now.
    remove_stale_prefs_temporaries(state->location());
    auto loaded = load_update_prefs(state->location(), version);
    if (!loaded) {
        // The switch stays off until restart: the file is never overwritten while unreadable.
        state->prefs = Prefs{false, 0, std::nullopt};
        state->phase = phase::Failure{loaded.error().message()};
    } else {
        // When set, stale names a version whose downloaded file is no longer wanted.
        if (loaded->stale) state->services.remove_download(product, *loaded->stale, ReleasePlatform::LinuxX64);
        state->prefs = std::move(loaded->prefs);
        // A pending version that survived loading means an installation was recorded but not
        // completed, so the dialog opens by itself to say so.
        state->dialog_open = state->prefs.pending.has_value();
        state->phase = state->dialog_open ? UpdatePhase(phase::Incomplete{}) : UpdatePhase(phase::Idle{});
    }
    state->appimage = state->services.stage();
    // An empty sweep is skipped. The other services are called without such a test, so a setup
    // must supply them.
    if (state->services.sweep) state->services.sweep(product, state->appimage);
    state->platform = ReleasePlatform::LinuxX64;
    return state;
}

// Runs `job` on a worker; a worker that cannot be started fails the operation.
void spawn_worker(const std::shared_ptr<UpdateKitState>& state, std::function<void()> job) {
    // Without this catch, a failed start would leave the phase at Checking, Downloading or
    // Installing with nobody to end it. Call this with the mutex free, because the failure path
    // locks it.
    try {
        state->services.spawn(std::move(job));
    } catch (const std::exception& e) {
        apply_worker_outcome(*state, WorkerOutcome(std::string(e.what())), false);
    }
}

void check_worker(const std::shared_ptr<UpdateKitState>& state, PrefsLocation where, std::string version,
                  ReleasePlatform platform, bool automatic) {
    // The lambda turns each way out of the check into one outcome, so the result is applied in a
    // single place.
    WorkerOutcome outcome = [&]() -> WorkerOutcome {
        auto claim = claim_update_check(where, automatic, [&] { return state->services.now(); });
        if (!claim) return claim.error().message();
        {
            std::lock_guard lock(state->mutex);
            // The claimed preferences are taken over even when no check is due, since
            // update_kit_frame computes its next wait from their last_check.
            state->prefs = claim->prefs;
        }
        if (!claim->due) return UpdatePhase(phase::Idle{});
        ReleaseCheck check = state->services.feed(where.product_id, version, platform);
        if (std::holds_alternative<NoUpdate>(check)) return UpdatePhase(phase::UpToDate{});
        if (auto* available = std::get_if<Available>(&check)) {
            return UpdatePhase(phase::NewVersion{std::move(available->download)});
        }
        return std::get<Failed>(check).error.message();
    }();
    apply_worker_outcome(*state, std::move(outcome), automatic);
}

void download_worker(const std::shared_ptr<UpdateKitState>& state, Download release, std::string product) {
    // A plain pointer is enough for the sink, because the state parameter keeps the object alive
    // for the whole download call.
    UpdateKitState* s = state.get();
    ProgressSink sink{std::chrono::steady_clock::now(),
                      [s, size = release.size](std::uint64_t received, std::uint64_t) {
                          {
                              // The inner block releases the state's mutex before the wake, so the
                              // two locks are not nested.
                              std::lock_guard lock(s->mutex);
                              s->phase = phase::Downloading{received, size};
                          }
                          s->waker->wake();
                      }};
    auto path = state->services.download(product, release, sink);
    // The release is moved into the outcome only after the download has finished reading it.
    WorkerOutcome outcome = path
                                ? WorkerOutcome(UpdatePhase(phase::Downloaded{std::move(release), *path, std::nullopt}))
                                : WorkerOutcome(path.error().message());
    apply_worker_outcome(*state, std::move(outcome), false);
}

void install_worker(const std::shared_ptr<UpdateKitState>& state, Download release, std::filesystem::path path,
                    PrefsLocation where, std::optional<AppImageIdentity> appimage) {
    std::optional<std::string> failure;
    // The pending version is recorded before installing, so that an installation cut short can be
    // reported at the next start. If recording fails, nothing is installed.
    if (auto recorded = record_pending_update(where, release.version); !recorded) {
        failure = recorded.error().message();
    } else if (auto installed = state->services.install(appimage, path, release); !installed) {
        failure = installed.error().message();
    }
    WorkerOutcome outcome = UpdatePhase(phase::Ready{});
    // A failed attempt withdraws its pending record, or the next start would report it as
    // unfinished. Going back to Downloaded keeps the file and shows the message beside it. The
    // version must be read before the release is moved.
    if (failure) {
        (void)clear_pending_update(where, release.version);
        outcome = UpdatePhase(phase::Downloaded{std::move(release), std::move(path), std::move(failure)});
    }
    apply_worker_outcome(*state, std::move(outcome), false);
}

std::uint64_t seconds_until_check(std::uint64_t now, std::uint64_t last_check) {
    // A clock set back, or more than a day gone by, makes the check due at once. With last_check
    // 100000, a now of 103600 leaves 82800 seconds, 186400 leaves 0, and 90000 also gives 0
    // instead of wrapping.
    if (now < last_check || now - last_check > kOneDay) return 0;
    return kOneDay - (now - last_check);
}

}  // namespace

void UpdateWaker::wake() {
    // The lock is held through the repaint request, so disarm waits for a wake in progress, and
    // once it has returned no wake can reach the context.
    std::lock_guard lock(mutex_);
    if (ctx_ != nullptr) ctx_->request_repaint();
}

void UpdateWaker::disarm() {
    std::lock_guard lock(mutex_);
    ctx_ = nullptr;
}

UpdateServices default_update_services(const UpdateEndpoints& endpoints) {
    UpdateServices s;
    s.now = [] { return unix_now_seconds(); };
    // The endpoints are captured by value, because the services outlive the caller's reference.
    s.feed = [endpoints](std::string_view product, std::string_view version, ReleasePlatform platform) {
        return request_release_feed(product, version, platform, endpoints);
    };
    s.download = [endpoints](std::string_view product, const Download& release, ProgressSink& sink) {
        return download_release(product, release, sink, endpoints);
    };
    s.install = [](const std::optional<AppImageIdentity>& identity, const std::filesystem::path& file,
                   const Download& release) { return install_release(identity, file, release); };
    s.remove_download = [](std::string_view product, std::string_view version, ReleasePlatform platform) {
        remove_installed_download(product, version, platform);
    };
    s.stage = [] { return stage_appimage(); };
    s.sweep = [](std::string_view product, const std::optional<AppImageIdentity>& appimage) {
        remove_stale_download_temporaries(product);
        if (appimage) remove_stale_staged_appimages(*appimage);
    };
    s.reveal = [](const std::filesystem::path& path) { return reveal_in_file_manager(path); };
    // Nobody joins the thread. An exception leaving a job would end the process, as spawn_worker
    // catches only a failed start, so jobs have to turn their errors into outcomes.
    s.spawn = [](std::function<void()> job) { std::thread(std::move(job)).detach(); };
    return s;
}

std::shared_ptr<UpdateKitState> update_kit_state(gui::Context& ctx) {
    auto handle = ctx.plugin<UpdateKitPlugin>();
    // There is no state until update_kit_frame has run once in this context.
    if (!handle) return nullptr;
    return handle->lock()->state();
}

void start_check(const std::shared_ptr<UpdateKitState>& state, bool automatic) {
    PrefsLocation where;
    std::string version;
    ReleasePlatform platform;
    {
        std::lock_guard lock(state->mutex);
        state->phase = phase::Checking{};
        // Moving the time forward now also covers a worker that cannot start or cannot claim the
        // check: the phase becomes Failure, which permits automatic checks, and an old time would
        // start another one in the next frame.
        state->prefs.last_check = state->services.now();
        where = {state->product, state->prefs_file};
        version = state->version;
        platform = state->platform;
    }
    // The worker's location views the state's product text, which never changes.
    spawn_worker(state, [state, where, version, platform, automatic] {
        check_worker(state, where, version, platform, automatic);
    });
}

// Stores a worker's result: a phase is taken as it is, a text becomes a Failure. The caller must
// not hold the mutex, which is locked here up to twice with the file work in between.
void apply_worker_outcome(UpdateKitState& state, WorkerOutcome outcome, bool automatic) {
    std::optional<Prefs> stored;
    const auto* phase_out = std::get_if<UpdatePhase>(&outcome);
    if (phase_out != nullptr && is<phase::UpToDate>(*phase_out)) {
        std::optional<std::string> pending;
        PrefsLocation where;
        {
            std::lock_guard lock(state.mutex);
            pending = state.prefs.pending;
            where = state.location();
        }
        // Being up to date settles a pending installation, so its record is cleared. If that
        // fails, the preferences in memory stay as they were.
        if (pending) {
            if (auto cleared = clear_pending_update(where, *pending)) stored = std::move(*cleared);
        }
    }
    {
        std::lock_guard lock(state.mutex);
        if (stored) state.prefs = std::move(*stored);
        if (phase_out != nullptr) {
            // Only an automatic check opens the dialog by itself, and only if the switch is still
            // on, since the user may have turned it off while the check ran.
            if (automatic && state.prefs.automatic && is<phase::NewVersion>(*phase_out)) state.dialog_open = true;
            state.phase = std::move(*phase_out);
        } else {
            state.phase = phase::Failure{std::move(std::get<std::string>(outcome))};
        }
    }
    state.waker->wake();
}

namespace {}  // namespace

void carry_out_update_action(const std::shared_ptr<UpdateKitState>& state, const UpdateAction& a,
                             const UpdatePhase& shown) {
    // The branch is picked at compile time by action type, and a type without a branch does
    // nothing. The branches lock the mutex themselves, so it must be free here.
    std::visit(
        [&]<class A>(const A& act) {
            if constexpr (std::is_same_v<A, action::SetAutomatic>) {
                PrefsLocation where;
                {
                    std::lock_guard lock(state->mutex);
                    where = state->location();
                }
                auto written = set_automatic_checks(where, act.on);
                std::lock_guard lock(state->mutex);
                // The preferences are replaced by what the write returned. After a failure the old
                // ones stay, so the switch keeps its stored position and the dialog shows the
                // error.
                if (written) {
                    state->prefs = std::move(*written);
                } else {
                    state->phase = phase::Failure{written.error().message()};
                }
            } else if constexpr (std::is_same_v<A, action::Check>) {
                start_check(state, false);
            } else if constexpr (std::is_same_v<A, action::StartDownload>) {
                std::string product_id;
                {
                    std::lock_guard lock(state->mutex);
                    // Set before the worker starts, so the next frame shows zero of the full size
                    // without waiting for the first report.
                    state->phase = phase::Downloading{0, act.release.size};
                    product_id = state->product;
                }
                spawn_worker(
                    state, [state, release = act.release, product_id] { download_worker(state, release, product_id); });
            } else if constexpr (std::is_same_v<A, action::StartInstall>) {
                std::optional<AppImageIdentity> appimage;
                PrefsLocation where;
                {
                    std::lock_guard lock(state->mutex);
                    state->phase = phase::Installing{};
                    // The worker gets its own copies and needs no lock to read them during the
                    // installation.
                    appimage = state->appimage;
                    where = state->location();
                }
                spawn_worker(state, [state, release = act.release, path = act.path, where, appimage] {
                    install_worker(state, release, path, where, appimage);
                });
            } else if constexpr (std::is_same_v<A, action::ShowInstaller>) {
                auto revealed = state->services.reveal(act.path);
                const auto* d = std::get_if<phase::Downloaded>(&shown);
                // The message is attached to the phase this frame displayed; if that was not a
                // finished download, the failure is dropped.
                if (!revealed && d != nullptr) {
                    std::lock_guard lock(state->mutex);
                    state->phase = phase::Downloaded{d->release, d->path, revealed.error().message()};
                }
            }
        },
        a);
}

namespace {

// Closing acknowledges an unfinished installation: it is not reported again.
void close_dialog(const std::shared_ptr<UpdateKitState>& state) {
    std::optional<std::string> acknowledged;
    PrefsLocation where;
    {
        std::lock_guard lock(state->mutex);
        state->dialog_open = false;
        // Closing in another phase leaves it alone, so a running download or installation
        // continues without the dialog.
        if (is<phase::Incomplete>(state->phase)) {
            state->phase = phase::Idle{};
            acknowledged = std::move(state->prefs.pending);
            // A moved-from optional still holds a value, so it has to be emptied explicitly.
            state->prefs.pending.reset();
        }
        where = state->location();
    }
    if (!acknowledged) return;
    if (auto cleared = clear_pending_update(where, *acknowledged)) {
        std::lock_guard lock(state->mutex);
        state->prefs = std::move(*cleared);
    }
}

}  // namespace

void update_kit_frame(gui::Context& ctx, std::string_view product, std::string_view version,
                      FunctionRef<UpdateKitSetup()> make_setup) {
    // Other viewports are ignored, so the flow runs from the root one alone.
    if (ctx.viewport() != gui::kRootViewport) return;
    std::shared_ptr<UpdateKitState> state = update_kit_state(ctx);
    if (!state) {
        // The setup is requested once; a product, version or setup passed in later frames has no
        // effect on the existing state.
        state = create_state(ctx, product, version, make_setup());
        ctx.add_plugin(std::make_unique<UpdateKitPlugin>(state));
    }

    UpdatePhase shown;
    Prefs prefs;
    bool open = false;
    std::string running;
    {
        // Workers can change the state while the dialog is drawn. This copy gives the whole frame
        // one consistent phase without holding the lock.
        std::lock_guard lock(state->mutex);
        shown = state->phase;
        prefs = state->prefs;
        open = state->dialog_open;
        if (open) running = state->version;
    }

    // The remaining phases hold running work, an offer or an unfinished installation, which an
    // automatic check would overwrite.
    if (prefs.automatic && (is<phase::Idle>(shown) || is<phase::UpToDate>(shown) || is<phase::Failure>(shown))) {
        const std::uint64_t left = seconds_until_check(state->services.now(), prefs.last_check);
        if (left > 0) {
            // A GUI without input may not draw, so a timed repaint brings the next check about.
            // This happens with the dialog closed too.
            ctx.request_repaint_after(static_cast<double>(left));
        } else {
            start_check(state, true);
            // The copy predates start_check, so it is updated for the dialog drawn below.
            shown = phase::Checking{};
        }
    }
    if (!open) return;

    const DialogOutcome result = show_update_dialog(ctx, gui::id_of("brenik.website.update"), running, prefs.automatic,
                                                    shown, update_texts(ctx));
    // Actions come before closing, so close_dialog sees the phase they set: a check started from
    // Incomplete is not taken for an acknowledgement.
    for (const UpdateAction& a : result.actions) carry_out_update_action(state, a, shown);
    if (result.closed) close_dialog(state);
}

void update_kit_frame(gui::Context& ctx, std::string_view product, std::string_view version) {
    update_kit_frame(ctx, product, version, default_endpoints());
}

void update_kit_frame(gui::Context& ctx, std::string_view product, std::string_view version,
                      const UpdateEndpoints& endpoints) {
    // Capturing by reference is enough, because the callback runs within this call and the
    // services copy the endpoints.
    update_kit_frame(ctx, product, version, [&] {
        return UpdateKitSetup{std::nullopt, default_update_services(endpoints)};
    });
}

// Draws the menu item and returns true only in the frame it is clicked. Its icon differs while a
// new or downloaded release is waiting.
bool open_update_dialog(gui::Ui& ui) {
    std::shared_ptr<UpdateKitState> state = update_kit_state(ui.ctx());
    if (!state) return false;
    bool offered = false;
    {
        std::lock_guard lock(state->mutex);
        offered = is<phase::NewVersion>(state->phase) || is<phase::Downloaded>(state->phase);
    }
    ulvar::kit::MenuItem item = ulvar::kit::MenuItem::from_label(std::string(update_texts(ui.ctx()).title));
    item.icon = static_cast<ulvar::kit::KitIcon>(offered ? 61 : 93);
    if (!ulvar::kit::menu_item(ui, item).clicked()) return false;
    {
        std::lock_guard lock(state->mutex);
        state->dialog_open = true;
    }
    gui::popup::close_all(ui.ctx());
    return true;
}

}  // namespace orrin::update
