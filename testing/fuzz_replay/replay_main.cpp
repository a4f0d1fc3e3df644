// `<program> <target> <seed folder> [<folder or file>...]`: runs the target
// over every regular file of the folders, in name order, each input in a heap
// block of exactly its size (as the fuzzer passes it, so a read past its end
// is caught). The seed folder must hold at least one input; the others may be
// missing. A target that dies ends the program; the input it died on is named
// before it runs.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orrin/testing/fuzz_replay.hpp"

namespace orrin_fuzz_replay {
namespace {

std::map<std::string, FuzzEntry>& registry() {
    static std::map<std::string, FuzzEntry> entries;
    return entries;
}

std::vector<std::filesystem::path> inputs_of(const std::filesystem::path& place) {
    std::vector<std::filesystem::path> out;
    std::error_code error;
    if (std::filesystem::is_regular_file(place, error)) return {place};
    for (const auto& entry : std::filesystem::directory_iterator(place, error)) {
        if (entry.is_regular_file(error)) out.push_back(entry.path());
    }
    std::ranges::sort(out);
    return out;
}

bool run_one(FuzzEntry entry, const std::filesystem::path& input) {
    std::ifstream file(input, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.eof() && file.fail()) {
        std::fprintf(stderr, "cannot read %s\n", input.c_str());
        return false;
    }
    std::fprintf(stderr, "input %s (%zu bytes)\n", input.c_str(), bytes.size());
    const auto data = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), data.get());
    entry(data.get(), bytes.size());
    return true;
}

}  // namespace

bool register_fuzz_target(const char* name, FuzzEntry entry) noexcept {
    registry().emplace(name, entry);
    return true;
}

}  // namespace orrin_fuzz_replay

int main(int argc, char** argv) {
    using namespace orrin_fuzz_replay;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <target> <seed folder> [<folder or file>...]\n", argv[0]);
        return 2;
    }
    const auto found = registry().find(argv[1]);
    if (found == registry().end()) {
        std::fprintf(stderr, "no fuzz target %s in this program\n", argv[1]);
        return 2;
    }
    std::size_t ran = 0;
    for (int i = 2; i < argc; ++i) {
        const std::vector<std::filesystem::path> inputs = inputs_of(argv[i]);
        if (i == 2 && inputs.empty()) {
            std::fprintf(stderr, "%s: no seed inputs in %s\n", argv[1], argv[i]);
            return 1;
        }
        for (const auto& input : inputs) {
            if (!run_one(found->second, input)) return 1;
            ++ran;
        }
    }
    std::fprintf(stderr, "%s: %zu inputs replayed\n", argv[1], ran);
    return 0;
}
