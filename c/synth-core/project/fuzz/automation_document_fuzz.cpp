// Arbitrary bytes as an automation document, once as given and once sealed
// again so mutations under the seal reach the reader: nothing is trusted
// before the counts are checked against the bytes left, an accepted document
// re-encodes to exactly its bytes, and a refusal is one of the document's
// own errors.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "orrin/synth/automation/document/document.hpp"
#include "orrin/synth/project/document/sha256.hpp"

using namespace orrin::synth;

namespace {

void check(std::span<const std::uint8_t> input) {
    const auto document = AutomationDocument::decode(input);
    if (!document) {
        // Recording errors reach a reader only inside a project error.
        if (document.error().kind() == AutomationError::Recording) std::abort();
        return;
    }
    const auto bytes = AutomationDocument::encode(document->project(), document->lanes(), document->quantum());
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
