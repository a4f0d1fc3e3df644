// Any bytes as a stored precise packet, for each case: a parse failure, or
// no source, a live source inside the recorded window, or one of the
// inspection's own texts; never a stop.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/vale/acceptance/acceptance_signals.hpp"

// Parses the input once as JSON and inspects the same root as each case in turn, so one packet is
// judged against every case's expectations. A refusal must match a fixed list of texts, a live
// source must keep its fields within bounds, and a second lookup must then agree with the
// inspection on whether a live source exists.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::vale::app;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto doc = orrin::json::Document::parse(text);
    if (!doc) return 0;
    // Matched as whole strings, so rewording one of the inspection's messages means changing it
    // here too.
    constexpr std::string_view kTexts[] = {
        "Precise evidence object is missing",
        "Precise evidence protocol fields differ",
        "Precise evidence array is missing",
        "Precise evidence array length differs",
        "Precise evidence unsigned integer is missing",
        "Precise packet clock/selection identity differs",
        "Precise packet tap identity differs",
        "Invalid precise error representation",
        "Precise packet error/snapshot semantics differ",
        "Precise packet voice/generation identity differs from the recorded source window",
        "Precise represented value fields differ from the independent dyadic oracle",
    };
    for (std::uint8_t c = 0; c < kPreciseCaseCount; ++c) {
        const auto r = inspect_precise_packet(doc->root(), c);
        if (!r) {
            orrin::check(std::find(std::begin(kTexts), std::end(kTexts), r.error()) != std::end(kTexts),
                         "one of the inspection's texts");
            continue;
        }
        // A success without a live source is also a valid result and skips the bounds.
        if (const auto* live = std::get_if<PreciseLiveSource>(&*r)) {
            orrin::check(live->frame <= 24575 && live->token != 0 && live->generation <= 1 && live->slot <= 7 &&
                             live->activation != 0 && live->note_id >= 1 && live->note_id <= 3,
                         "a live source inside the recorded window");
        }
        // Reached only after a successful inspection; a refused packet makes no demand on this
        // lookup.
        const auto source = precise_milestone_live_source(doc->root(), c);
        orrin::check(source.has_value() == std::holds_alternative<PreciseLiveSource>(*r), "live exactly when a sample");
    }
    return 0;
}
