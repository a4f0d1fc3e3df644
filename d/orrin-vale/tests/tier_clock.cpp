// The musical clock run on a processor tier at or below this machine's: the
// tier is fixed before any kernel table makes its one choice, and the digest
// of the native PCM goes to standard output, so a test can compare tiers.
#include <cstdio>
#include <string_view>

#include "orrin/service/timed_input/digest.hpp"
#include "orrin/vale/acceptance/acceptance_clock.hpp"
#include "orrin/vale/acceptance/acceptance_protocol.hpp"

#include "tier_select.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: orrin-vale-tier-clock <sse2|avx|avx2|avx512f>\n", stderr);
        return 2;
    }
    if (!orrin::testing::use_tier(argv[1])) {
        std::fprintf(stderr, "tier %s is not available on this machine\n", argv[1]);
        return 3;
    }
    const auto run = orrin::vale::app::musical_clock_fixture_script(48000, orrin::synth::RenderQuality::X1);
    if (!run) {
        std::fprintf(stderr, "Error: %s\n", run.error().c_str());
        return 1;
    }
    std::printf("%s\n", orrin::service::sha256_hex(orrin::vale::app::pcm_le_bytes(run->pcm)).c_str());
    return 0;
}
