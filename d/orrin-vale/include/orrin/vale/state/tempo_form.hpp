// The tempo form the tempo editor edits as text: rows of beat, tempo and
// curve, the switch that turns the tempo map on and the sampling interval in
// frames; and its conversions to a tempo map and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/tempo/automation.hpp"

namespace orrin::vale::app {

inline constexpr std::string_view kTempoPositionText = "Position must be a quarter-note number";
inline constexpr std::string_view kTempoBpmText = "Tempo must be a positive BPM number";
inline constexpr std::string_view kTempoStepText = "Tempo sampling step must be a positive frame count";

struct TempoRow {
    std::string beat = "0";
    std::string tempo = "120";
    std::uint8_t curve = 0;
    friend bool operator==(const TempoRow&, const TempoRow&) = default;
};

struct TempoForm {
    std::vector<TempoRow> rows{TempoRow{}};
    bool enabled = false;
    std::string interval = "64";
    std::size_t selected = 0;
    // The form differs from the applied document (what Apply sends).
    bool changed = false;
    void mark_changed() noexcept { changed = true; }
};

// Trimmed decimal numbers; range checks are the tempo map's.
Result<synth::TempoPoint, std::string> parse_tempo_row(const TempoRow& row);
// The shortest decimal texts that read back to the same values.
TempoRow format_tempo_row(const synth::TempoPoint& point);
// Nothing while the switch is off; else the map, or the first refusal.
Result<std::optional<synth::TempoAutomation>, std::string> build_tempo_map(const TempoForm& form);
// The default form, or the document's points and interval with the switch on.
TempoForm tempo_form_from_document(const std::optional<synth::TempoAutomation>& document);

// Decimal text of an unsigned 32-bit count, an optional "+" before it,
// surrounding white space trimmed.
std::optional<std::uint32_t> parse_frame_count(std::string_view text) noexcept;
// The shortest decimal text that reads back as the same value.
std::string shortest_decimal(double value);
std::string shortest_decimal(float value);

}  // namespace orrin::vale::app
