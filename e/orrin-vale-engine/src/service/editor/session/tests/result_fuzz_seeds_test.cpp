// The result fuzz target's body over every result seed of the wire, and a few
// forged answers: it stops the process on a crash or a wrongly installed
// document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../fuzz/editor_result_fuzz.cpp"
#include "orrin/testing/build_path.hpp"

namespace {

TEST(EditorResultFuzz, SeedsNeverInstallAFailedReceipt) {
    const std::filesystem::path seeds = orrin::testing::build_path(ORRIN_EDITOR_RESULT_SEEDS);
    std::size_t read = 0;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++read;
    }
    EXPECT_GT(read, 5u);
}

}  // namespace
