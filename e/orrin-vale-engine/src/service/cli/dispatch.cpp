/*
 * Matches the command line against a few exact forms, runs the one that fits and reports how it
 * went. Each form fixes both the option and the number of arguments. A command's result passes
 * through outcome_of, so its error travels to the caller inside the outcome, and a command line
 * that fits no form is declined, not failed. Numbers are read by a strict decimal reader whose
 * errors have a user text and a debug text.
 */
#include "orrin/service/cli/dispatch.hpp"

#include <limits>

#include "orrin/service/cli/output.hpp"
#include "orrin/service/timed_input/acceptance.hpp"

namespace orrin::service {

// clang-format off
const std::string_view usage_text =
    "Precise runtime observation acceptance:\n"
    "  --acceptance-precise-signals-create <new-dir>\n"
    "  --acceptance-precise-signals-replay <dir>\n"
    "Musical clock acceptance:\n"
    "  --acceptance-musical-create <new-dir> <rate> <X1|X2|X4>\n"
    "  --acceptance-musical-replay <dir>\n"
    "Portable authoring acceptance:\n"
    "  --acceptance-portable-preset-create <new-dir> <preset-file> <rate>\n"
    "  --acceptance-portable-preset-replay <dir>\n"
    "Output effects acceptance:\n"
    "  --acceptance-effects-create <new-dir> <rate> <X1|X2|X4>\n"
    "  --acceptance-effects-replay <dir>\n"
    "Orrin Vale\n"
    "  --open <bnpatch> [--library <absolute-folder>] Open editor with an explicit library folder.\n"
    "  (no arguments) Open native editor; audio starts from the Start audio button.\n"
    "  --acceptance-create <new-dir> <factory-id|function64|additive64|spectral64|switch16|sequence32|trigger32|hold32|sync-sine|sync-saw|sync-pulse|sync-triangle> <rate> <X1|X2|X4>\n"
    "  --acceptance-replay <dir>\n"
    "  --acceptance-midi-create <new-dir> <mpe-dual|mpe-await|channel-6> <rate> <X1|X2|X4>\n"
    "  --acceptance-midi-replay <dir>\n"
    "  --acceptance-replay-signals-create <new-dir> <rate> <X1|X2|X4>\n"
    "  --acceptance-replay-signals-replay <dir>\n"
    "  --acceptance-signals-create <new-dir> <rate> <X1|X2|X4>\n"
    "  --acceptance-signals-replay <dir>\n"
    "  --acceptance-midi-timed-create <new-dir> <rate> <X1|X2|X4>\n"
    "  --acceptance-midi-timed-replay <dir>\n"
    "  --acceptance-performance-create <new-dir> <single|mpe> <rate> <X1|X2|X4>\n"
    "  --acceptance-performance-replay <dir>\n"
    "  --acceptance-automation-create <new-dir> <independent-reference-dir> [small]\n"
    "  --acceptance-automation-replay <dir>\n"
    "  --acceptance-variations-create <new-dir> <factory-id|function64|additive64|spectral64|switch16|sequence32|trigger32|hold32|sync-sine|sync-saw|sync-pulse|sync-triangle> <rate> <X1|X2|X4>\n"
    "  --acceptance-variations-replay <dir>\n";
// clang-format on

std::string_view NumberError::message() const noexcept {
    switch (kind_) {
        case Kind::Empty: return "cannot parse integer from empty string";
        case Kind::InvalidDigit: return "invalid digit found in string";
        case Kind::TooLarge: return "number too large to fit in target type";
    }
    return "invalid number";
}

// An empty input gives "NumberError { kind: Empty }".
std::string NumberError::debug() const {
    std::string_view name = "TooLarge";
    if (kind_ == Kind::Empty) name = "Empty";
    if (kind_ == Kind::InvalidDigit) name = "InvalidDigit";
    return "NumberError { kind: " + std::string(name) + " }";
}

// Accepts decimal digits with at most one leading plus sign: "+48000" and "048000" both give
// 48000. A minus sign, a space or a second plus is an invalid digit.
Result<std::uint32_t, NumberError> read_u32_decimal(std::string_view text) {
    if (text.empty()) return fail(NumberError(NumberError::Kind::Empty));
    if (text.front() == '+') text.remove_prefix(1);
    // A lone "+" is an invalid digit and not an empty input, so this second test cannot be merged
    // with the first.
    if (text.empty()) return fail(NumberError(NumberError::Kind::InvalidDigit));
    std::uint64_t value = 0;
    bool too_large = false;
    for (const char c : text) {
        if (c < '0' || c > '9') return fail(NumberError(NumberError::Kind::InvalidDigit));
        // Digits are still checked after an overflow: "99999999999x" is an invalid digit.
        if (!too_large) {
            // The sum cannot overflow 64 bits, because the value before this step is at most
            // 4294967295. "4294967296" sets the flag on its last digit, and from then on the value
            // is left alone.
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            too_large = value > std::numeric_limits<std::uint32_t>::max();
        }
    }
    if (too_large) return fail(NumberError(NumberError::Kind::TooLarge));
    return static_cast<std::uint32_t>(value);
}

namespace {

DispatchOutcome outcome_of(Result<void, BoxedError> result) {
    if (!result) return DispatchOutcome::failed(std::move(result.error()));
    return DispatchOutcome::done();
}

}  // namespace

// The count is tested before the arguments are indexed, which keeps each access in range. A known
// option with the wrong number of arguments is declined too, and so are the options in the usage
// text that have no branch here.
DispatchOutcome dispatch_command_line(std::span<const std::string> args, std::FILE* out) {
    if (args.size() == 1 && args[0] == "--help") return outcome_of(write_output(out, usage_text));
    if (args.size() == 2 && args[0] == "--acceptance-midi-timed-replay") {
        return outcome_of(midi_timed_acceptance_replay(args[1]));
    }
    if (args.size() == 4 && args[0] == "--acceptance-midi-timed-create") {
        const auto rate = read_u32_decimal(args[2]);
        // A bad rate ends the command before the create function is called. The last argument is
        // passed on as text.
        if (!rate) return DispatchOutcome::failed(BoxedError::of(rate.error()));
        return outcome_of(midi_timed_acceptance_create(args[1], *rate, args[3]));
    }
    return DispatchOutcome::declined();
}

}  // namespace orrin::service
