// Preset files exactly as the writer makes them, one of each kind: plain,
// custom effects, a recipe of a shape this build cannot read, a creation, and
// a version-3 variation with its replay. They share one small patch.
#pragma once

#include <string>

namespace orrin::sound_design::testing {

// clang-format off
inline const std::string kGoldenPatch = R"({
  "schema_version": 27,
  "name": "golden",
  "nodes": [
    {
      "id": 0,
      "kind": {
        "type": "output"
      },
      "parameters": {}
    },
    {
      "id": 1,
      "kind": {
        "type": "oscillator",
        "waveform": "saw"
      },
      "parameters": {}
    }
  ],
  "cables": [
    {
      "from": {
        "node": 1,
        "port": 0
      },
      "to": {
        "node": 0,
        "port": 0
      },
      "scale": 0.5,
      "offset": 0.0
    }
  ],
  "output": 0,
  "voice": {
    "envelope": {
      "attack_ms": 5.0,
      "decay_ms": 150.0,
      "sustain": 0.7,
      "release_ms": 250.0
    },
    "velocity_amount": 1.0,
    "gain": 1.0
  },
  "macros": [],
  "quality": "x1",
  "wavetables": []
})";

// Raw text, so \" and \t stay as two-character JSON escapes. It carries its own indentation and a
// closing comma and newline, because golden puts the patch directly after it.
inline const std::string kGoldenMetadata = R"(  "metadata": {
    "title": "Glass pad",
    "description": "Slow \"airy\" pad\twith a tab",
    "tags": [
      "pad",
      "Straße"
    ],
    "favorite": true
  },
)";

// Kept on one line inside an otherwise indented preset. The input node 0 feeds echo node 1 at gain
// 1, and node 1 is the output.
inline const std::string kGoldenEffects =
    R"({"schema_version":1,"nodes":[{"id":0,"kind":"input","parameters":{},"inputs":[]},{"id":1,"kind":{"echo":{"maximum_delay_ms":350.0}},"parameters":{"delay_ms":250.0},"inputs":[{"source":0,"gain":1.0}]}],"output":1})";

// Joins the pieces byte for byte, so the patch keeps the indentation of a standalone document. The
// caller's rest must begin with its own two spaces and end without a comma or newline, since the
// closing brace follows.
inline std::string golden(int version, const std::string& rest) {
    return "{\n  \"version\": " + std::to_string(version) + ",\n" + kGoldenMetadata + "  \"patch\": " + kGoldenPatch + ",\n" + rest + "\n}";
}

// These strings are built at start-up in order of definition, so the pieces must stay above the
// presets that read them.
inline const std::string kGoldenPlain = golden(1, R"(  "recipe": null)");
inline const std::string kGoldenEffectsPreset = golden(2, R"(  "recipe": null,
  "effects": )" + kGoldenEffects);
// The uneven spacing and the line break are deliberate content: a reader that reformatted the
// recipe would no longer reproduce this text.
inline const std::string kUnknownRecipe = R"({"shape": "from a later version",
      "steps": [1, 2,  3] })";
inline const std::string kGoldenUnknownRecipe = golden(1, "  \"recipe\": " + kUnknownRecipe);
inline const std::string kCreation = R"({"brief":"a warm glass pad","seed":7})";
// The recipe is still written, as null, ahead of the creation.
inline const std::string kGoldenCreation = golden(1, "  \"recipe\": null,\n  \"creation\": " + kCreation);
inline const std::string kReplay = R"({"version":1,"baseline":{"name":"b"},"remap":[[],[],[],[],[]]})";
inline const std::string kReplayedRecipe = R"({"baseline":{"name":"b"},"candidate":3})";
// Version 3 orders its tail as recipe, effects, replay; the recipe and the replay name the same
// baseline.
inline const std::string kGoldenReplay = golden(3, "  \"recipe\": " + kReplayedRecipe + R"(,
  "effects": )" + kGoldenEffects + ",\n  \"replay\": " + kReplay);
// clang-format on

}  // namespace orrin::sound_design::testing
