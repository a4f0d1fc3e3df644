// The JSON records the signal acceptance areas write of a live observation
// (one tap, one observed value, one timed command) and the inspection of one
// stored precise evidence packet against the dyadic oracle of the four
// precise cases. Writers emit keys in byte order into the caller's writer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/service/playback/observation/precise.hpp"
#include "orrin/service/timed_input/acceptance.hpp"
#include "orrin/synth/observation/probe.hpp"
#include "orrin/synth/recording/take/take.hpp"

namespace orrin::vale::app {

inline constexpr std::string_view kWideValueNeedsReceipt =
    "A wide physical value requires the precise observation receipt format";

// The observed value is the engine's: the current value as binary64, base and
// target in their own width (or none), the precision and the binary32
// snapshot a binary32 processor is handed.
using service::PreciseProbeValue;
using service::ValueBits;
using service::ValuePrecision;

// "binary32" or "binary64".
std::string_view precision_name(ValuePrecision precision) noexcept;

// The shortest positional decimal that reads back to `value` in `precision`
// ("1", "1.0000000018626451", "-0.00125"); "NaN", "inf", "-inf" otherwise.
std::string shortest_value_text(double value, ValuePrecision precision);

// {"base_bits", "current_bits", "target_bits"}, all binary32; a binary64
// base or target writes nothing and fails with the wide-value text.
Status<std::string> write_compact_value_record(json::Writer& w, const PreciseProbeValue& value);
// The same, or null for an empty slot.
Status<std::string> observed_values_to_json(json::Writer& w, const std::optional<PreciseProbeValue>& value);

// {"command": debug text, "frame", "order": sequence} per command, appended
// to the array the writer has open, in trace order.
using service::write_command_entries;
// The whole array.
void timed_commands_to_json(json::Writer& w, std::span<const synth::RecordedCommand> commands);

// ---- Stored precise packets ----

inline constexpr std::uint8_t kPreciseCaseCount = 4;
// The tapped parameter of case 0..=3: "gain", or "ratio" for the adapter case.
std::string_view precise_case_parameter(std::uint8_t case_index) noexcept;

// A packet that carries one of the two expected observation errors.
struct PreciseNoSource {
    std::uint64_t frame = 0;
    std::uint64_t token = 0;
    friend bool operator==(const PreciseNoSource&, const PreciseNoSource&) = default;
};
// A packet with a sample: the note identity (generation, slot, note id,
// activation), where and under which token it was seen.
struct PreciseLiveSource {
    std::uint64_t generation = 0;
    std::uint64_t slot = 0;
    std::uint64_t note_id = 0;
    std::uint64_t activation = 0;
    std::uint64_t frame = 0;
    std::uint64_t token = 0;
    bool same_note(const PreciseLiveSource& o) const noexcept {
        return generation == o.generation && slot == o.slot && note_id == o.note_id && activation == o.activation;
    }
    friend bool operator==(const PreciseLiveSource&, const PreciseLiveSource&) = default;
};
using PrecisePacketEvidence = std::variant<PreciseNoSource, PreciseLiveSource>;

// Checks one stored packet summary of case 0..=3 in protocol order; the
// first failing check gives its text.
Result<PrecisePacketEvidence, std::string> inspect_precise_packet(const json::Value& packet, std::uint8_t case_index);
// The milestone reader's name for the same check.
inline Result<PrecisePacketEvidence, std::string> precise_packet_milestone(const json::Value& packet,
                                                                           std::uint8_t case_index) {
    return inspect_precise_packet(packet, case_index);
}
inline constexpr std::string_view kNoLiveSource = "Precise milestone has no live source";
// The live source, or the no-source text for an error packet.
Result<PreciseLiveSource, std::string> precise_milestone_live_source(const json::Value& packet,
                                                                     std::uint8_t case_index);

}  // namespace orrin::vale::app
