// JSON form of an effects setup (setup.hpp).
//
// A bus's graph is an effect document. Until the effects graph codec reads it
// into its own records, a setup keeps each graph as the exact JSON text it was
// read from, after checking the document's top-level record (`schema_version`,
// `nodes`, `output`); writing puts that value back in the writer's layout.
#pragma once

#include <string>
#include <string_view>

#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/synth/effect/setup.hpp"

namespace orrin::json {
class Writer;
}

namespace orrin::synth {

// Reads a setup record in place: an object with the optional key `buses` (or a
// zero- or one-element array); each bus an object {`bus`, `graph`} or a
// two-element array; a bus is "master", {"master": null} or {"track": 0..=255}.
// `out` is left alone on failure.
Status<json::Error> read_effects_setup(const json::Value& value, EffectsSetup& out);
// One setup as the whole text (only white space may follow it).
Result<EffectsSetup, json::Error> effects_setup_from_json(std::string_view text);

// Writes the setup as a value of `writer`: `buses` always, each bus as `bus`
// then `graph`. Fails, writing nothing, when a graph text is not one JSON value.
Status<json::Error> write_effects_setup(json::Writer& writer, const EffectsSetup& setup);
// The compact text; longer than kMaxEffectsSetupBytes is refused.
Result<std::string, json::Error> effects_setup_to_json(const EffectsSetup& setup);

}  // namespace orrin::synth
