// An observation packet with every value as the bits the engine holds: the
// modulated value as binary64, the stored base and target in their own width,
// the law's precision and the binary32 input a binary32 processor is handed.
// Read from a packet and the design it was taken under, for evidence that
// must show a value to its last bit.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "orrin/service/playback/observation/records.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/synth/observation/probe.hpp"

namespace orrin::service {

enum class ValuePrecision : std::uint8_t { Binary32, Binary64 };

// A stored value's bit pattern in its width, or none.
struct ValueBits {
    enum class Width : std::uint8_t { None, Bits32, Bits64 };
    Width width = Width::None;
    std::uint64_t bits = 0;

    static ValueBits of32(float value) noexcept;
    static ValueBits of64(double value) noexcept;
    friend bool operator==(const ValueBits&, const ValueBits&) = default;
};

struct PreciseProbeValue {
    double current = 0.0;
    ValueBits base;
    ValueBits target;
    ValuePrecision precision = ValuePrecision::Binary32;
    std::optional<std::uint32_t> processor_snapshot;
    friend bool operator==(const PreciseProbeValue& a, const PreciseProbeValue& b) noexcept {
        return std::bit_cast<std::uint64_t>(a.current) == std::bit_cast<std::uint64_t>(b.current) && a.base == b.base &&
               a.target == b.target && a.precision == b.precision && a.processor_snapshot == b.processor_snapshot;
    }
};

struct PreciseSample {
    std::optional<std::uint64_t> note_id;
    bool releasing = false;
    std::uint8_t slot = 0;
    std::uint8_t pitch = 0;
    std::uint64_t activation = 0;
    std::uint8_t quality = 0;  // 0 X1, 1 X2, 2 X4
    std::array<std::optional<PreciseProbeValue>, synth::kProbeRows> values{};
    friend bool operator==(const PreciseSample&, const PreciseSample&) = default;
};

struct PrecisePacket {
    std::uint64_t token = 0;
    std::uint64_t frame = 0;
    std::uint32_t rate = 0;
    std::uint8_t track = 0;
    std::uint64_t generation = 0;
    synth::ProbeRequest::Voice voice = synth::ProbeRequest::Voice::Sounding;
    std::uint8_t voice_slot = 0;
    std::uint64_t voice_note = 0;
    // Empty rows are empty tap slots.
    std::array<synth::ProbeRow, synth::kProbeRows> taps{};
    std::variant<std::monostate, PreciseSample, ObservationError> content;
    friend bool operator==(const PrecisePacket&, const PrecisePacket&) = default;
};

// One answered row. Without the design the base and target are unknown and
// the precision is the row's binary64 reading.
PreciseProbeValue precise_probe_value(const synth::ProbeRow& tap, const synth::ProbeValueRow<double>& row,
                                      const synth::Patch* design);
// The packet under its request identity as token; the generation is the
// record's, else the observation's.
PrecisePacket precise_packet(const ObservationPacket& packet, std::uint64_t generation, const synth::Patch* design);

// "Stopped", "Off", "ApplyingDesign", "WaitingForSamples", "Live", or
// "Issue(" with the refusal's message and ")".
std::string observation_status_name(const ObservationState& state);
// "None" without a selection, else the track, the voice and every tap:
// "track 0 · Newest · parameter(1, gain), output(3, 0)".
std::string observation_query_text(const std::optional<ObservationSelection>& selection);

}  // namespace orrin::service
