/*
 * Runs ShellCore without a window, on a data folder redirected into a temporary one, and checks
 * when it saves, what reaches store.json and what it reports. Time is passed in as plain numbers,
 * so no test has to wait for the save interval. CountingApp writes its save count under
 * "app.saves", which lets a test read from the file which save produced it. StoreFile, opened on
 * the same path, plays the part of a second running instance. A core goes through start(), then
 * frame() or save(), then finish(), which saves once more.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "temp_dir.hpp"

#include "orrin/ulvar/kit/i18n/window.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"
#include "orrin/ulvar/shell/shell.hpp"

namespace gui = orrin::ulvar::gui;
namespace kit = orrin::ulvar::kit;
namespace shell = orrin::ulvar::shell;

namespace {

// The counters belong to the test and are reached by pointer, because the app itself is handed
// over to the core as a unique_ptr.
struct CountingApp final : shell::App {
    int* saves;
    int* exits;
    CountingApp(int* s, int* e) : saves(s), exits(e) {}
    void update(gui::Context&, shell::ShellFrame&) override {}
    void save(shell::Store* store) override {
        // Counted before the write, so the first save stores "1". The store is null when the core
        // could not read its file; the save still counts.
        ++*saves;
        if (store != nullptr) store->set("app.saves", std::to_string(*saves));
    }
    void on_exit() override { ++*exits; }
};

// XDG_DATA_HOME in a temporary folder while the test runs.
class DataHome {
public:
    // The member dir_ is initialised before this body runs, so the folder already exists when the
    // variable is set.
    DataHome() { ::setenv("XDG_DATA_HOME", dir_.path().c_str(), 1); }
    std::filesystem::path store() const { return dir_.path() / "Test App" / "store.json"; }

private:
    shell::testing::TempDir dir_{"ulvar-shell-data"};
};

using shell::testing::read_file;

// A core started on the data home and finished: what it reported, the store
// the app was offered, and how often the app saved.
struct CoreRun {
    std::vector<std::string> reports;
    // The core is gone by the time a caller sees this pointer, so it may be compared with null but
    // not followed.
    shell::Store* offered = nullptr;
    int saves = 0;
};

CoreRun start_and_finish() {
    CoreRun run;
    int exits = 0;
    // A non-null marker that is never followed: if the creator were not called, offered would keep
    // it and the tests' check for nullptr would fail.
    run.offered = reinterpret_cast<shell::Store*>(1);
    shell::ShellCore core("Test App", [&](const shell::ShellError& e) { run.reports.push_back(e.message()); });
    core.start(
        [&](shell::CreationContext& cc) {
            run.offered = cc.store;
            return std::make_unique<CountingApp>(&run.saves, &exits);
        },
        0.0);
    core.finish();
    return run;
}

}  // namespace

TEST(ShellCoreTest, SavesEveryIntervalOnItsClockAndAtExit) {
    DataHome home;
    int saves = 0, exits = 0;
    shell::ShellCore core("Test App", nullptr);
    // The start time of 100 is what the first save interval counts from, not zero.
    core.start([&](shell::CreationContext&) { return std::make_unique<CountingApp>(&saves, &exits); }, 100.0);
    gui::FullOutput out;
    for (const double now : {100.0, 110.0, 129.9}) {
        gui::RawInput raw;
        EXPECT_TRUE(core.frame(raw, now, out));
    }
    EXPECT_EQ(saves, 0);
    // Starting and drawing frames does not create the file; the first save does.
    EXPECT_FALSE(std::filesystem::exists(home.store()));
    // The next save is due at 100 + 30 = 130, so 0.1 seconds remain.
    EXPECT_NEAR(core.until_save(129.9), 0.1, 1e-9);
    gui::RawInput raw;
    // Exactly 30 seconds after the start counts as due.
    core.frame(raw, 130.0, out);
    EXPECT_EQ(saves, 1);
    EXPECT_NE(read_file(home.store()).find("\"app.saves\": \"1\""), std::string::npos);
    EXPECT_NE(read_file(home.store()).find("\"ulvar.gui-memory.v1\""), std::string::npos);
    // The interval restarts at the last save: 159 is 29 seconds after 130 and too early, 160 is
    // due.
    core.frame(raw, 159.0, out);
    EXPECT_EQ(saves, 1);
    core.frame(raw, 160.0, out);
    EXPECT_EQ(saves, 2);
    // Saves without regard to the interval: the last save was at 160 and no later time has been
    // passed in.
    core.finish();
    EXPECT_EQ(saves, 3);
    EXPECT_EQ(exits, 1);
    EXPECT_NE(read_file(home.store()).find("\"app.saves\": \"3\""), std::string::npos);
}

TEST(ShellCoreTest, GuiMemorySurvivesARestart) {
    DataHome home;
    int saves = 0, exits = 0;
    const auto creator = [&](shell::CreationContext&) { return std::make_unique<CountingApp>(&saves, &exits); };
    {
        // The block ends the first core before the second one starts, so the language can only
        // arrive through the file.
        shell::ShellCore core("Test App", nullptr);
        core.start(creator, 0.0);
        kit::set_kit_language(core.ctx(), kit::Language::ChineseSimplified);
        core.finish();
    }
    shell::ShellCore again("Test App", nullptr);
    again.start(creator, 0.0);
    EXPECT_EQ(again.ctx().memory().get_persisted<std::string>(kit::fixed_id(kit::kLanguageSelectionKey)), "zh-CN");
}

TEST(ShellCoreTest, AnUnreadableStoreIsReportedKeptAndNotOffered) {
    DataHome home;
    std::filesystem::create_directories(home.store().parent_path());
    // Cut short, and with a number where a store holds text, so it cannot be read as a store.
    const std::string garbage = "{\"ulvar.gui-memory.v1\": 12";
    std::ofstream(home.store(), std::ios::binary) << garbage;
    const CoreRun run = start_and_finish();
    EXPECT_EQ(run.offered, nullptr);
    // One report for the whole run: the save in finish() does not repeat what start() reported.
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_NE(run.reports[0].find("store.json"), std::string::npos) << run.reports[0];
    EXPECT_NE(run.reports[0].find("line 1 column"), std::string::npos) << run.reports[0];
    EXPECT_EQ(run.saves, 1) << "the save hook still runs, with no store";
    EXPECT_EQ(read_file(home.store()), garbage);
}

// A store path that is a FIFO, a folder or a huge file: reported at once, the
// program starts without a store, and the path is left as it was.
TEST(ShellCoreTest, AStoreThatIsNoRegularFileOrTooLargeIsReportedAndKept) {
    for (const std::string kind : {"fifo", "folder", "huge"}) {
        DataHome home;
        std::filesystem::create_directories(home.store().parent_path());
        if (kind == "fifo") {
            ASSERT_EQ(::mkfifo(home.store().c_str(), 0600), 0);
        }
        if (kind == "folder") std::filesystem::create_directory(home.store());
        if (kind == "huge") {
            std::ofstream(home.store(), std::ios::binary) << "{}";
            // 1 GiB, far above the 16 MiB limit. Only the size matters; the content would start as
            // valid JSON.
            std::filesystem::resize_file(home.store(), std::uintmax_t{1} << 30);
        }
        const auto started = std::chrono::steady_clock::now();
        const CoreRun run = start_and_finish();
        // The time covers start and finish together, so the save at the end must not hang on the
        // path or read it whole either.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << kind;
        EXPECT_EQ(run.offered, nullptr) << kind;
        ASSERT_EQ(run.reports.size(), 1u) << kind;
        EXPECT_NE(run.reports[0].find(kind == "huge" ? "exceeds 16 MiB" : "not a regular file"), std::string::npos)
            << run.reports[0];
        EXPECT_EQ(run.saves, 1) << kind;
        // symlink_status does not follow links, so a link put in place of the FIFO would not pass
        // as one.
        const auto status = std::filesystem::symlink_status(home.store());
        if (kind == "fifo") {
            EXPECT_TRUE(std::filesystem::is_fifo(status));
        }
        if (kind == "folder") {
            EXPECT_TRUE(std::filesystem::is_empty(home.store()));
        }
        if (kind == "huge") {
            EXPECT_EQ(std::filesystem::file_size(home.store()), std::uintmax_t{1} << 30);
        }
    }
}

// A core on the data home, started with a counting app.
struct StartedCore {
    // The order of the members matters. The data home must be set before the core looks for its
    // store, and reports and the counters must exist before the core that calls back into them and
    // outlive it. The callbacks capture this, so the object must stay where it is; the uncopyable
    // TempDir inside home sees to that.
    DataHome home;
    std::vector<std::string> reports;
    int saves = 0, exits = 0;
    shell::ShellCore core{"Test App", [this](const shell::ShellError& e) { reports.push_back(e.message()); }};
    StartedCore() {
        core.start([this](shell::CreationContext&) { return std::make_unique<CountingApp>(&saves, &exits); }, 0.0);
    }
};

// Another instance flushes between this one's saves: each save first takes
// in the file, so the other's keys survive, its removals stay removed, and
// only the keys this instance set since its last flush are written over it.
TEST(ShellCoreTest, EachSaveTakesInAnotherInstancesFlushUnderItsOwnChanges) {
    StartedCore started;
    const DataHome& home = started.home;
    shell::ShellCore& core = started.core;
    std::vector<std::string>& reports = started.reports;
    // Creates the file with "app.saves" at "1", so that the other instance has something to open.
    core.save();
    // Opens the file afresh, changes it and flushes. An ASSERT in here leaves only this lambda,
    // not the test.
    const auto other_flush = [&](auto change) {
        auto other = shell::StoreFile::open(home.store());
        ASSERT_TRUE(other.has_value());
        change(other->store());
        ASSERT_TRUE(other->flush().has_value());
    };
    // One key this core has never seen and one that it sets at each save: the first must be taken
    // over, the second must lose.
    other_flush([](shell::Store& s) {
        s.set("other.key", "theirs");
        s.set("app.saves", "theirs");
    });
    core.save();
    auto on_disk = shell::StoreFile::open(home.store());
    ASSERT_TRUE(on_disk.has_value());
    EXPECT_EQ(on_disk->store().get("other.key"), "theirs");
    EXPECT_EQ(on_disk->store().get("app.saves"), "2") << "a key this instance set wins";
    EXPECT_TRUE(on_disk->store().get(shell::kGuiMemoryKey));
    EXPECT_EQ(core.store()->get("other.key"), "theirs") << "the hook sees what is on disk";

    // Another instance's removal: the file without its key.
    std::ofstream(home.store(), std::ios::binary | std::ios::trunc) << "{\"app.saves\": \"2\"}";
    // "other.key" is still in this core's memory from the save before. It was taken in and not set
    // here, so its absence from the file now removes it.
    core.save();
    on_disk = shell::StoreFile::open(home.store());
    ASSERT_TRUE(on_disk.has_value());
    EXPECT_FALSE(on_disk->store().get("other.key")) << "another instance's removal is not undone";
    EXPECT_EQ(on_disk->store().get("app.saves"), "3");
    EXPECT_TRUE(reports.empty());
}

// A file that no longer reads is reported at the save and not written over;
// the in-memory store is kept and written once the file reads again.
TEST(ShellCoreTest, AStoreThatTurnedUnreadableIsReportedAtTheSaveAndNotWritten) {
    StartedCore started;
    const DataHome& home = started.home;
    shell::ShellCore& core = started.core;
    std::vector<std::string>& reports = started.reports;
    core.save();
    const std::string garbage = "{\"app.saves\": 12";
    std::ofstream(home.store(), std::ios::binary | std::ios::trunc) << garbage;
    // The app's hook still runs and raises the in-memory count to 2; only the write to the file is
    // held back.
    core.save();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("store.json"), std::string::npos) << reports[0];
    EXPECT_EQ(read_file(home.store()), garbage);
    EXPECT_EQ(core.store()->get("app.saves"), "2");
    // A missing file reads as an empty store, so nothing stands in the way of the next write.
    std::filesystem::remove(home.store());
    core.finish();
    const auto on_disk = shell::StoreFile::open(home.store());
    ASSERT_TRUE(on_disk.has_value());
    EXPECT_EQ(on_disk->store().get("app.saves"), "3");
    // The successful save adds no report to the earlier one.
    EXPECT_EQ(reports.size(), 1u);
}
