// The per-frame driver on a headless context, with the workers, the network,
// the installation and the desktop injected.
#include "orrin/update/ui/driver.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "orrin/base/files/temporary.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/update/testing/files.hpp"

namespace orrin::update {
namespace {

namespace fs = std::filesystem;
namespace gui = ulvar::gui;
using gui::testing::Harness;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The clock stands still here unless a test moves it, so the ages of checks come out exact.
constexpr std::uint64_t kNow = 2'000'000'000;

// The digest fits no real file, which does not matter because download and installation are both
// injected. The version is newer than the 0.1.7 that the frames claim to run.
Download offered() {
    return {"0.2.0",
            "orrin-vale-0.2.0-linux-x64.AppImage",
            1'234'567,
            std::string(64, 'a'),
            "https://downloads.example/orrin-vale-0.2.0-linux-x64.AppImage",
            "linux-x64",
            "x86_64",
            "appimage"};
}

// Writes the file as the kit stores it. Doubled braces are literal ones to fmt: stored(true, 5,
// "0.1.8") gives {"automatic":true,"last_check":5,"pending":"0.1.8"}, and without a version
// pending is null.
std::string stored(bool automatic, std::uint64_t last_check, const char* pending = nullptr) {
    return fmt::format(R"({{"automatic":{},"last_check":{},"pending":{}}})", automatic, last_check,
                       pending ? fmt::format("\"{}\"", pending) : "null");
}

// Joins a headless window, a preferences file on disk and fake services. Tests steer the fakes by
// setting members, draw frames, then look at the phase, the names on screen and the file.
class Kit : public ::testing::Test {
protected:
    fs::path prefs_file() const { return dir_.path() / "cfg" / "updates.json"; }
    void store(const std::string& json) {
        fs::create_directories(prefs_file().parent_path());
        write_file(prefs_file(), json);
    }
    // Dereferences the result unchecked, so it may be used only while the file is readable.
    Prefs on_disk() const { return *read_update_prefs(prefs_file()); }

    // The services capture this fixture and read its members when they are called, so a change
    // made between frames affects jobs already set up.
    UpdateKitSetup setup() {
        UpdateServices s;
        s.now = [this] { return now_; };
        s.feed = [this](std::string_view, std::string_view, ReleasePlatform) {
            ++feed_calls_;
            return feed_;
        };
        s.download = [this](std::string_view, const Download& release,
                            ProgressSink& sink) -> Result<fs::path, UpdateError> {
            // Reports 617,283 of 1,234,567 bytes and then all of them before the path is returned.
            sink.report(release.size / 2, release.size);
            sink.report(release.size, release.size);
            return downloaded_;
        };
        s.install = [this](const std::optional<AppImageIdentity>&, const fs::path&,
                           const Download&) -> Status<UpdateError> {
            // Reads the file in the middle of the installation, which shows whether the pending
            // version was written beforehand and not only afterwards.
            pending_during_install_ = on_disk().pending;
            if (install_error_) return fail(UpdateError::kit(*install_error_));
            return {};
        };
        s.remove_download = [this](std::string_view, std::string_view version, ReleasePlatform) {
            removed_.emplace_back(version);
        };
        s.stage = [] { return std::optional<AppImageIdentity>(); };
        s.sweep = [this](std::string_view, const std::optional<AppImageIdentity>&) { ++sweeps_; };
        s.reveal = [this](const fs::path& path) -> Status<UpdateError> {
            revealed_.push_back(path);
            if (reveal_error_) return fail(UpdateError::kit(*reveal_error_));
            return {};
        };
        // By default the job runs to its end on the calling thread, so its outcome is in place
        // when the call returns. With hold_workers_ set it waits for run_held, which stands for a
        // worker still busy.
        s.spawn = [this](std::function<void()> job) {
            if (hold_workers_) {
                held_.push_back(std::move(job));
            } else {
                job();
            }
        };
        return {prefs_file(), std::move(s)};
    }

    // One frame of an application whose Help menu holds the kit's entry.
    const gui::FullOutput& frame(std::vector<gui::Event> events = {}) {
        const UpdateKitSetup kit = setup();
        const gui::FullOutput& out = h_->run_frame(std::move(events), [&](gui::Context& ctx) {
            // The menu entry is drawn before the kit's own frame function, so in the very first
            // frame the kit has not yet run when the entry is asked for.
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) { chosen_ = open_update_dialog(ui); });
            update_kit_frame(ctx, "orrin-vale", "0.1.7", [&] { return kit; });
        });
        // Rebuilt for each frame, so shows and dialog_shown speak of the latest frame only.
        names_.clear();
        for (const gui::AccessNode& n : out.platform.accessibility) names_.push_back(n.name);
        last_ = out;
        return out;
    }
    // A modal is measured in its first frame and shows from the next.
    const gui::FullOutput& frames_until_shown() {
        frame();
        return frame();
    }
    bool shows(std::string_view name) const { return std::ranges::find(names_, name) != names_.end(); }
    // The dialog is drawn when its title shows twice: the menu entry and the header.
    bool dialog_shown() const { return std::ranges::count(names_, "Software Update") == 2; }
    // The state is found through the context, so replacing the harness gives a new state that
    // reads the file again.
    std::shared_ptr<UpdateKitState> state() { return update_kit_state(h_->ctx()); }
    // Returns a copy made under the lock. Tests store it in a variable before calling get_if,
    // since a pointer into the temporary would dangle.
    UpdatePhase phase() {
        auto s = state();
        std::lock_guard lock(s->mutex);
        return s->phase;
    }
    // Sets the flag directly rather than clicking the menu entry; the dialog then needs frames to
    // appear.
    void open_dialog() {
        auto s = state();
        std::lock_guard lock(s->mutex);
        s->dialog_open = true;
    }
    void run_held() {
        // The list is moved out first because a job may spawn another, which would grow held_
        // during the loop. Such a job waits for the next call.
        auto jobs = std::move(held_);
        held_.clear();
        for (auto& job : jobs) job();
    }

    TempDir dir_;
    // Replacing the harness plays the next start of the application, while the files in dir_ stay.
    std::unique_ptr<Harness> h_ = std::make_unique<Harness>();
    std::uint64_t now_ = kNow;
    ReleaseCheck feed_ = NoUpdate{};
    int feed_calls_ = 0;
    fs::path downloaded_ = "/cache/orrin-vale-0.2.0-linux-x64.AppImage";
    std::optional<std::string> install_error_;
    std::optional<std::string> pending_during_install_;
    std::optional<std::string> reveal_error_;
    std::vector<std::string> removed_;
    std::vector<fs::path> revealed_;
    int sweeps_ = 0;
    bool hold_workers_ = false;
    std::vector<std::function<void()>> held_;
    bool chosen_ = false;
    std::vector<std::string> names_;
    gui::FullOutput last_;
};

TEST_F(Kit, TheMenuEntryAppearsFromTheSecondFrame) {
    // The last check is stamped with the present time, so none is due and the phase stays idle.
    store(stored(true, kNow));
    frame();
    EXPECT_FALSE(shows("Software Update"));
    frame();
    EXPECT_TRUE(shows("Software Update"));
    EXPECT_FALSE(dialog_shown());
    EXPECT_TRUE(std::holds_alternative<phase::Idle>(phase()));
}

TEST_F(Kit, AnUnfinishedInstallationOpensTheDialogOnceAndClosingAcknowledgesIt) {
    // The pending version 0.1.8 differs from the running 0.1.7, so the installation did not take
    // effect.
    store(stored(true, kNow, "0.1.8"));
    frame();
    frame();
    EXPECT_TRUE(std::holds_alternative<phase::Incomplete>(phase()));
    EXPECT_TRUE(dialog_shown());
    EXPECT_TRUE(shows("Update did not complete"));
    // The download is kept, as the version it belongs to is not the one running.
    EXPECT_TRUE(removed_.empty());

    // Closing the dialog clears the pending version on disk, and that is why the next start below
    // stays quiet.
    frame({Harness::key(gui::Key::Escape)});
    EXPECT_TRUE(std::holds_alternative<phase::Idle>(phase()));
    EXPECT_EQ(on_disk().pending, std::nullopt);

    h_ = std::make_unique<Harness>();  // the next start
    frame();
    frame();
    EXPECT_FALSE(dialog_shown());
    EXPECT_TRUE(std::holds_alternative<phase::Idle>(phase()));
}

TEST_F(Kit, AnInstallationThatTookEffectIsClearedWithItsDownload) {
    // Pending equals the running version, so the installation succeeded and its download is no
    // longer needed.
    store(stored(true, kNow, "0.1.7"));
    frame();
    EXPECT_EQ(removed_, std::vector<std::string>{"0.1.7"});
    EXPECT_EQ(on_disk().pending, std::nullopt);
    EXPECT_TRUE(std::holds_alternative<phase::Idle>(phase()));
    frame();
    EXPECT_FALSE(dialog_shown());
}

TEST_F(Kit, AnUnreadableFileFailsWithTheAutomaticCheckOff) {
    store(R"({"automatic":true})");
    frame();
    frame();
    const UpdatePhase now_phase = phase();
    const auto* failure = std::get_if<phase::Failure>(&now_phase);
    ASSERT_NE(failure, nullptr);
    EXPECT_NE(failure->message.find("last_check"), std::string::npos);
    // The text does say automatic is true, but as last_check is missing nothing in the file is
    // acted on.
    EXPECT_EQ(feed_calls_, 0);
    EXPECT_FALSE(dialog_shown());
    // The file must stay byte for byte as it was, so the failure does not overwrite what the user
    // had.
    EXPECT_EQ(read_file(prefs_file()), R"({"automatic":true})");
}

// The first frame reads updates.json on the GUI thread, as the application's
// does: what is not a small regular file fails at once with a "cannot read"
// text that the dialog shows, the frames go on, and none holds more than a
// little memory (a link to /dev/zero once grew to gigabytes).
TEST_F(Kit, AnUpdatesFileThatIsNoSmallRegularFileFailsAtOnceAndTheWindowDraws) {
    for (const testing::HostileFile kind : testing::kHostileFiles) {
        SCOPED_TRACE(testing::hostile_file_name(kind));
        // Clears what the previous kind placed there, and the new harness below makes the kit read
        // the file afresh.
        fs::remove_all(prefs_file().parent_path());
        fs::create_directories(prefs_file().parent_path());
        testing::place_hostile_file(prefs_file(), kind);
        h_ = std::make_unique<Harness>();
        const auto started = std::chrono::steady_clock::now();
        {
            // The inner block limits the measurement to the first frame, the one that reads the
            // file. Its heap may grow by less than 16 MiB.
            const orrin::testing::HeapPeak peak;
            frame();
            EXPECT_LT(peak.growth(), std::int64_t{16} << 20);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        const UpdatePhase now_phase = phase();
        const auto* failure = std::get_if<phase::Failure>(&now_phase);
        ASSERT_NE(failure, nullptr);
        EXPECT_NE(failure->message.find("cannot read"), std::string::npos) << failure->message;
        open_dialog();
        frames_until_shown();
        EXPECT_TRUE(shows(failure->message));
        EXPECT_EQ(feed_calls_, 0);
    }
}

// A start removes the temporaries a killed write left beside updates.json
// and sweeps the download and AppImage folders once.
TEST_F(Kit, TheStartRemovesWhatKilledWritesLeft) {
    store(stored(true, kNow));
    auto killed = files::TemporaryFile::create(prefs_file().parent_path(), "updates.json");
    ASSERT_TRUE(killed);
    // The path is noted before release gives up the descriptor, so that the test can look for the
    // file afterwards.
    const fs::path left = killed->path();
    ::close(killed->release());  // as a SIGKILL leaves it: closed, still named
    frame();
    EXPECT_FALSE(fs::exists(left));
    EXPECT_EQ(sweeps_, 1);
    frame();
    // The sweep belongs to the start, so a second frame must not repeat it.
    EXPECT_EQ(sweeps_, 1);
}

TEST_F(Kit, AnAutomaticCheckOpensTheDialogOnlyWhenItFindsARelease) {
    // The numbers are positions in the UpdatePhase variant, so a change to the order of its
    // alternatives has to be followed here.
    const struct {
        const char* what;
        ReleaseCheck reply;
        std::size_t phase;
        bool opened;
    } cases[] = {
        {"nothing newer", NoUpdate{}, 2, false},
        {"failure", Failed{UpdateError::kit("offline")}, 8, false},
        {"release", Available{offered()}, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Exactly 86,400 seconds old, which already counts as due.
        store(stored(true, kNow - 86'400));
        h_ = std::make_unique<Harness>();
        feed_ = c.reply;
        frame();
        frames_until_shown();
        EXPECT_EQ(phase().index(), c.phase);
        EXPECT_EQ(dialog_shown(), c.opened);
        // The time is stamped after a failure too, so an unreachable feed is not asked again in
        // every frame.
        EXPECT_EQ(on_disk().last_check, kNow);
    }
    // Once stamped, later frames only ask to be woken when the day is over.
    const int calls = feed_calls_;
    now_ += 100;
    const auto& out = frame();
    EXPECT_EQ(feed_calls_, calls);
    (void)out;
}

TEST_F(Kit, AnIdleWindowAsksToBeWokenWhenTheDayIsOver) {
    // Of the day's 86,400 seconds 86,000 have passed, so 400 remain. The bounds below allow the
    // delay to fall short of that by less than a second.
    store(stored(true, kNow - 86'000));
    frame();
    const auto& out = frame();
    ASSERT_TRUE(out.repaint_delay.has_value());
    EXPECT_LE(*out.repaint_delay, 400.0);
    EXPECT_GT(*out.repaint_delay, 399.0);
    EXPECT_EQ(feed_calls_, 0);
}

TEST_F(Kit, AnotherInstanceSwitchingTheCheckOffMakesTheClaimNotDue) {
    store(stored(true, kNow));
    frame();
    // Changes the file behind the running kit, which still remembers the check as switched on.
    store(stored(false, kNow));
    // A day later the remembered values call for a check, but the claim goes by the file and finds
    // the switch off, so the feed is not asked.
    now_ += 86'400;
    frame();
    EXPECT_TRUE(std::holds_alternative<phase::Idle>(phase()));
    EXPECT_EQ(feed_calls_, 0);
    EXPECT_FALSE(dialog_shown());
    frame();  // the stored switch now holds: no further check
    EXPECT_EQ(feed_calls_, 0);
}

TEST_F(Kit, ClosingWhileDownloadingKeepsTheDownload) {
    store(stored(true, kNow));
    frame();
    apply_worker_outcome(*state(), UpdatePhase(phase::NewVersion{offered()}), false);
    open_dialog();
    frames_until_shown();
    EXPECT_TRUE(shows("Download update"));

    // Keeps the download job waiting, so that the dialog can be closed and opened again while the
    // phase is still downloading.
    hold_workers_ = true;
    carry_out_update_action(state(), action::StartDownload{offered()}, phase());
    frame({Harness::key(gui::Key::Escape)});
    frame();
    EXPECT_FALSE(dialog_shown());
    open_dialog();
    frames_until_shown();
    // The held job has reported nothing yet, so the reopened dialog shows the running download at
    // 0%.
    EXPECT_TRUE(std::ranges::any_of(last_.platform.accessibility, [](const gui::AccessNode& n) {
        return n.role == gui::Role::ProgressIndicator && n.name == "Downloading" && n.value == "0%";
    }));

    // The job now completes although the dialog was closed in between, and its result replaces the
    // downloading phase.
    run_held();
    const UpdatePhase now_phase = phase();
    const auto* done = std::get_if<phase::Downloaded>(&now_phase);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->path, downloaded_);
    EXPECT_EQ(done->error, std::nullopt);
    frame();
    EXPECT_TRUE(shows("Install update"));
    EXPECT_TRUE(shows("Show downloaded installer"));
}

TEST_F(Kit, AFailedRevealKeepsTheDownloadWithItsText) {
    store(stored(true, kNow));
    frame();
    const UpdatePhase downloaded = phase::Downloaded{offered(), downloaded_, std::nullopt};
    apply_worker_outcome(*state(), downloaded, false);
    reveal_error_ = "No file manager answered.";
    // The failure is written into the Downloaded phase instead of replacing it, so the path
    // survives and the dialog still offers the installation.
    carry_out_update_action(state(), action::ShowInstaller{downloaded_}, downloaded);
    EXPECT_EQ(revealed_, std::vector<fs::path>{downloaded_});
    const UpdatePhase now_phase = phase();
    const auto* d = std::get_if<phase::Downloaded>(&now_phase);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->error, "No file manager answered.");
    open_dialog();
    frames_until_shown();
    EXPECT_TRUE(shows("No file manager answered."));
    EXPECT_TRUE(shows("Install update"));
}

TEST_F(Kit, AnInstallationRecordsThePendingVersionAndWithdrawsItOnFailure) {
    store(stored(true, kNow));
    frame();
    install_error_ = "Run the installed AppImage to update it in place.";
    carry_out_update_action(state(), action::StartInstall{offered(), downloaded_},
                            phase::Downloaded{offered(), downloaded_, std::nullopt});
    // Recorded before the installer runs, so an interruption halfway is noticed at the next start.
    // After a plain failure it is withdrawn, or that start would report an unfinished update.
    EXPECT_EQ(pending_during_install_, "0.2.0");
    EXPECT_EQ(on_disk().pending, std::nullopt);
    const UpdatePhase now_phase = phase();
    const auto* d = std::get_if<phase::Downloaded>(&now_phase);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->error, install_error_);

    install_error_.reset();
    // Tries again from the phase that carries the error. This time the pending version stays on
    // disk, for the next start to compare with the version it runs.
    carry_out_update_action(state(), action::StartInstall{offered(), downloaded_}, phase());
    EXPECT_TRUE(std::holds_alternative<phase::Ready>(phase()));
    EXPECT_EQ(on_disk().pending, "0.2.0");
}

TEST_F(Kit, AWorkerFinishingAfterTheContextIsGoneTouchesNothing) {
    store(stored(true, kNow));
    frame();
    hold_workers_ = true;
    // This copy keeps the state alive once the harness is gone, and the check below has to use it
    // because phase() would go through the destroyed context.
    std::shared_ptr<UpdateKitState> kept = state();
    start_check(kept, false);
    ASSERT_EQ(held_.size(), 1u);
    h_.reset();
    run_held();
    std::lock_guard lock(kept->mutex);
    // The late job still stores its outcome, up to date because the feed has no update, in the
    // state it shares.
    EXPECT_TRUE(std::holds_alternative<phase::UpToDate>(kept->phase));
}

}  // namespace
}  // namespace orrin::update
