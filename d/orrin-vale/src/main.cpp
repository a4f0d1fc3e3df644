#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "orrin/service/cli/dispatch.hpp"
#include "orrin/service/cli/output.hpp"

namespace {

using orrin::service::DispatchOutcome;

// The argument lists that start the editor; every other list is a command line.
bool opens_editor(std::span<const std::string> args) {
    if (args.empty()) return true;
    if (args.size() == 1) return args[0].empty() || args[0].front() != '-';
    if (args.size() == 2) return args[0] == "--open" || args[0] == "--open-performance";
    return args.size() == 4 && args[0] == "--open" && args[2] == "--library";
}

// The editor is not built yet: its forms show the version.
DispatchOutcome show_version() {
    auto printed = orrin::service::write_output(stdout, "Orrin Vale 0.1.7\n");
    return printed ? DispatchOutcome::done() : DispatchOutcome::failed(std::move(printed.error()));
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto outcome = opens_editor(args) ? show_version() : orrin::service::dispatch_command_line(args);
    if (outcome.kind == DispatchOutcome::Kind::Done) return 0;
    const auto error =
        outcome.kind == DispatchOutcome::Kind::Failed
            ? std::move(*outcome.error)
            : orrin::service::BoxedError::text("expected --help, --acceptance-create or --acceptance-replay");
    std::fprintf(stderr, "Error: %s\n", error.debug().c_str());
    return 1;
}
