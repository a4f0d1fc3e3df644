#include "orrin/ulvar/shell/store.hpp"

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "temp_dir.hpp"

namespace shell = orrin::ulvar::shell;
using shell::Store;

namespace {

using orrin::ulvar::shell::testing::read_file;
using orrin::ulvar::shell::testing::TempDir;

}  // namespace

TEST(StoreTest, TextRoundTripsAndRefusesWhatIsNoStore) {
    Store store;
    EXPECT_TRUE(store.set("ulvar.gui-memory.v1", "{\"a\": 1}\n\t\"quoted\" 音"));
    EXPECT_TRUE(store.set("b", ""));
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
        const auto r = Store::parse(text);
        ASSERT_FALSE(r.has_value()) << text;
        EXPECT_EQ(r.error(), message) << text;
    }
}

TEST(StoreTest, DataFolderFollowsXdgDataHomeThenHome) {
    ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(shell::data_folder("Orrin Vale"), std::filesystem::path("/xdg/data/Orrin Vale"));
    ::setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
    EXPECT_EQ(shell::data_folder("Orrin Vale"), std::filesystem::path("/home/u/.local/share/Orrin Vale"));
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(shell::data_folder("Orrin Vale"), std::nullopt);
}

TEST(StoreTest, FileIsWrittenAtomicallyAndAnUnreadableOneIsKept) {
    TempDir dir("ulvar-shell-store");
    const auto path = dir.path() / "app" / "store.json";
    auto file = shell::StoreFile::open(path);
    ASSERT_TRUE(file.has_value()) << file.error().message();
    EXPECT_TRUE(file->store().entries().empty()) << "a missing file is an empty store";
    file->store().set("k", "v");
    ASSERT_TRUE(file->flush().has_value());
    EXPECT_EQ(read_file(path), "{\n  \"k\": \"v\"\n}\n");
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
    EXPECT_NE(broken.error().message().find("at line 1 column 12"), std::string::npos) << broken.error().message();
    EXPECT_EQ(read_file(path), garbage) << "the unreadable file is left as it is";
}
