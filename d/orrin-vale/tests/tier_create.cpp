// The MIDI-timed create on a processor tier at or below this machine's: the
// tier is fixed before any kernel table makes its one choice, so a test can
// compare what every tier writes.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/cpu/features.hpp"
#include "orrin/service/cli/dispatch.hpp"
#include "orrin/vale/app/acceptance_cli.hpp"

namespace {

// The tier named "sse2", "avx", "avx2" or "avx512f", when this machine has it.
bool use_tier(std::string_view name) {
    const orrin::CpuFeatures have = orrin::cpu_features();
    for (std::size_t t = 0; t < orrin::kCpuTierCount; ++t) {
        const auto tier = static_cast<orrin::CpuTier>(t);
        if (name != orrin::cpu_tier_name(tier)) continue;
        if (t > static_cast<std::size_t>(orrin::cpu_tier(have))) return false;
        using namespace orrin::cpu_detail;
        std::uint8_t word = kProbed;
        if (t >= 1) word |= kAvx;
        if (t >= 2) word |= kAvx2;
        if (t >= 3) word |= kAvx512f;
        g_features.store(word, std::memory_order_relaxed);
        return orrin::cpu_tier() == tier;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // `<tier> --acceptance-...`: any list of the application's command line.
    if (argc >= 3 && std::string_view(argv[2]).starts_with("--acceptance-")) {
        if (!use_tier(argv[1])) {
            std::fprintf(stderr, "tier %s is not available on this machine\n", argv[1]);
            return 3;
        }
        const std::vector<std::string> args(argv + 2, argv + argc);
        const auto done = orrin::vale::app::cli_dispatch(args);
        if (done) return 0;
        std::fprintf(stderr, "Error: %s\n", done.error().debug().c_str());
        return 1;
    }
    if (argc != 5) {
        std::fputs("usage: orrin-vale-tier-create <sse2|avx|avx2|avx512f> <new-dir> <rate> <X1|X2|X4>\n", stderr);
        return 2;
    }
    if (!use_tier(argv[1])) {
        std::fprintf(stderr, "tier %s is not available on this machine\n", argv[1]);
        return 3;
    }
    const std::vector<std::string> args{"--acceptance-midi-timed-create", argv[2], argv[3], argv[4]};
    auto outcome = orrin::service::dispatch_command_line(args);
    if (outcome.kind == orrin::service::DispatchOutcome::Kind::Done) return 0;
    std::fprintf(stderr, "Error: %s\n", outcome.error ? outcome.error->debug().c_str() : "declined");
    return 1;
}
