// Arbitrary bytes as a tempo document, once as given and once sealed again so
// mutations under the seal reach the tempo text, the automation document and
// the project inside it: an accepted document re-encodes to exactly its
// bytes, and a refusal is one the reader itself raises.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "orrin/synth/project/document/sha256.hpp"
#include "orrin/synth/tempo/authoring/document.hpp"

using namespace orrin::synth;

namespace {

void check(std::span<const std::uint8_t> input) {
    const auto document = MusicalClockDocument::decode(input);
    if (!document) {
        // Echo links, musical delays, the MIDI clock, the schedule and effect
        // graphs belong to a running engine, never to reading a file.
        switch (document.error().kind()) {
            case MusicalClockError::Kind::EchoSync:
            case MusicalClockError::Kind::MusicalDelay:
            case MusicalClockError::Kind::MidiClockRate:
            case MusicalClockError::Kind::MidiClock:
            case MusicalClockError::Kind::Schedule:
            case MusicalClockError::Kind::EffectGraph: std::abort();
            default: return;
        }
    }
    const auto bytes = document->encode();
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
