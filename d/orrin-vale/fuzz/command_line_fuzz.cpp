// Any bytes as the program's argument list: NUL-separated arguments (at most
// eight), each a byte below 0x20 standing for one of the options the program
// knows. The editor starts exactly for the lists the entry's rules name, with
// the request they name; every other list goes to the command line, which
// picks an acceptance row exactly when the option and the count match (the
// automation create's fourth argument "small"), and reads a row's rate as an
// optional "+" and at most 4294967295 in decimal digits. The handlers
// themselves build the whole application and are left to their own tests.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "nul_fields.hpp"
#include "orrin/service/cli/dispatch.hpp"
#include "orrin/vale/acceptance/acceptance_cli.hpp"
#include "orrin/vale/program/entry.hpp"

namespace {

using namespace orrin::vale;
using orrin::vale::fuzz::require;
using orrin::vale::fuzz::take_field;

std::vector<std::string> arguments_of(std::string_view text) {
    std::vector<std::string_view> known = {
        "--open", "--open-performance", "--library", "--help", "small", "X1", "48000", "+44100", "4294967296"};
    for (const app::AcceptanceRow& row : app::acceptance_rows()) known.push_back(row.option);
    std::vector<std::string> args;
    while (!text.empty() && args.size() < 8) {
        std::string_view field = take_field(text);
        if (field.size() == 1 && static_cast<unsigned char>(field[0]) < 0x20) {
            field = known[(static_cast<unsigned char>(field[0]) - 1) % known.size()];
        }
        args.emplace_back(field);
    }
    return args;
}

// The entry's rules, written out again.
app::Dispatch expected_dispatch(std::span<const std::string> a) {
    using app::startup::OpenPerformance;
    using app::startup::OpenSound;
    if (a.empty()) return app::StartupRequest{};
    if (a.size() == 1 && !(a[0].starts_with('-'))) return app::StartupRequest{OpenSound{a[0], std::nullopt}};
    if (a.size() == 2 && a[0] == "--open") return app::StartupRequest{OpenSound{a[1], std::nullopt}};
    if (a.size() == 2 && a[0] == "--open-performance") return app::StartupRequest{OpenPerformance{a[1]}};
    if (a.size() == 4 && a[0] == "--open" && a[2] == "--library") return app::StartupRequest{OpenSound{a[1], a[3]}};
    return app::CommandLine{};
}

std::optional<std::uint32_t> expected_rate(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = arguments_of(std::string_view(reinterpret_cast<const char*>(data), size));
    const app::Dispatch dispatch = app::dispatch_arguments(args);
    const app::Dispatch expected = expected_dispatch(args);
    require(dispatch.index() == expected.index());
    if (const auto* request = std::get_if<app::StartupRequest>(&dispatch)) {
        require(*request == std::get<app::StartupRequest>(expected));
        return 0;
    }

    // The engine's own form that only prints.
    if (args.size() == 1 && args[0] == "--help") {
        std::FILE* sink = std::fopen("/dev/null", "w");
        require(sink != nullptr);
        require(orrin::service::dispatch_command_line(args, sink).kind == orrin::service::DispatchOutcome::Kind::Done);
        std::fclose(sink);
    }

    const app::AcceptanceRow* row = app::select_acceptance_row(args);
    const app::AcceptanceRow* matching = nullptr;
    for (const app::AcceptanceRow& r : app::acceptance_rows()) {
        if (!args.empty() && r.count == args.size() && r.option == args[0] && matching == nullptr) matching = &r;
    }
    const bool small_rule = matching != nullptr && matching->option == "--acceptance-automation-create" &&
                            matching->count == 4 && args[3] != "small";
    require(row == (small_rule ? nullptr : matching));
    if (row == nullptr) return 0;
    const auto call = app::acceptance_call(*row, args);
    if (!row->rate) {
        require(call.has_value() && call->rate == 0);
    } else {
        const auto rate = expected_rate(args[*row->rate]);
        require(call.has_value() == rate.has_value());
        if (rate) require(call->rate == *rate);
    }
    if (call) {
        require(call->args.size() == args.size());
        require(call->small == (row->count == 4 && row->option == "--acceptance-automation-create"));
    }
    return 0;
}
