/*
 * Tests the AppImage installer against real files in temporary folders: recognising an AppImage,
 * finding the one this process runs from, and replacing it with a verified download. The Install
 * fixture lays out an installed and a downloaded file and takes the installed file's identity,
 * which install_release receives along with the download's record. Refusals are checked by their
 * message and, in the main, by the folder being unchanged. InstallSeams hooks, child processes and
 * SIGKILL reach moments an ordinary call cannot, such as a death in mid-copy.
 */
#include "orrin/update/release/appimage.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "orrin/base/files/temporary.hpp"
#include "orrin/testing/killed_writes.hpp"
#include "orrin/update/testing/files.hpp"

namespace orrin::update {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::TempDir;

// The ELF magic, four bytes, then "AI" and type 2.
std::string fake_appimage(std::size_t size, char fill) {
    // The magic fills offsets 0 to 10, so size must be at least 11. The literals are split because
    // \x takes as many hex digits as follow, and "\x7fE" would swallow the E. The explicit length
    // keeps the embedded zero.
    std::string s = std::string(
        "\x7f"
        "ELF\x02\x01\x01\x00"
        "AI\x02",
        11);
    s.resize(size, fill);
    // Stamps the low byte of the position at 11, 108, 205 and so on, so the filler is not uniform
    // and a misplaced block can show.
    for (std::size_t i = 11; i < size; i += 97) s[i] = static_cast<char>(i);
    return s;
}

// Size and hash come from body, so a test breaks the match by changing the file and keeping the
// record.
Download record_of(const std::string& body) {
    return {"0.2.0",      "orrin-vale-0.2.0-linux-x64.AppImage",
            body.size(),  testing::sha256_hex(body),
            "https://x/", "linux-x64",
            "x86_64",     "appimage"};
}

// The type is byte 10, so a ten-byte file falls one short and gives kShortFile, not kNotAppImage.
// An empty text marks the case that must open.
TEST(OpenAppImage, TestsBothMagics) {
    TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
        std::string_view text;
    } cases[] = {
        {"ok", fake_appimage(64, 'x'), ""},
        {"plain ELF",
         std::string("\x7f"
                     "ELF\x02\x01\x01\x00\x00\x00\x00\x00",
                     12),
         text::kNotAppImage},
        {"type 1",
         std::string("\x7f"
                     "ELF\x02\x01\x01\x00"
                     "AI\x01\x00",
                     12),
         text::kNotAppImage},
        {"script", "#!/bin/sh\nAI\x02 echo", text::kNotAppImage},
        {"ten bytes",
         std::string("\x7f"
                     "ELF\x02\x01\x01\x00"
                     "AI",
                     10),
         text::kShortFile},
    };
    for (const auto& c : cases) {
        testing::write_file(dir.path() / c.name, c.bytes);
        const auto got = open_appimage(dir.path() / c.name);
        if (c.text.empty()) {
            ASSERT_TRUE(got) << got.error().message();
            char first = 0;
            // The first read must give byte 0: testing the magic may not leave the descriptor's
            // offset advanced.
            EXPECT_EQ(read(got->get(), &first, 1), 1);
            EXPECT_EQ(first, '\x7f');
        } else {
            ASSERT_FALSE(got) << c.name;
            EXPECT_EQ(got.error().message(), c.text) << c.name;
        }
    }
    // The link points at a valid AppImage, so the refusal is for the link itself.
    fs::create_symlink(dir.path() / "ok", dir.path() / "link");
    EXPECT_EQ(open_appimage(dir.path() / "link").error().message(), text::kNotRegular);
    EXPECT_EQ(open_appimage(dir.path()).error().message(), text::kNotRegular);
    EXPECT_EQ(open_appimage(dir.path() / "missing").error().message(), "No such file or directory");
}

// The first row is valid and each later row changes one input. The program at inside is never
// created, so the answer rests on its path. AppDir2 begins with the text AppDir, which a plain
// prefix test against APPDIR would accept.
TEST(StageAppImage, GivesAnIdentityOnlyForTheRunningAppImage) {
    TempDir dir;
    fs::create_directories(dir.path() / "AppDir" / "usr" / "bin");
    const fs::path image = dir.path() / "Orrin.AppImage";
    testing::write_file(image, fake_appimage(100, 'a'));
    fs::create_symlink(image, dir.path() / "link.AppImage");
    const std::string appdir = (dir.path() / "AppDir").string();
    const fs::path inside = dir.path() / "AppDir" / "usr" / "bin" / "orrin-vale";
    const fs::path outside = dir.path() / "AppDir" / "usr" / "lib" / "orrin-vale";
    const std::string relative = "Orrin.AppImage";
    const std::string link = (dir.path() / "link.AppImage").string();
    const std::string path = image.string();
    const struct {
        const char* name;
        const char* appimage;
        const char* appdir;
        std::optional<fs::path> exe;
        bool identity;
    } cases[] = {
        {"running", path.c_str(), appdir.c_str(), inside, true},
        {"APPIMAGE unset", nullptr, appdir.c_str(), inside, false},
        {"APPDIR unset", path.c_str(), nullptr, inside, false},
        {"APPDIR missing", path.c_str(), "/no/such/appdir", inside, false},
        {"relative", relative.c_str(), appdir.c_str(), inside, false},
        {"symbolic link", link.c_str(), appdir.c_str(), inside, false},
        {"executable outside usr/bin", path.c_str(), appdir.c_str(), outside, false},
        {"executable in a sibling", path.c_str(), appdir.c_str(), dir.path() / "AppDir2" / "usr" / "bin" / "x", false},
        {"no executable", path.c_str(), appdir.c_str(), std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto id = stage_appimage_from(c.appimage, c.appdir, c.exe, appimage_metadata);
        EXPECT_EQ(id.has_value(), c.identity) << c.name;
    }
    struct stat st {};
    ASSERT_EQ(stat(image.c_str(), &st), 0);
    const auto id = stage_appimage_from(path.c_str(), appdir.c_str(), inside, appimage_metadata);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->path, path);
    // The empty path on one side shows that same_file goes by the stat data.
    EXPECT_TRUE(id->same_file(identity_of("", st)));
}

// The child half of the next test: runs only inside the copy it starts.
TEST(StageAppImageChild, ReportsTheIdentity) {
    const char* inode = std::getenv("UPDATE_KIT_EXPECT_INODE");
    if (inode == nullptr) GTEST_SKIP() << "started by StageAppImage.ACopiedProgramFindsItsAppImage";
    const auto id = stage_appimage();
    ASSERT_TRUE(id);
    EXPECT_EQ(id->inode, std::strtoull(inode, nullptr, 10));
    ASSERT_EQ(id->path, std::getenv("APPIMAGE"));
    // Written after the assertions as proof that the test ran, since a skipped test also exits
    // with 0.
    testing::write_file(std::getenv("UPDATE_KIT_CHILD_OUT"), "found");
}

TEST(StageAppImage, ACopiedProgramFindsItsAppImage) {
    TempDir dir;
    const fs::path bin = dir.path() / "AppDir" / "usr" / "bin";
    fs::create_directories(bin);
    const fs::path image = dir.path() / "Orrin.AppImage";
    testing::write_file(image, fake_appimage(100, 'a'));
    struct stat st {};
    ASSERT_EQ(stat(image.c_str(), &st), 0);
    std::string program = (bin / "orrin-vale").string();
    // A copy of this test program is started from inside usr/bin, so stage_appimage() meets a real
    // process's environment and executable path.
    fs::copy_file("/proc/self/exe", program);
    fs::permissions(program, fs::perms::owner_all);
    const int status =
        testing::run_test_program(program, "StageAppImageChild.ReportsTheIdentity",
                                  {"APPIMAGE=" + image.string(), "APPDIR=" + (dir.path() / "AppDir").string(),
                                   "UPDATE_KIT_EXPECT_INODE=" + std::to_string(st.st_ino),
                                   "UPDATE_KIT_CHILD_OUT=" + (dir.path() / "out").string()});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(testing::read_file(dir.path() / "out"), "found");
}

// The old and new contents differ in size and fill, so a partial replacement equals neither of
// them.
class Install : public ::testing::Test {
protected:
    void SetUp() override {
        installed_ = dir_.path() / "apps" / "Orrin.AppImage";
        downloaded_ = dir_.path() / "cache" / "orrin-vale-0.2.0-linux-x64.AppImage";
        fs::create_directories(installed_.parent_path());
        fs::create_directories(downloaded_.parent_path());
        testing::write_file(installed_, old_);
        fs::permissions(installed_, static_cast<fs::perms>(0755));
        testing::write_file(downloaded_, new_);
        // Taken last, once contents and mode are set. A later change to the installed file can
        // make installation fail with kChanged.
        identity_ = identity_now();
    }
    // A completed installation puts another file at the path, after which identity_ no longer
    // describes it.
    AppImageIdentity identity_now() const {
        struct stat st {};
        EXPECT_EQ(stat(installed_.c_str(), &st), 0);
        return identity_of(installed_.string(), st);
    }
    // The staged copies beside the installed AppImage.
    std::vector<std::string> staged() const {
        return orrin::testing::names_in(installed_.parent_path(), [](const std::string& name) {
            return orrin::files::temporary_target(name).has_value();
        });
    }
    // The installed AppImage and its folder are as they were.
    void expect_untouched() const {
        EXPECT_EQ(testing::read_file(installed_), old_);
        // names_in lists hidden names too, so a leftover staged copy would show here.
        EXPECT_EQ(names_in(installed_.parent_path()), std::vector<std::string>{"Orrin.AppImage"});
    }

    TempDir dir_;
    fs::path installed_;
    fs::path downloaded_;
    std::string old_ = fake_appimage(200'000, 'o');
    std::string new_ = fake_appimage(3'500'000, 'n');
    AppImageIdentity identity_;
};

TEST_F(Install, ReplacesTheAppImageKeepingItsMode) {
    const auto done = install_release(identity_, downloaded_, record_of(new_));
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(testing::read_file(installed_), new_);
    struct stat st {};
    ASSERT_EQ(stat(installed_.c_str(), &st), 0);
    // The fixture sets 0755 on the old file and sets no mode on the download.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(names_in(installed_.parent_path()), std::vector<std::string>{"Orrin.AppImage"});
    EXPECT_EQ(testing::read_file(downloaded_), new_);  // left for a later clean-up
}

TEST_F(Install, RefusesBeforeWritingAnything) {
    EXPECT_EQ(install_release(std::nullopt, downloaded_, record_of(new_)).error().message(), text::kNotInstalled);

    // Altered after it verified: refused before any lock.
    std::string altered = new_;
    // Flips one bit, 'n' (0x6e) to 'o' (0x6f), and leaves the size alone, so the hash has to catch
    // it.
    altered[500] ^= 1;
    testing::write_file(downloaded_, altered);
    EXPECT_EQ(install_release(identity_, downloaded_, record_of(new_)).error().message(), text::kSavedFailed);

    // An ELF program without the AppImage magic.
    std::string elf = new_;
    // Byte 8 is the A of "AI". The record is made from elf, so size and hash match and the magic
    // is the one thing wrong.
    elf[8] = 0;
    testing::write_file(downloaded_, elf);
    EXPECT_EQ(install_release(identity_, downloaded_, record_of(elf)).error().message(), text::kNotAppImage);
    expect_untouched();

    // Only the modification time changes.
    testing::write_file(downloaded_, new_);
    // UTIME_OMIT leaves the access time alone. Path, inode and contents stay the same, yet the
    // identity no longer holds.
    struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
    ASSERT_EQ(utimensat(AT_FDCWD, installed_.c_str(), times, 0), 0);
    EXPECT_EQ(install_release(identity_, downloaded_, record_of(new_)).error().message(), text::kChanged);
    expect_untouched();
}

TEST_F(Install, AnotherProcessHoldingTheLockStopsIt) {
    testing::LockHeldElsewhere holder(installed_);
    // Checked first, since with no lock held the installation would have no reason to stop.
    ASSERT_TRUE(holder.locked());
    EXPECT_EQ(install_release(identity_, downloaded_, record_of(new_)).error().message(), text::kReplaceLocked);
    expect_untouched();
}

// The child sends a byte over the pipe once a block is copied, then waits in pause(), so the
// parent's SIGKILL lands in mid-copy and not at a chance moment.
TEST_F(Install, AKilledInstallerLeavesTheAppImageWhole) {
    int copying[2];
    ASSERT_EQ(pipe(copying), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstallSeams seams;
        seams.after_copy_block = [&] {
            char c = 'c';
            if (write(copying[1], &c, 1) != 1) _exit(2);
            pause();
        };
        static_cast<void>(install_release(identity_, downloaded_, record_of(new_), seams));
        // _exit keeps the child from unwinding into the parent's test run. Codes 2 and 3 are
        // ordinary exits, which WIFSIGNALED below tells apart from the kill.
        _exit(3);
    }
    char c = 0;
    ASSERT_EQ(read(copying[0], &c, 1), 1);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(testing::read_file(installed_), old_);
    // Its staged copy is hidden, and the next installation takes it away.
    EXPECT_EQ(orrin::testing::visible_names(installed_.parent_path()), std::vector<std::string>{"Orrin.AppImage"});
    EXPECT_EQ(staged().size(), 1u);
    // identity_ still holds because the killed attempt left the installed file alone.
    ASSERT_TRUE(install_release(identity_, downloaded_, record_of(new_)));
    EXPECT_EQ(names_in(installed_.parent_path()), std::vector<std::string>{"Orrin.AppImage"});
}

// Installations killed at random moments leave the installed AppImage whole,
// the old or the new one; the next start removes the staged copies they left.
TEST_F(Install, KilledInstallationsLeaveTheAppImageWholeAndTheNextStartSweeps) {
    int left = 0;
    // The write takes identity_now() because a run that finished before its kill has replaced the
    // file identity_ describes.
    orrin::testing::kill_writes_at_random(
        30, 29, std::chrono::milliseconds(30),
        [&] { return install_release(identity_now(), downloaded_, record_of(new_)).has_value(); },
        [&](int kill) {
            EXPECT_EQ(orrin::testing::visible_names(installed_.parent_path()),
                      std::vector<std::string>{"Orrin.AppImage"})
                << "kill " << kill;
            const std::string now = testing::read_file(installed_);
            EXPECT_TRUE(now == old_ || now == new_) << "kill " << kill;
            // Counted before the sweep removes the evidence. A total of zero would mean that no
            // kill had interrupted a copy, and the test would have shown nothing about sweeping.
            left += staged().empty() ? 0 : 1;
            remove_stale_staged_appimages(identity_now());
            EXPECT_EQ(staged(), std::vector<std::string>{}) << "kill " << kill;
        });
    EXPECT_GT(left, 0) << "no kill met an installation in progress";
}

TEST_F(Install, AFailedFolderFlushAfterTheRenameStillSucceeds) {
    InstallSeams seams;
    // By the time the folder is flushed the new file is already in place, so an error here must
    // not be reported as a failed installation.
    seams.flush_folder = [](int) { return EIO; };
    const auto done = install_release(identity_, downloaded_, record_of(new_), seams);
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(testing::read_file(installed_), new_);
}

}  // namespace
}  // namespace orrin::update
