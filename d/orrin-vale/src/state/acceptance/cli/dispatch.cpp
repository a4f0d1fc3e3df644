/*
 * Finds and runs the handler for an acceptance command line. cli_dispatch first offers the
 * arguments to the general service dispatcher, and turns to the table here only when that reports
 * neither done nor failed. A row is then chosen by option and argument count, its rate is parsed
 * if it has one, and its handler gets the resulting call.
 */
#include <array>

#include "orrin/service/cli/dispatch.hpp"
#include "orrin/vale/app/acceptance_cli.hpp"
#include "orrin/vale/app/acceptance_library.hpp"

namespace orrin::vale::app {

namespace {

using service::BoxedError;

// Positions of the sample rate in the argument list, where the option itself is 0. A row with five
// arguments and kRate3 therefore has its rate in the fourth.
constexpr std::uint8_t kRate2 = 2;
constexpr std::uint8_t kRate3 = 3;

// Areas are linked in here as they land; until then their rows are stand-ins.
constexpr std::array kAreaRows = {
    AcceptanceRow{"--acceptance-create", 5, kRate3, nullptr},
    AcceptanceRow{"--acceptance-replay", 2, std::nullopt, nullptr},
    AcceptanceRow{"--acceptance-variations-create", 5, kRate3, nullptr},
    AcceptanceRow{"--acceptance-variations-replay", 2, std::nullopt, nullptr},
    AcceptanceRow{"--acceptance-portable-preset-create", 4, kRate3, nullptr},
    AcceptanceRow{"--acceptance-portable-preset-replay", 2, std::nullopt, nullptr},
    AcceptanceRow{"--acceptance-library-create", 5, kRate3, library_create_handler},
    AcceptanceRow{"--acceptance-library-replay", 2, std::nullopt, library_replay_handler},
    AcceptanceRow{"--acceptance-effects-create", 4, kRate2, nullptr},
    AcceptanceRow{"--acceptance-effects-replay", 2, std::nullopt, nullptr},
    AcceptanceRow{"--acceptance-midi-create", 5, kRate3, nullptr},
    AcceptanceRow{"--acceptance-midi-replay", 2, std::nullopt, nullptr},
    AcceptanceRow{"--acceptance-signals-create", 4, kRate2, nullptr},
    AcceptanceRow{"--acceptance-signals-replay", 2, std::nullopt, nullptr},
    AcceptanceRow{"--acceptance-replay-signals-create", 4, kRate2, nullptr},
    AcceptanceRow{"--acceptance-replay-signals-replay", 2, std::nullopt, nullptr},
    AcceptanceRow{"--acceptance-precise-signals-create", 2, std::nullopt, nullptr},
    AcceptanceRow{"--acceptance-precise-signals-replay", 2, std::nullopt, nullptr},
    AcceptanceRow{"--acceptance-musical-create", 4, kRate2, nullptr},
    AcceptanceRow{"--acceptance-musical-replay", 2, std::nullopt, nullptr},
    AcceptanceRow{"--acceptance-performance-create", 5, kRate3, nullptr},
    AcceptanceRow{"--acceptance-performance-replay", 2, std::nullopt, nullptr},
    AcceptanceRow{"--acceptance-automation-create", 3, std::nullopt, nullptr},
    AcceptanceRow{"--acceptance-automation-create", 4, std::nullopt, nullptr},
    AcceptanceRow{"--acceptance-automation-replay", 2, std::nullopt, nullptr},
};

}  // namespace

// The table has static storage, so this span and the row pointers from select_acceptance_row stay
// valid for the whole run.
std::span<const AcceptanceRow> acceptance_rows() { return kAreaRows; }

const AcceptanceRow* select_acceptance_row(std::span<const std::string> args) {
    if (args.empty()) return nullptr;
    for (const AcceptanceRow& row : kAreaRows) {
        // The count includes the option, so "--acceptance-library-create" needs four more
        // arguments. Both parts must match because "--acceptance-automation-create" has two rows,
        // for three and for four arguments.
        if (row.count != args.size() || row.option != args[0]) continue;
        // The longer automation form accepts only "small" as its last word. Giving up at once
        // loses nothing, since no other row has this option and count.
        if (row.option == "--acceptance-automation-create" && row.count == 4 && args[3] != "small") return nullptr;
        return &row;
    }
    return nullptr;
}

// The row must be the one selected for these same arguments: its matching count is what keeps the
// rate index in range. The highest index is 3, and rows with a rate have at least four arguments.
Result<AcceptanceArgs, BoxedError> acceptance_call(const AcceptanceRow& row, std::span<const std::string> args) {
    // The rate stays 0 for rows without one. The last field is true just for the four-argument
    // automation form, whose "small" was checked during selection.
    AcceptanceArgs call{args, 0, row.count == 4 && row.option == "--acceptance-automation-create"};
    if (row.rate) {
        ORRIN_ASSIGN_OR_RETURN_WITH(call.rate, service::read_u32_decimal(args[*row.rate]),
                                    [](service::NumberError e) { return BoxedError::of(e); });
    }
    return call;
}

Status<BoxedError> cli_dispatch(std::span<const std::string> args) {
    service::DispatchOutcome outcome = service::dispatch_command_line(args);
    if (outcome.kind == service::DispatchOutcome::Kind::Done) return {};
    if (outcome.kind == service::DispatchOutcome::Kind::Failed) return fail(std::move(*outcome.error));
    const AcceptanceRow* row = select_acceptance_row(args);
    // Reached for an unknown option, a wrong number of arguments or an empty list; all get the
    // same usage error.
    if (row == nullptr) return fail(BoxedError::text(std::string(kAcceptanceUsageError)));
    ORRIN_ASSIGN_OR_RETURN(const AcceptanceArgs call, acceptance_call(*row, args));
    if (row->handler == nullptr) {
        return fail(BoxedError::text("acceptance area not built yet: " + std::string(row->option)));
    }
    return row->handler(call);
}

}  // namespace orrin::vale::app
