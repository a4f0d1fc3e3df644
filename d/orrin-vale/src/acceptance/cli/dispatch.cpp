/*
 * Turns a command line into one acceptance run. cli_dispatch first offers the arguments to the
 * service dispatcher; when that neither completes nor fails, it looks for a table row that fits
 * both the option word and the exact argument count. acceptance_call then parses the rate for rows
 * that have one, and the row's handler runs with the result. The adapters at the top pick
 * positional arguments out of the shared AcceptanceArgs and index them without a check, so the
 * counts in the table are what keep those reads in range.
 */
#include <algorithm>
#include <array>

#include "orrin/service/cli/dispatch.hpp"
#include "orrin/vale/acceptance/acceptance_artifacts.hpp"
#include "orrin/vale/acceptance/acceptance_cli.hpp"
#include "orrin/vale/acceptance/acceptance_effects.hpp"
#include "orrin/vale/acceptance/acceptance_library.hpp"
#include "orrin/vale/acceptance/acceptance_performance.hpp"
#include "orrin/vale/acceptance/acceptance_portable.hpp"
#include "orrin/vale/acceptance/acceptance_precise_signals.hpp"
#include "orrin/vale/acceptance/acceptance_signal_sets.hpp"
#include "orrin/vale/acceptance/acceptance_variations.hpp"

namespace orrin::vale::app {

namespace {

using service::BoxedError;

// Positions of the rate in the argument list, counted with the option word at 0. The position does
// not follow from the count: the portable and effects creates both take four arguments, yet the
// rate is at 3 for the first and at 2 for the second.
constexpr std::uint8_t kRate2 = 2;
constexpr std::uint8_t kRate3 = 3;

// args[3] is skipped because it is the rate, which reaches the handler already parsed as a.rate.
// Reading args[4] relies on the row's count of 5.
Status<BoxedError> run_artifacts_create(const AcceptanceArgs& a) {
    return acceptance_create(a.args[1], a.args[2], a.rate, a.args[4]);
}
Status<BoxedError> run_artifacts_replay(const AcceptanceArgs& a) { return acceptance_replay(a.args[1]); }
Status<BoxedError> run_effects_create(const AcceptanceArgs& a) {
    return effects_acceptance_create(a.args[1], a.rate, a.args[3]);
}
Status<BoxedError> run_effects_replay(const AcceptanceArgs& a) { return effects_acceptance_replay(a.args[1]); }

Status<BoxedError> run_variations_create(const AcceptanceArgs& a) {
    return variations_acceptance_create(a.args[1], a.args[2], a.rate, a.args[4]);
}
Status<BoxedError> run_variations_replay(const AcceptanceArgs& a) { return variations_acceptance_replay(a.args[1]); }
Status<BoxedError> run_portable_create(const AcceptanceArgs& a) {
    return portable_preset_acceptance_create(a.args[1], a.args[2], a.rate);
}
Status<BoxedError> run_portable_replay(const AcceptanceArgs& a) { return portable_preset_acceptance_replay(a.args[1]); }
Status<BoxedError> run_precise_create(const AcceptanceArgs& a) { return precise_signals_acceptance_create(a.args[1]); }
Status<BoxedError> run_precise_replay(const AcceptanceArgs& a) { return precise_signals_acceptance_replay(a.args[1]); }

// Each row gives the option word, the exact argument count including that word, the index of the
// rate (nullopt if the form has none) and the handler. The rate index must stay below the count,
// since acceptance_call does not check it. An option may have several rows if their counts differ,
// as the automation create does with 3 and 4.
constexpr std::array kAreaRows = {
    AcceptanceRow{"--acceptance-create", 5, kRate3, run_artifacts_create},
    AcceptanceRow{"--acceptance-replay", 2, std::nullopt, run_artifacts_replay},
    AcceptanceRow{"--acceptance-variations-create", 5, kRate3, run_variations_create},
    AcceptanceRow{"--acceptance-variations-replay", 2, std::nullopt, run_variations_replay},
    AcceptanceRow{"--acceptance-portable-preset-create", 4, kRate3, run_portable_create},
    AcceptanceRow{"--acceptance-portable-preset-replay", 2, std::nullopt, run_portable_replay},
    AcceptanceRow{"--acceptance-library-create", 5, kRate3, library_create_handler},
    AcceptanceRow{"--acceptance-library-replay", 2, std::nullopt, library_replay_handler},
    AcceptanceRow{"--acceptance-effects-create", 4, kRate2, run_effects_create},
    AcceptanceRow{"--acceptance-effects-replay", 2, std::nullopt, run_effects_replay},
    AcceptanceRow{"--acceptance-midi-create", 5, kRate3, midi_create_row},
    AcceptanceRow{"--acceptance-midi-replay", 2, std::nullopt, midi_replay_row},
    AcceptanceRow{"--acceptance-signals-create", 4, kRate2, signals_create_row},
    AcceptanceRow{"--acceptance-signals-replay", 2, std::nullopt, signals_replay_row},
    AcceptanceRow{"--acceptance-replay-signals-create", 4, kRate2, replay_signals_create_row},
    AcceptanceRow{"--acceptance-replay-signals-replay", 2, std::nullopt, replay_signals_replay_row},
    AcceptanceRow{"--acceptance-precise-signals-create", 2, std::nullopt, run_precise_create},
    AcceptanceRow{"--acceptance-precise-signals-replay", 2, std::nullopt, run_precise_replay},
    AcceptanceRow{"--acceptance-musical-create", 4, kRate2, musical_create_row},
    AcceptanceRow{"--acceptance-musical-replay", 2, std::nullopt, musical_replay_row},
    AcceptanceRow{"--acceptance-performance-create", 5, kRate3, performance_create_row},
    AcceptanceRow{"--acceptance-performance-replay", 2, std::nullopt, performance_replay_row},
    AcceptanceRow{"--acceptance-automation-create", 3, std::nullopt, automation_create_row},
    AcceptanceRow{"--acceptance-automation-create", 4, std::nullopt, automation_create_row},
    AcceptanceRow{"--acceptance-automation-replay", 2, std::nullopt, automation_replay_row},
};

}  // namespace

// The span views a constexpr table with static storage, so it stays valid for the life of the
// program.
std::span<const AcceptanceRow> acceptance_rows() { return kAreaRows; }

// The result points into the static table and is not owned by the caller. An empty command line,
// an unknown option and a known option with the wrong count all give nullptr:
// "--acceptance-effects-create" with four arguments finds its row, with three it finds nothing.
const AcceptanceRow* select_acceptance_row(std::span<const std::string> args) {
    if (args.empty()) return nullptr;
    for (const AcceptanceRow& row : kAreaRows) {
        if (row.count != args.size() || row.option != args[0]) continue;
        // The four-argument automation form accepts just the word "small" at the end. args[3] is
        // in range here because the count was matched with args.size() above.
        if (row.option == "--acceptance-automation-create" && row.count == 4 && args[3] != "small") return nullptr;
        return &row;
    }
    return nullptr;
}

// The row must be the one selected for these same arguments, or the rate index may lie outside
// them. The rate stays 0 for rows without one. The last field is true for the four-argument
// automation form alone, which lets the handler shared by both automation rows tell them apart.
Result<AcceptanceArgs, BoxedError> acceptance_call(const AcceptanceRow& row, std::span<const std::string> args) {
    AcceptanceArgs call{args, 0, row.count == 4 && row.option == "--acceptance-automation-create"};
    if (row.rate) {
        // A rate that does not parse as a decimal u32 returns here as a boxed error, before any
        // handler has run.
        ORRIN_ASSIGN_OR_RETURN_WITH(call.rate, service::read_u32_decimal(args[*row.rate]),
                                    [](service::NumberError e) { return BoxedError::of(e); });
    }
    return call;
}

// The service goes first, so an option it handles never reaches the acceptance table.
Status<BoxedError> cli_dispatch(std::span<const std::string> args) {
    service::DispatchOutcome outcome = service::dispatch_command_line(args);
    if (outcome.kind == service::DispatchOutcome::Kind::Done) return {};
    if (outcome.kind == service::DispatchOutcome::Kind::Failed) return fail(std::move(*outcome.error));
    // The service neither finished nor failed, so the arguments are tried as an acceptance
    // command; no fitting row ends in the usage error.
    const AcceptanceRow* row = select_acceptance_row(args);
    if (row == nullptr) return fail(BoxedError::text(std::string(kAcceptanceUsageError)));
    ORRIN_ASSIGN_OR_RETURN(const AcceptanceArgs call, acceptance_call(*row, args));
    return row->handler(call);
}

}  // namespace orrin::vale::app
