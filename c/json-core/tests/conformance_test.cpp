// The public JSON conformance suite's parsing files, read in place: every y_
// file is accepted, every n_ file refused, and an i_ file is either refused or
// read with its numbers correctly rounded.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "orrin/json/json.hpp"
#include "orrin/testing/build_path.hpp"

namespace orrin::json {
namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void expect_numbers_rounded(const Value& v, const std::string& name) {
    if (v.is_number()) {
        const std::string text(v.raw());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(v.number()),
                  std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)))
            << name << ": " << text;
    } else if (v.is_array()) {
        for (const Value& e : v.elements()) expect_numbers_rounded(e, name);
    } else if (v.is_object()) {
        for (const Member& m : v.members()) expect_numbers_rounded(m.value, name);
    }
}

TEST(Conformance, ParsingSuite) {
    const std::filesystem::path dir = orrin::testing::build_path(ORRIN_JSON_TEST_SUITE);
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "conformance suite not found at " << dir;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        const auto doc = Document::parse(read_file(entry.path()));
        if (name.starts_with("y_")) {
            EXPECT_TRUE(doc.has_value()) << name << ": " << (doc ? "" : doc.error().message());
        } else if (name.starts_with("n_")) {
            EXPECT_FALSE(doc.has_value()) << name;
        }
        if (doc) expect_numbers_rounded(doc->root(), name);
        ++files;
    }
    EXPECT_GT(files, 300);
}

}  // namespace
}  // namespace orrin::json
