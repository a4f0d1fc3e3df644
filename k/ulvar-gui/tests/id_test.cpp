#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/id.hpp"

namespace orrin::ulvar::gui {
namespace {

// The ids that state kept between runs is stored under; they must never change.
std::string golden_table() {
    const Id x = id_of("x");
    const std::uint64_t values[] = {
        id_of("brenik-root-hairline").value(),
        child_id(x, salt("hover")).value(),
        id_of("brenik-window-control", std::uint64_t{2}).value(),
        child_id(id_of("ulvar-menu"), "ulvar-menu-navigation").value(),
        salt(std::uint64_t{42}, "edit"),
        id_of("").value(),
    };
    std::string out;
    for (const std::uint64_t v : values) {
        char line[24];
        std::snprintf(line, sizeof line, "%016llx\n", static_cast<unsigned long long>(v));
        out += line;
    }
    return out;
}

TEST(Ids, GoldenTable) {
    // The test below runs this one in a second process, which prints the table.
    if (std::getenv("ORRIN_PRINT_ID_TABLE") != nullptr) std::fputs(golden_table().c_str(), stdout);
    EXPECT_EQ(golden_table(),
              "8c5e33706f00a8ca\n"    // I("brenik-root-hairline")
              "c164446f5dce0717\n"    // C(I("x"), S("hover"))
              "1e6432ac7b88ff6d\n"    // I("brenik-window-control", 2)
              "342fdcf376bb062e\n"    // C(I("ulvar-menu"), "ulvar-menu-navigation")
              "33ebc291cedae2e4\n"    // S(42, "edit")
              "bc45c8acf68793b1\n");  // I("")
}

TEST(Ids, EqualInAnotherProcess) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "ORRIN_PRINT_ID_TABLE=1 '" + self + "' --gtest_filter=Ids.GoldenTable 2>/dev/null";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, child) != nullptr) text += buffer;
    ASSERT_EQ(pclose(child), 0);
    EXPECT_NE(text.find(golden_table()), std::string::npos) << text;
}

TEST(Ids, NeverZero) {
    EXPECT_EQ(Id::from_raw(0).value(), 1u);
    EXPECT_EQ(Id::from_raw(7).value(), 7u);
}

TEST(Ids, MembersHashInOrderAsBytes) {
    const Id parent = id_of("parent");
    // Texts hash as their bytes, so splitting a text changes nothing.
    EXPECT_EQ(child_id(parent, "ab", "c"), child_id(parent, "abc"));
    // Integers hash as eight little-endian bytes.
    const std::string bytes("\x02\x01\0\0\0\0\0\0", 8);
    EXPECT_EQ(id_of(std::uint64_t{0x0102}), id_of(bytes));
    EXPECT_EQ(id_of(std::int32_t{-1}), id_of(std::string(8, '\xff')));
    // Order matters, and the three hashes differ.
    EXPECT_NE(id_of("a", "b"), id_of("b", "a"));
    EXPECT_NE(id_of("a").value(), salt("a"));
    // The parent leads a child id's bytes.
    EXPECT_NE(child_id(parent, "a"), child_id(id_of("other"), "a"));
    // Long values are hashed piece by piece and give the one-shot hash.
    const std::string long_text(300, 'z');
    EXPECT_EQ(id_of(long_text.substr(0, 100), long_text.substr(100)).value(),
              XXH3_64bits_withSeed(long_text.data(), long_text.size(), id_detail::kIdSeed));
}

}  // namespace
}  // namespace orrin::ulvar::gui
