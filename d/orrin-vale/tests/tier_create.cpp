// The MIDI-timed create on a processor tier at or below this machine's: the
// tier is fixed before any kernel table makes its one choice, so a test can
// compare what every tier writes.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/service/cli/dispatch.hpp"
#ifdef ORRIN_TIER_APP_ACCEPTANCE
#include "orrin/vale/acceptance/acceptance_cli.hpp"
#endif

#include "tier_select.hpp"

#ifdef ORRIN_TIER_APP_ACCEPTANCE
// The application's acceptance areas: the tier, then the whole argument list.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: orrin-vale-tier-acceptance <sse2|avx|avx2|avx512f> <option> <arguments...>\n", stderr);
        return 2;
    }
    if (!orrin::testing::use_tier(argv[1])) {
        std::fprintf(stderr, "tier %s is not available on this machine\n", argv[1]);
        return 3;
    }
    const std::vector<std::string> args(argv + 2, argv + argc);
    const auto outcome = orrin::vale::app::cli_dispatch(args);
    if (outcome) return 0;
    std::fprintf(stderr, "Error: %s\n", outcome.error().debug().c_str());
    return 1;
}
#else
int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: orrin-vale-tier-create <sse2|avx|avx2|avx512f> <new-dir> <rate> <X1|X2|X4>\n", stderr);
        return 2;
    }
    if (!orrin::testing::use_tier(argv[1])) {
        std::fprintf(stderr, "tier %s is not available on this machine\n", argv[1]);
        return 3;
    }
    const std::vector<std::string> args{"--acceptance-midi-timed-create", argv[2], argv[3], argv[4]};
    auto outcome = orrin::service::dispatch_command_line(args);
    if (outcome.kind == orrin::service::DispatchOutcome::Kind::Done) return 0;
    std::fprintf(stderr, "Error: %s\n", outcome.error ? outcome.error->debug().c_str() : "declined");
    return 1;
}
#endif
