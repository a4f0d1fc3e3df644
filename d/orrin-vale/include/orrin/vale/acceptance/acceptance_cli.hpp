// The standalone program's command line for every list that does not start
// the editor: the engine's own forms first, then one acceptance area chosen
// by the exact argument count and option.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/service/playback/engine/error.hpp"

namespace orrin::vale::app {

inline constexpr std::string_view kAcceptanceUsageError = "expected --help, --acceptance-create or --acceptance-replay";

// What a handler gets: the texts unchanged, the converted rate where its row
// has one, and the automation create's "small" flag.
struct AcceptanceArgs {
    std::span<const std::string> args;
    std::uint32_t rate = 0;
    bool small = false;
};
using AcceptanceHandler = Status<service::BoxedError> (*)(const AcceptanceArgs&);

struct AcceptanceRow {
    std::string_view option;
    std::uint8_t count;
    // Index of the <rate> argument, if any.
    std::optional<std::uint8_t> rate;
    // Every row has its area's handler.
    AcceptanceHandler handler;
};

// The table the dispatcher selects from (the engine's three rows excluded).
std::span<const AcceptanceRow> acceptance_rows();

// The row for the list, or none (the usage error); the "small" form included.
const AcceptanceRow* select_acceptance_row(std::span<const std::string> args);

// The handler's arguments of a selected row: the rate read, the flag set.
Result<AcceptanceArgs, service::BoxedError> acceptance_call(const AcceptanceRow& row,
                                                            std::span<const std::string> args);

Status<service::BoxedError> cli_dispatch(std::span<const std::string> args);

}  // namespace orrin::vale::app
