// The preferences file on temporary folders with an injected wall clock.
#include "orrin/update/prefs/prefs.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "orrin/base/files/temporary.hpp"
#include "orrin/testing/killed_writes.hpp"
#include "orrin/update/testing/files.hpp"

namespace orrin::update {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The preferences live two folders below the temporary one, and neither folder exists until a test
// calls store or the code under test creates them. That lets a test see whether an operation
// touched the disk at all.
class PrefsFile : public ::testing::Test {
protected:
    fs::path folder() const { return dir_.path() / "cfg" / "orrin-vale"; }
    fs::path file() const { return folder() / "updates.json"; }
    PrefsLocation where() const { return {"orrin-vale", file()}; }
    // The text is written directly, without the library's own writer, so a test can plant records
    // in another key order or ones the reader refuses. No lock file is made here.
    void store(std::string_view json) {
        fs::create_directories(folder());
        write_file(file(), json);
    }
    Prefs loaded(std::string_view running) {
        auto r = load_update_prefs(where(), running);
        // A fatal assertion needs a function returning void, so a failure is recorded here and
        // default preferences are returned to let the test go on.
        EXPECT_TRUE(r) << r.error().message();
        return r ? r->prefs : Prefs{};
    }

    TempDir dir_;
};

TEST(UpdatePrefsPath, FollowsTheXdgRule) {
    const fs::path tail = fs::path("brenik-software") / "orrin-vale" / "updates.json";
    EXPECT_EQ(update_prefs_path_from("orrin-vale", "/x/cfg", "/home/a", "/pw"), fs::path("/x/cfg") / tail);
    // A relative configuration folder is ignored, and the .config folder under the home directory
    // is used instead.
    EXPECT_EQ(update_prefs_path_from("orrin-vale", "rel/cfg", "/home/a", "/pw"), fs::path("/home/a/.config") / tail);
    // An empty home counts as unset, like a null one, and the next argument takes its place. When
    // that is empty too, there is no path at all, as the next line shows.
    EXPECT_EQ(update_prefs_path_from("orrin-vale", nullptr, "", "/pw"), fs::path("/pw/.config") / tail);
    EXPECT_EQ(update_prefs_path_from("orrin-vale", "", nullptr, ""), std::nullopt);
}

TEST(UpdatePrefsClock, BeforeTheEpochReadsZero) {
    using std::chrono::seconds;
    // The result is unsigned, so a time before 1970 has to be clamped; a plain conversion of -5
    // would give a huge number.
    EXPECT_EQ(unix_seconds(std::chrono::system_clock::time_point(seconds(-5))), 0u);
    // Fractions of a second are dropped, not rounded: 999 ms past the second still give
    // 1,700,000,000.
    EXPECT_EQ(unix_seconds(std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'999))),
              1'700'000'000u);
}

TEST_F(PrefsFile, NoFileGivesDefaultsAndTheFirstClaimCreatesTheFiles) {
    EXPECT_EQ(loaded("0.1.7"), Prefs{});
    // Loading without a file must leave no trace, not even the parent folder.
    EXPECT_FALSE(fs::exists(dir_.path() / "cfg"));

    // The clock is passed in as a function, so the stamp is predictable. The default last check is
    // 0, which puts this claim far beyond the one-day interval.
    auto claim = claim_update_check(where(), true, [] { return std::uint64_t{1'000'000}; });
    ASSERT_TRUE(claim) << claim.error().message();
    EXPECT_TRUE(claim->due);
    // The lock is a file of its own beside the record, and it stays there after the operation
    // ends.
    EXPECT_EQ(names_in(folder()), (std::vector<std::string>{"updates.json", "updates.lock"}));
    EXPECT_EQ(read_file(file()), R"({"automatic":true,"last_check":1000000,"pending":null})");
}

TEST_F(PrefsFile, SwitchingOffOnAFreshFolderWritesTheCompactRecord) {
    auto r = set_automatic_checks(where(), false);
    ASSERT_TRUE(r) << r.error().message();
    // Changing the switch doesn't count as a check, so the stamp stays at 0. Recording a version
    // afterwards likewise leaves the switch off.
    EXPECT_EQ(read_file(file()), R"({"automatic":false,"last_check":0,"pending":null})");
    ASSERT_TRUE(record_pending_update(where(), "0.1.8"));
    EXPECT_EQ(read_file(file()), R"({"automatic":false,"last_check":0,"pending":"0.1.8"})");
}

TEST_F(PrefsFile, ClaimsAreDueByTheTable) {
    struct ClaimCase {
        const char* what;
        std::string stored;
        bool automatic;
        std::uint64_t now;
        bool due;
        std::uint64_t stamp_after;
    };
    // A manual claim is due whatever the switch or the stamp says. An automatic one needs the
    // switch on and at least 86,400 seconds since the stamp: 87,399 - 1000 = 86,399 is one short,
    // and 87,400 - 1000 = 86,400 is enough. A stamp ahead of the clock is due as well and is set
    // back to now; otherwise a clock once set wrong could hold up checks until time caught up with
    // it.
    const ClaimCase cases[] = {
        {"manual, switch off", R"({"automatic":false,"last_check":500,"pending":null})", false, 600, true, 600},
        {"manual, just checked", R"({"automatic":true,"last_check":500,"pending":null})", false, 500, true, 500},
        {"automatic, switch off", R"({"automatic":false,"last_check":0,"pending":null})", true, 999'999, false, 0},
        {"automatic at 86,399 s", R"({"automatic":true,"last_check":1000,"pending":null})", true, 87'399, false, 1000},
        {"automatic at 86,400 s", R"({"automatic":true,"last_check":1000,"pending":null})", true, 87'400, true, 87'400},
        {"stamp in the future", R"({"automatic":true,"last_check":90000,"pending":null})", true, 5000, true, 5000},
    };
    for (const ClaimCase& c : cases) {
        SCOPED_TRACE(c.what);
        store(c.stored);
        auto r = claim_update_check(where(), c.automatic, [&] { return c.now; });
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(r->due, c.due);
        EXPECT_EQ(r->prefs.last_check, c.stamp_after);
        // The record is read again from disk because the returned stamp and the stored one must
        // agree, also when a refused claim leaves the old stamp in place.
        auto again = read_update_prefs(file());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->last_check, c.stamp_after);
    }
}

TEST_F(PrefsFile, LoadingClearsAPendingVersionThatIsNoLongerNewer) {
    struct PendingCase {
        std::string pending;
        std::string running;
        bool cleared;
    };
    // A pending version is cleared once it is equal to or below the running one. A running
    // 0.1.8-rc.1 comes before 0.1.8, so that entry stays. Build metadata breaks ties, which keeps
    // b2 over b1. Text that is no version can't be ordered and is kept.
    const PendingCase cases[] = {
        {"0.1.8", "0.1.7", false},      {"0.1.8", "0.1.8", true},          {"0.1.8", "0.2.0", true},
        {"0.1.8", "0.1.8-rc.1", false}, {"not-a-version", "9.9.9", false}, {"0.1.8+b2", "0.1.8+b1", false},
    };
    for (const PendingCase& c : cases) {
        SCOPED_TRACE(c.pending + " running " + c.running);
        store(R"({"automatic":true,"last_check":7,"pending":")" + c.pending + R"("})");
        auto r = load_update_prefs(where(), c.running);
        ASSERT_TRUE(r) << r.error().message();
        // The cleared version is reported as stale, so the caller still learns which one it was
        // after the preferences have lost it.
        EXPECT_EQ(r->stale, c.cleared ? std::optional(c.pending) : std::nullopt);
        EXPECT_EQ(r->prefs.pending, c.cleared ? std::nullopt : std::optional(c.pending));
        auto on_disk = read_update_prefs(file());
        ASSERT_TRUE(on_disk);
        // Clearing is also saved; without that, the next load would find the same stale entry
        // again.
        EXPECT_EQ(*on_disk, r->prefs);
    }
}

TEST_F(PrefsFile, ClearingAnotherVersionKeepsItButRewrites) {
    // The keys stand in an order the writer doesn't use, so the comparison of the text below can
    // tell a rewrite from an untouched file.
    store(R"({"pending":"0.1.8","last_check":3,"automatic":true})");
    auto r = clear_pending_update(where(), "0.1.9");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->pending, "0.1.8");
    EXPECT_EQ(read_file(file()), R"({"automatic":true,"last_check":3,"pending":"0.1.8"})");
    ASSERT_TRUE(clear_pending_update(where(), "0.1.8"));
    EXPECT_EQ(read_update_prefs(file())->pending, std::nullopt);
}

TEST(UpdatePrefsReader, IsLenientInTheUsualWays) {
    struct ReaderCase {
        const char* json;
        std::optional<Prefs> want;
    };
    // Unknown keys are skipped and a missing pending version reads as none, but the other two
    // fields are required. The array form goes by position. Repeated keys, wrong types, negative
    // stamps and a second value after the first are refused.
    const ReaderCase cases[] = {
        {R"({"automatic":false,"last_check":9,"pending":"1.0.0","extra":[1,{"a":2}]})", Prefs{false, 9, "1.0.0"}},
        {R"({"last_check":9,"automatic":true})", Prefs{true, 9, std::nullopt}},
        {R"([false,12,null])", Prefs{false, 12, std::nullopt}},
        {R"([true,12,"0.2.0"])", Prefs{true, 12, "0.2.0"}},
        {R"({"automatic":true})", std::nullopt},
        {R"({"automatic":true,"last_check":1,"last_check":2})", std::nullopt},
        {R"({"automatic":"yes","last_check":1})", std::nullopt},
        {R"({"automatic":true,"last_check":-1})", std::nullopt},
        {R"({"automatic":true,"last_check":1} {})", std::nullopt},
        {"", std::nullopt},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.json);
        auto r = parse_update_prefs(c.json);
        // This has to be fatal: past it, one test of r is enough to know that the expected value
        // may be dereferenced too.
        ASSERT_EQ(r.has_value(), c.want.has_value());
        if (r) {
            EXPECT_EQ(*r, *c.want);
        } else {
            EXPECT_FALSE(r.error().message().empty());
        }
    }
    EXPECT_EQ(parse_update_prefs(R"({"automatic":true})").error().message().find("missing field `last_check`") !=
                  std::string::npos,
              true);
}

TEST_F(PrefsFile, AnUnreadableFileFailsEveryOperationAndIsNeverOverwritten) {
    // The required last_check is missing, so the record can't be read, and the error is expected
    // to name that field.
    const std::string bad = R"({"automatic":true})";
    store(bad);
    EXPECT_FALSE(load_update_prefs(where(), "0.1.7"));
    EXPECT_FALSE(claim_update_check(where(), false, [] { return std::uint64_t{5}; }));
    EXPECT_FALSE(record_pending_update(where(), "0.1.8"));
    EXPECT_FALSE(clear_pending_update(where(), "0.1.8"));
    auto r = set_automatic_checks(where(), false);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message().find("last_check"), std::string::npos);
    // Each change starts by reading the record, and a failed read ends it before anything is
    // written. Byte for byte, the unreadable text survives for the user.
    EXPECT_EQ(read_file(file()), bad);
    // The lock file shows up although nothing succeeded, and no temporary file is left beside it.
    EXPECT_EQ(names_in(folder()), (std::vector<std::string>{"updates.json", "updates.lock"}));
}

// What is not a small regular file is refused unread, at once: no read waits
// on a FIFO or fills memory from a device or a huge file, and no write
// replaces it.
TEST_F(PrefsFile, WhatIsNotASmallRegularFileIsRefusedUnread) {
    fs::create_directories(folder());
    for (const testing::HostileFile kind : testing::kHostileFiles) {
        SCOPED_TRACE(testing::hostile_file_name(kind));
        // This clears away what the previous round placed. In the first round nothing is there,
        // which fs::remove doesn't treat as an error.
        fs::remove(file());
        testing::place_hostile_file(file(), kind);
        struct stat placed {};
        // lstat describes the entry itself and doesn't follow a symbolic link, so a replaced link
        // would be noticed.
        ASSERT_EQ(lstat(file().c_str(), &placed), 0);
        const std::string_view text =
            kind == testing::HostileFile::OneGiB ? text::kPrefsTooLarge : text::kPrefsNotRegular;
        const auto started = std::chrono::steady_clock::now();
        const auto loaded = load_update_prefs(where(), "0.1.7");
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().message(), text);
        const auto written = set_automatic_checks(where(), false);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().message(), text);
        // The limit spans both the load and the write, so neither may wait for a writer or read
        // its way through a large file.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        struct stat after {};
        ASSERT_EQ(lstat(file().c_str(), &after), 0);
        // Renaming a new file over the old one would change the inode even if the size happened to
        // match, so both are compared.
        EXPECT_TRUE(after.st_ino == placed.st_ino && after.st_size == placed.st_size) << "replaced";
    }
}

// Writes killed at random moments leave the record whole, and the next write
// removes the temporaries they left.
TEST_F(PrefsFile, KilledWritesLeaveTheRecordWholeAndTheNextOneSweeps) {
    store(R"({"automatic":true,"last_check":0,"pending":null})");
    // The temporaries are recognised by the library's own naming rule, so the test doesn't repeat
    // the pattern.
    const auto temporaries = [&] {
        return orrin::testing::names_in(
            folder(), [](const std::string& name) { return orrin::files::temporary_target(name).has_value(); });
    };
    bool on = false;
    int left = 0;
    // The write flips the flag on each call, so successive calls store different records. The
    // second function runs after a kill: it first inspects what was left, then makes one full
    // write and expects that to have removed the temporaries.
    orrin::testing::kill_writes_at_random(
        40, 17, std::chrono::milliseconds(4), [&] { return set_automatic_checks(where(), on = !on).has_value(); },
        [&](int kill) {
            std::vector<std::string> shown = orrin::testing::visible_names(folder());
            std::erase(shown, "updates.lock");  // not there when the first write was killed before it
            EXPECT_EQ(shown, std::vector<std::string>{"updates.json"}) << "kill " << kill;
            EXPECT_TRUE(read_update_prefs(file())) << "kill " << kill;
            // This has to be counted before the next write, which sweeps the evidence away.
            left += temporaries().empty() ? 0 : 1;
            ASSERT_TRUE(set_automatic_checks(where(), true)) << "kill " << kill;
            EXPECT_EQ(temporaries(), std::vector<std::string>{}) << "kill " << kill;
        });
    // If no kill had left a temporary behind, the checks above would have passed without testing
    // an interrupted write.
    EXPECT_GT(left, 0) << "no kill met a write in progress";
}

TEST_F(PrefsFile, AFolderThatCannotBeCreatedGivesTheSystemText) {
    store(R"({"automatic":true,"last_check":0,"pending":null})");
    // A regular file stands where a folder is needed, so creating anything beneath it fails with
    // the system's own error.
    write_file(folder() / "blocker", "a file, not a folder");
    auto r = set_automatic_checks({"orrin-vale", folder() / "blocker" / "sub" / "updates.json"}, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Not a directory");
    EXPECT_EQ(read_file(file()), R"({"automatic":true,"last_check":0,"pending":null})");

    // A bare file name has an empty parent path, so there is no folder to create or lock, and the
    // library answers with a text of its own.
    auto bare = set_automatic_checks({"orrin-vale", fs::path("updates.json")}, false);
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error().message(), "Invalid update settings directory");
}

TEST_F(PrefsFile, OfTwoProcessesClaimingAtOnceExactlyOneIsDue) {
    store(R"({"automatic":true,"last_check":0,"pending":null})");
    // The pipe is a starting gate. No byte is ever written to it; the children wait for the end of
    // the stream, which comes when the last write end is closed.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t children[2];
    for (pid_t& child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            char byte;
            // A child has to close its own copy of the write end, or its read would wait for
            // itself for ever.
            close(go[1]);
            if (read(go[0], &byte, 1) != 0) _exit(3);
            auto r = claim_update_check(where(), true, [] { return std::uint64_t{200'000}; });
            // The exit code carries the result: 1 for due, 0 for not due, 2 for a failed claim,
            // and 3 above for a pipe that didn't end cleanly. _exit skips the destructors and exit
            // handlers, which belong to the parent's test run.
            _exit(!r ? 2 : r->due ? 1 : 0);
        }
    }
    close(go[0]);
    close(go[1]);  // both start together
    int due = 0;
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_LT(WEXITSTATUS(status), 2);
        due += WEXITSTATUS(status);
    }
    // Both children claim at 200,000. The first finds a stamp of 0 and is due; the second has to
    // see the new stamp, with no time elapsed since. A sum of 2 would mean that both had read the
    // old record.
    EXPECT_EQ(due, 1);
    EXPECT_EQ(read_update_prefs(file())->last_check, 200'000u);
}

}  // namespace
}  // namespace orrin::update
