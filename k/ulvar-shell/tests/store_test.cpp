/*
 * Tests the key-to-text store at three levels: its JSON text form, the choice of the data folder,
 * and StoreFile, which reads and replaces the file on disk. Most file tests open a path, change
 * the store in memory, flush, and open the path again to compare. The others put something
 * unreadable at the path and check that open() refuses it quickly with an exact message and leaves
 * it untouched. The last test interrupts flushes to see what a killed write leaves in the folder.
 */
#include "orrin/ulvar/shell/store.hpp"

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include <chrono>

#include "orrin/base/files/temporary.hpp"
#include "orrin/testing/killed_writes.hpp"
#include "orrin/ulvar/gui/memory.hpp"
#include "temp_dir.hpp"

namespace shell = orrin::ulvar::shell;
using shell::Store;

namespace {

using orrin::ulvar::shell::testing::read_file;
using orrin::ulvar::shell::testing::TempDir;

}  // namespace

TEST(StoreTest, TextRoundTripsAndRefusesWhatIsNoStore) {
    Store store;
    // Quotes, line breaks, a tab and a non-ASCII character must all survive the escaping in
    // to_text() and the parsing back.
    EXPECT_TRUE(store.set("ulvar.gui-memory.v1", "{\"a\": 1}\n\t\"quoted\" 音"));
    EXPECT_TRUE(store.set("b", ""));
    // The byte 0xff occurs nowhere in UTF-8. The refused set() leaves no entry behind, as the last
    // check on "bad" shows.
    EXPECT_FALSE(store.set("bad", "\xff")) << "texts that are not UTF-8 are not stored";
    const auto again = Store::parse(store.to_text());
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(*again, store);
    EXPECT_EQ(again->get("b"), "");
    EXPECT_EQ(again->get("bad"), std::nullopt);

    // clang-format off
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"[]", "a store is a JSON object at line 1 column 2"},
        {"{\"a\": 1}", "the value of a store key is text at line 1 column 7"},
        {"{\"a\": \"x\", \"a\": \"y\"}", "duplicate store key at line 1 column 14"},
        {"{\"a\": \"x\"", "EOF while parsing an object at line 1 column 9"},
    };
    // clang-format on
    for (const auto& [text, message] : bad) {
        // Columns count from 1 and point at the last character read. In {"a": 1} the number is the
        // 7th character; in the duplicate case column 14 is the closing quote of the second "a";
        // the cut-off object ends after 9 characters.
        const auto r = Store::parse(text);
        ASSERT_FALSE(r.has_value()) << text;
        EXPECT_EQ(r.error(), message) << text;
    }
}

TEST(StoreTest, DataFolderFollowsXdgDataHomeThenHome) {
    ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
    ::setenv("HOME", "/home/u", 1);
    // An absolute XDG_DATA_HOME wins although HOME is set as well.
    EXPECT_EQ(shell::data_folder("Orrin Vale"), std::filesystem::path("/xdg/data/Orrin Vale"));
    ::setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
    // The fallback is the default that the XDG convention names, .local/share below HOME.
    EXPECT_EQ(shell::data_folder("Orrin Vale"), std::filesystem::path("/home/u/.local/share/Orrin Vale"));
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    // With neither variable there is no folder to offer, and the caller gets no value instead of a
    // guess.
    EXPECT_EQ(shell::data_folder("Orrin Vale"), std::nullopt);
}

TEST(StoreTest, FileIsWrittenAtomicallyAndAnUnreadableOneIsKept) {
    TempDir dir("ulvar-shell-store");
    const auto path = dir.path() / "app" / "store.json";
    // The folder "app" does not exist yet. Opening succeeds all the same, and flush() creates the
    // folder on the way to writing the file.
    auto file = shell::StoreFile::open(path);
    ASSERT_TRUE(file.has_value()) << file.error().message();
    EXPECT_TRUE(file->store().entries().empty()) << "a missing file is an empty store";
    file->store().set("k", "v");
    ASSERT_TRUE(file->flush().has_value());
    // Pins the exact bytes: two spaces of indent, one key to a line and a final line break.
    EXPECT_EQ(read_file(path), "{\n  \"k\": \"v\"\n}\n");
    // Counts what is in the folder; a temporary file left beside the store would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1)
        << "no temporary file is left";
    auto reopened = shell::StoreFile::open(path);
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(reopened->store(), file->store());

    const std::string garbage = "{\"k\": \"v\", \x01 not json";
    std::ofstream(path, std::ios::binary) << garbage;
    const auto broken = shell::StoreFile::open(path);
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().kind(), shell::ShellError::Kind::StoreRead);
    // The control byte \x01 is the 12th character, after the 11 of {"k": "v", and its space.
    EXPECT_NE(broken.error().message().find("at line 1 column 12"), std::string::npos) << broken.error().message();
    EXPECT_EQ(read_file(path), garbage) << "the unreadable file is left as it is";
}

// A FIFO would block a plain open for ever and a huge file would be read into
// memory whole; each is refused at once with its text and left as it is.
TEST(StoreTest, OnlyARegularFileWithinTheLimitIsRead) {
    TempDir dir("ulvar-shell-store");
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"fifo", "the store is not a regular file"},
        {"folder", "the store is not a regular file"},
        {"huge", "the store exceeds 16 MiB"},
        {"just-over", "the store exceeds 16 MiB"},
    };
    for (const Case& c : cases) {
        const auto path = dir.path() / c.name / "store.json";
        std::filesystem::create_directories(path.parent_path());
        const std::string name = c.name;
        if (name == "fifo") {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        if (name == "folder") std::filesystem::create_directory(path);
        if (name == "huge" || name == "just-over") {
            std::ofstream(path, std::ios::binary) << "{}";
            // One case is far over the limit, the other by a single byte, so the limit is checked
            // exactly at its edge.
            std::filesystem::resize_file(path, name == "huge" ? std::uintmax_t{1} << 30 : shell::kMaxStoreBytes + 1);
        }
        struct stat before {};
        // lstat looks at the path itself without opening it, which matters for the FIFO, and does
        // not follow a link.
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        const auto started = std::chrono::steady_clock::now();
        const auto opened = shell::StoreFile::open(path);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << c.name;
        ASSERT_FALSE(opened.has_value()) << c.name;
        EXPECT_EQ(opened.error().kind(), shell::ShellError::Kind::StoreRead) << c.name;
        // Compared whole, so the detail is this text and nothing more.
        EXPECT_EQ(opened.error().detail(), c.text) << c.name;
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        // The same inode means the path was not replaced by a new file; the same size means it was
        // not cut or extended.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        EXPECT_EQ(after.st_size, before.st_size) << c.name;
    }

    // A store at the limit is read (and then judged as JSON).
    const auto at_limit = dir.path() / "at-limit.json";
    std::ofstream(at_limit, std::ios::binary) << "{}";
    // resize_file fills up with zero bytes, so the text is {} followed by zeros. The first zero is
    // column 3, and an error there, instead of one about the size, shows that the file was read.
    std::filesystem::resize_file(at_limit, shell::kMaxStoreBytes);
    const auto read = shell::StoreFile::open(at_limit);
    ASSERT_FALSE(read.has_value());
    EXPECT_NE(read.error().detail().find("at line 1 column 3"), std::string::npos) << read.error().detail();
}

// The GUI memory of a long-used program: a thousand persisted entries.
TEST(StoreTest, AThousandMemoryEntriesSaveAndLoad) {
    TempDir dir("ulvar-shell-store");
    const auto path = dir.path() / "store.json";
    orrin::ulvar::gui::Memory memory;
    // Ids run from 1 to 1000, one above the index in the text: id 1000 holds "panel "999"".
    for (std::uint64_t i = 0; i < 1000; ++i) {
        memory.insert_persisted(
            orrin::ulvar::gui::Id::from_raw(i + 1),
            std::string("panel \"") + std::to_string(i) + "\" \u00e9t\u00e9 " + std::string(200, 'x'));
    }
    const auto saved = memory.save_text();
    ASSERT_TRUE(saved.has_value());
    const std::string& text = *saved;
    auto file = shell::StoreFile::open(path);
    ASSERT_TRUE(file.has_value());
    // The saved memory is itself text with quotes in it and becomes one value of the store, so its
    // quotes are escaped once more in the file.
    ASSERT_TRUE(file->store().set(shell::kGuiMemoryKey, text));
    ASSERT_TRUE(file->flush().has_value());
    const auto reopened = shell::StoreFile::open(path);
    ASSERT_TRUE(reopened.has_value()) << reopened.error().message();
    const auto kept = reopened->store().get(shell::kGuiMemoryKey);
    ASSERT_TRUE(kept.has_value());
    orrin::ulvar::gui::Memory restored;
    ASSERT_TRUE(restored.load_text(*kept).has_value());
    // Saving the restored memory must give the very same text, so the result may not depend on the
    // order in which entries were loaded.
    EXPECT_EQ(restored.save_text().value(), text);
    EXPECT_EQ(restored.get_persisted<std::string>(orrin::ulvar::gui::Id::from_raw(1000)),
              "panel \"999\" \u00e9t\u00e9 " + std::string(200, 'x'));
}

// Flushes killed at random moments leave the folder showing the store alone,
// and the next flush removes their temporaries.
TEST(StoreTest, KilledFlushesLeaveOnlyTheStore) {
    TempDir dir("ulvar-shell-store");
    const auto path = dir.path() / "store.json";
    auto file = shell::StoreFile::open(path);
    ASSERT_TRUE(file.has_value());
    // At least 100,000 bytes of values, so that a write lasts long enough for a kill to land
    // inside it.
    for (int i = 0; i < 1000; ++i) file->store().set("key." + std::to_string(i), std::string(100, 'v'));
    // Picks out the names that the file library itself recognises as its temporaries;
    // visible_names below gives the view in which they must not appear.
    const auto temporaries = [&] {
        return orrin::testing::names_in(
            dir.path(), [](const std::string& name) { return orrin::files::temporary_target(name).has_value(); });
    };
    int left = 0;
    orrin::testing::kill_writes_at_random(
        50, 9, std::chrono::milliseconds(4), [&] { return file->flush().has_value(); },
        [&](int kill) {
            const auto shown = orrin::testing::visible_names(dir.path());
            // Empty is possible only until a flush has completed; from then on the store has to be
            // there after a kill.
            EXPECT_TRUE(shown.empty() || shown == std::vector<std::string>{"store.json"}) << "kill " << kill;
            left += temporaries().empty() ? 0 : 1;
            // This flush is left to finish, and it has to clear away what the killed one left.
            ASSERT_TRUE(file->flush().has_value()) << "kill " << kill;
            EXPECT_EQ(temporaries(), std::vector<std::string>{}) << "kill " << kill;
        });
    // If no kill had left a temporary, the clean-up checks above would have passed without testing
    // anything.
    EXPECT_GT(left, 0) << "no kill met a write in progress";
    const auto reopened = shell::StoreFile::open(path);
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(reopened->store(), file->store());
}
