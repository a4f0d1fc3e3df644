// The evidence of the precise-signals acceptance: observation packets as
// JSON with every float as its IEEE-754 bits in an unsigned JSON integer
// beside its decimal text, the texts the editor painted, phase records that
// tie an observation to what was painted, and the artifact files they go
// into. Every document is pretty-printed with two-space indentation, the keys
// of every object in ascending byte order and no final newline.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/service/playback/observation/precise.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/vale/acceptance/acceptance.hpp"

namespace orrin::vale::app {

// A JSON value as evidence builds it. Unsigned integers and floats stay
// apart: bits are always integers, galley coordinates always floats.
struct EvidenceJson {
    using Array = std::vector<EvidenceJson>;
    // Ordered by bytes, which is the order the files are written in.
    using Object = std::map<std::string, EvidenceJson, std::less<>>;
    struct Float {
        double value = 0.0;
        friend bool operator==(const Float& a, const Float& b) noexcept {
            return std::bit_cast<std::uint64_t>(a.value) == std::bit_cast<std::uint64_t>(b.value);
        }
    };
    std::variant<std::monostate, bool, std::uint64_t, Float, std::string, Array, Object> value;

    EvidenceJson() = default;
    EvidenceJson(bool b) : value(b) {}
    EvidenceJson(std::uint64_t n) : value(n) {}
    EvidenceJson(Float f) : value(f) {}
    EvidenceJson(std::string s) : value(std::move(s)) {}
    EvidenceJson(const char* s) : value(std::string(s)) {}
    EvidenceJson(Array a) : value(std::move(a)) {}
    EvidenceJson(Object o) : value(std::move(o)) {}
    friend bool operator==(const EvidenceJson&, const EvidenceJson&) = default;
};

// Pretty, sorted keys, no final newline; the writer's message for a value it
// cannot write (a non-finite float, text that is not UTF-8).
Result<std::string, std::string> evidence_json_text(const EvidenceJson& value);
// The same value into the caller's writer, in its layout.
void write_evidence_json(json::Writer& writer, const EvidenceJson& value);

// The shortest decimal digits that read back to the same value, positional,
// an integral value without fraction: 1.0 is "1".
std::string float_text(double value);
std::string float_text(float value);
// 16 lower-case hexadecimal digits, zero-padded.
std::string hex_bits64(std::uint64_t bits);
// SHA-256 as 64 lower-case hexadecimal digits.
std::string evidence_digest(std::span<const std::uint8_t> bytes);
std::string evidence_digest(std::string_view text);

// ---- Packets ----

// The tap and value records of a packet, as the signal records write them:
// {"kind": "output", "node", "port"} or {"kind": "parameter", "node",
// "parameter": canonical name}, null for an empty slot; and the value's
// {"base_bits32"|"base_bits64", "current_bits64", "current_text", "precision",
// "processor_snapshot_bits32", "target_bits32"|"target_bits64"}, an end without
// bits null under its 32-bit key.
EvidenceJson precise_tap_object(const synth::ProbeRow& tap);
EvidenceJson precise_value_object(const service::PreciseProbeValue& value);
EvidenceJson precise_packet_summary(const service::PrecisePacket& packet);
// Schema v2 once any sampled value carries a binary64 base or target.
EvidenceJson precise_packet_document(std::span<const service::PrecisePacket> packets);

// (generation, slot, note id, activation) of a sampled packet.
struct NoteIdentity {
    std::uint64_t generation = 0;
    std::uint8_t slot = 0;
    std::uint64_t note_id = 0;
    std::uint64_t activation = 0;
    friend bool operator==(const NoteIdentity&, const NoteIdentity&) = default;
};
// "Missing observed note identity" for a sample without note id; a packet
// with an error (or neither content) gives the error's message.
Result<NoteIdentity, std::string> observed_note_identity(const service::PrecisePacket& packet);

// The Signals view's voice line for the observed note 69 (the painted label
// and the evidence agree since both come from the view's own function).
std::string precise_source_label(std::uint8_t slot, std::uint64_t note_id, std::uint64_t activation);

// ---- Painted galleys and phase records ----

// One text run painted in a frame, as the painted-text collector reads it.
using PaintedGalley = PaintedText;
EvidenceJson painted_galley_object(const PaintedGalley& galley);

// The design's digest from its patch JSON text (the writer's refusal is the
// failure), the latest packet and the observation's packet history, oldest
// first, each read under the observation's design.
Result<EvidenceJson, std::string> precise_phase_record(std::string_view phase,
                                                       const service::SessionObservation& observation,
                                                       std::span<const PaintedGalley> galleys);
EvidenceJson precise_galley_document(std::vector<EvidenceJson> phases);

// Stored and fresh summaries agree on every key but `token` and `frame`;
// else "Precise saved milestone differs in " and the first key that differs.
// A stored value that is not an object reads as all null.
Status<std::string> compare_saved_milestone(const json::Value& stored, const service::PrecisePacket& packet);

// ---- Artifacts ----

// Created new (an existing file is an error, never overwritten; 0666 before
// the process mask); the SHA-256 of exactly the bytes written, in lower-case
// hex. Failures are the file system's or the JSON writer's message.
Result<std::string, std::string> write_byte_artifact(const std::filesystem::path& folder, std::string_view name,
                                                     std::span<const std::uint8_t> bytes);
Result<std::string, std::string> write_json_artifact(const std::filesystem::path& folder, std::string_view name,
                                                     const EvidenceJson& value);
// At most 16 MiB; the file system's or the reader's message.
Result<json::Document, std::string> read_json_file(const std::filesystem::path& path);

}  // namespace orrin::vale::app
