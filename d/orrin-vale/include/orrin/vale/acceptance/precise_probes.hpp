// The probes the precise-signals cases drive the headless editor with: the
// Watch opened on the case parameter, the texts actually painted, the exact
// effective value and its full-precision hover, and the watched sample held
// against the bits the case expects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/service/playback/observation/precise.hpp"
#include "orrin/vale/acceptance/acceptance_ui.hpp"
#include "orrin/vale/acceptance/precise_observation.hpp"

namespace orrin::vale::app {

// Module 1 opened in the graph, the inspector filtered to the case
// parameter, its actions opened and its Watch clicked.
Status<std::string> open_precise_watch(std::uint8_t case_index, AcceptanceUi& ui);
// One frame without input; every painted text, visible against the UI's screen.
std::vector<PaintedGalley> collect_painted_galleys(AcceptanceUi& ui);
// The galleys, once the case's effective text is painted fully visible (and,
// for the adapter, "Processor input 1").
Result<std::vector<PaintedGalley>, std::string> describe_precise_observation(std::uint8_t case_index, AcceptanceUi& ui);
// The first tap's value when it shows the case to the bit.
Result<service::PreciseProbeValue, std::string> describe_precise_sample_gap(std::uint8_t case_index,
                                                                            const service::PrecisePacket& packet);
// Hovers the effective galley; the galleys painted after, once one shows the case's bits.
Result<std::vector<PaintedGalley>, std::string> check_full_precision_hover(std::uint8_t case_index, AcceptanceUi& ui,
                                                                           const std::vector<PaintedGalley>& galleys);

// "current: …, base: …, target: …, precision: …, processor_snapshot: …".
std::string precise_value_text(const service::PreciseProbeValue& value);
// "Replay precise Freeze collection for {case}: {text}".
std::string freeze_collection_text(std::uint8_t case_index, std::string_view text);
template <class T>
Result<T, std::string> freeze_collection_error(Result<T, std::string> result, std::uint8_t case_index) {
    if (!result) return fail(freeze_collection_text(case_index, result.error()));
    return result;
}

}  // namespace orrin::vale::app
