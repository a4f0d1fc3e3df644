// Arbitrary bytes as a project document, once as given and once sealed again
// so mutations under the seal reach the reader: an accepted document
// re-encodes to exactly its bytes; a refusal is one of the document's own
// errors.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "orrin/synth/project/document/project.hpp"

using namespace orrin::synth;

namespace {

void check(std::span<const std::uint8_t> input) {
    const auto project = PerformanceProject::decode(input);
    if (!project) {
        switch (project.error().kind()) {
            case PerformanceProjectError::InvalidFile:
            case PerformanceProjectError::UnsupportedVersion:
            case PerformanceProjectError::TooLarge:
            case PerformanceProjectError::BaselineMismatch:
            case PerformanceProjectError::Scene:
            case PerformanceProjectError::Recording:
            case PerformanceProjectError::Replacement: return;
            default: std::abort();
        }
    }
    const auto bytes = project->encode();
    if (!bytes || !std::ranges::equal(*bytes, input)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    check(input);
    // The input stands for everything before the seal.
    std::vector<std::uint8_t> sealed(input.begin(), input.end());
    const Digest seal = sha256(input);
    sealed.insert(sealed.end(), seal.begin(), seal.end());
    check(sealed);
    return 0;
}
