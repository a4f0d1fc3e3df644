/*
 * Tests hidden temporary files in a real directory: the form of their names, their life from
 * creation to drop, and the sweeps that clear away leftovers. The name ties these together, since
 * temporary_target reads the target back out of it and the sweeps choose by target. Whether a file
 * is still held decides if it stays, so the tests either keep the object alive or close its
 * released descriptor.
 */
#include "orrin/base/files/temporary.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace orrin::files {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh directory, so names() can be compared as its whole content.
class TemporaryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this must be a writable string;
        // afterwards it holds the real path.
        std::string pattern = (fs::temp_directory_path() / "orrin-temporary-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir_)) out.push_back(entry.path().filename().string());
        // directory_iterator gives entries in no set order.
        std::ranges::sort(out);
        return out;
    }
    // The stream closes at the end of the statement, so nothing holds the file when a sweep comes.
    void touch(const std::string& name) const { std::ofstream(dir_ / name) << "x"; }

    fs::path dir_;
};

TEST(TemporaryNameTest, OnlyTheHiddenFormNamesATarget) {
    struct Case {
        const char* entry;
        std::optional<std::string_view> target;
    };
    // The target may hold dots itself, as what follows it is fixed: a part of six letters or
    // digits, or of eight lowercase hex digits, and then .tmp.
    const Case cases[] = {
        {".take.wav.AbC123.tmp", "take.wav"},
        {".preset-Ab12Cd.bnpreset.zZ09aA.tmp", "preset-Ab12Cd.bnpreset"},
        {".store.json.0123abcd.tmp", "store.json"},  // an earlier build's eight hex digits
        {".a.b.c.XXXXXX.tmp", "a.b.c"},
        {".x.0123ABCD.tmp", std::nullopt},  // eight characters only as lowercase hex
        {".x.AbC12.tmp", std::nullopt},
        {".x.AbC1234.tmp", std::nullopt},
        {".x.AbC-12.tmp", std::nullopt},
        {"x.AbC123.tmp", std::nullopt},
        {"..AbC123.tmp", std::nullopt},  // no target
        {".AbC123.tmp", std::nullopt},
        {".x.AbC123.tmp.part", std::nullopt},
        {".tmpAbC123", std::nullopt},  // the old store writers' form
        {"preset-AbC123", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(temporary_target(c.entry), c.target) << c.entry;
}

TEST_F(TemporaryFileTest, IsPrivateHiddenAndGoneWhenDropped) {
    fs::path path;
    {
        auto temp = TemporaryFile::create(dir_, "take.wav");
        ASSERT_TRUE(temp) << temp.error().message();
        path = temp->path();
        EXPECT_EQ(path.parent_path(), dir_);
        EXPECT_EQ(temporary_target(path.filename().string()), "take.wav");
        struct stat info {};
        ASSERT_EQ(::fstat(temp->fd(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_TRUE(fs::exists(path));
    }
    // The object went out of scope with the block above, and its file with it.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(names().empty());

    // A target of the longest name a file may have still gets a temporary,
    // named after the target's end, and its sweep finds it.
    const std::string longest = std::string(255 - 4, 'n') + ".wav";
    {
        auto temp = TemporaryFile::create(dir_, longest);
        ASSERT_TRUE(temp) << temp.error().message();
        // The leading dot, the six characters with their dot, and .tmp add 12 bytes, so a 255-byte
        // target would need 267. Only its last kTargetBytesInName bytes go into the name.
        EXPECT_EQ(temporary_target(temp->path().filename().string()), longest.substr(255 - kTargetBytesInName));
        ::close(temp->release());
    }
    // release() gave the descriptor away, so dropping the object left the file in place.
    EXPECT_EQ(names().size(), 1u);
    remove_stale_temporaries_of(dir_, longest);
    EXPECT_TRUE(names().empty());

    // Zero as the last argument brings out this error without a crowded directory.
    const auto none = TemporaryFile::create(dir_, "take.wav", 0);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "too many temporary files exist");
    const auto missing = TemporaryFile::create(dir_ / "missing", "take.wav");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "No such file or directory");
}

// A temporary whose writer died (its lock went with it) is removed; one still
// held, other targets', and links, folders and FIFOs of the form stay.
TEST_F(TemporaryFileTest, ASweepRemovesOnlyUnheldTemporariesOfItsTargets) {
    // Lives to the end of the test, so both sweeps meet it while it is held.
    auto held = TemporaryFile::create(dir_, "take.wav");
    ASSERT_TRUE(held);
    {
        auto killed = TemporaryFile::create(dir_, "take.wav");
        ASSERT_TRUE(killed);
        ::close(killed->release());  // as a SIGKILL leaves it: closed, still named
    }
    touch(".take.wav.0123abcd.tmp");
    touch(".other.wav.AbC123.tmp");
    touch("take.wav");
    // Folder, Linked and Fifo00 are six characters each, so these names fit the form; it is the
    // kind of entry that keeps them.
    fs::create_directory(dir_ / ".take.wav.Folder.tmp");
    fs::create_symlink("take.wav", dir_ / ".take.wav.Linked.tmp");
    ASSERT_EQ(::mkfifo((dir_ / ".take.wav.Fifo00.tmp").c_str(), 0600), 0);
    const std::string held_name = held->path().filename().string();

    remove_stale_temporaries_of(dir_, "take.wav");
    std::vector<std::string> expected = {".other.wav.AbC123.tmp",
                                         ".take.wav.Fifo00.tmp",
                                         ".take.wav.Folder.tmp",
                                         ".take.wav.Linked.tmp",
                                         held_name,
                                         "take.wav"};
    // The held file's name is made up at run time, so its place in the order is not known
    // beforehand.
    std::ranges::sort(expected);
    EXPECT_EQ(names(), expected);

    // The predicate accepts any .wav target, so the other target's leftover goes now, while the
    // held file matches too and still stays.
    remove_stale_temporaries(dir_, [](std::string_view target) { return target.ends_with(".wav"); });
    std::erase(expected, ".other.wav.AbC123.tmp");
    EXPECT_EQ(names(), expected);
}

}  // namespace
}  // namespace orrin::files
