/*
 * Supplies both ends of the signals acceptance sets: the fixture patch, the LFO oracle and the
 * packet JSON that a create run uses, and the replay that later checks a stored folder. The oracle
 * recomputes the fixture LFO with plain float arithmetic, so its step, the patch's LFO rate and
 * its waveform have to change together. A replay reads five files under size caps, compares them
 * with the digests in the create record, renders the stored project again and publishes a replay
 * record. Two sets share that path and differ in their failure texts and in the fields of their
 * record.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "fmt/format.h"
#include "orrin/base/assert.hpp"
#include "orrin/service/performance/files.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/observation/error.hpp"
#include "orrin/vale/acceptance/acceptance_performance.hpp"
#include "orrin/vale/acceptance/acceptance_signal_sets.hpp"
#include "orrin/vale/acceptance/acceptance_signals.hpp"

namespace orrin::vale::app {

namespace fs = std::filesystem;
using service::BoxedError;

namespace {

constexpr float kLfoTwoPi = 6.2831855f;
// The floor applies to the rate after oversampling, so 4000 at X1 is raised to 8000 while 4000 at
// X2 already meets it.
constexpr float kLfoMinimumRate = 8000.0f;
// Equal to 2 / 8000, the same step that the minimum rate gives.
constexpr float kLfoInfiniteRateStep = 0.00025f;

// Number of LFO sub-samples per output frame; lfo_oracle_phase multiplies the frame count by it.
std::uint32_t lfo_oversampling(synth::RenderQuality quality) noexcept {
    switch (quality) {
        case synth::RenderQuality::X1: return 1;
        case synth::RenderQuality::X2: return 2;
        case synth::RenderQuality::X4: return 4;
    }
    return 1;
}

// Takes the numeric code stored in a sample, not the enum. 1 is X2 and 2 is X4; every other value,
// 0 included, reads as X1.
std::string_view quality_name(std::uint8_t quality) noexcept {
    return quality == 1 ? "X2" : quality == 2 ? "X4" : "X1";
}

// The wording ends up in the packet log's "selection" field, so changing it changes the bytes
// behind packets_sha256 in newly created sets. The result is never empty, which the separator
// logic in probe_request_text relies on.
std::string probe_tap_text(const synth::ProbeRow& tap) {
    switch (tap.kind) {
        case synth::ProbeRow::Kind::Empty: return "None";
        case synth::ProbeRow::Kind::NodeOutput:
            return fmt::format("Some(Output {{ node: {}, port: {} }})", synth::debug(tap.node), tap.port);
        case synth::ProbeRow::Kind::Parameter: return fmt::format("Some(Parameter({}))", synth::debug(tap.parameter));
    }
    return "None";
}

// Keys are written in alphabetical order by hand, and the log is hashed as text, so a new key
// belongs at its sorted place. `releasing` decides whether that key appears at all; its value
// comes from the sample.
Status<std::string> write_signal_snapshot(json::Writer& w, const service::PreciseSample& sample, bool releasing) {
    w.begin_object();
    w.key("activation");
    w.unsigned_integer(sample.activation);
    w.key("note_id");
    // A sample without a note identity keeps the key with a null, so the object's shape stays the
    // same.
    if (sample.note_id) {
        w.unsigned_integer(*sample.note_id);
    } else {
        w.null();
    }
    w.key("pitch");
    w.unsigned_integer(sample.pitch);
    w.key("quality");
    w.string(quality_name(sample.quality));
    if (releasing) {
        w.key("releasing");
        w.boolean(sample.releasing);
    }
    w.key("slot");
    w.unsigned_integer(sample.slot);
    w.key("values");
    w.begin_array();
    // Absent values are passed on too, so a position in the array still matches the tap at that
    // position.
    for (const std::optional<service::PreciseProbeValue>& value : sample.values) {
        ORRIN_TRY(observed_values_to_json(w, value));
    }
    w.end_array();
    w.end_object();
    return {};
}

}  // namespace

// Matches exactly and is case-sensitive: "x2" or an empty text gives nullopt, which the create run
// turns into its invalid-quality error.
std::optional<synth::RenderQuality> signal_set_quality(std::string_view text) noexcept {
    if (text == "X1") return synth::RenderQuality::X1;
    if (text == "X2") return synth::RenderQuality::X2;
    if (text == "X4") return synth::RenderQuality::X4;
    return std::nullopt;
}

// Cycles X1, X2, X4 and back to X1, so the result always differs from a valid input. The graph
// replacement step needs that, since setting the same quality would not be a change.
synth::RenderQuality next_render_quality(synth::RenderQuality quality) noexcept {
    switch (quality) {
        case synth::RenderQuality::X1: return synth::RenderQuality::X2;
        case synth::RenderQuality::X2: return synth::RenderQuality::X4;
        case synth::RenderQuality::X4: return synth::RenderQuality::X1;
    }
    return synth::RenderQuality::X1;
}

// Phase advance per sub-sample in cycles. The numerator 2.0 is the LFO rate set in
// signals_fixture_patch. At 48000 and X2 the step is 2 / 96000, about 0.0000208; at 4000 and X1
// the floor gives 2 / 8000 = 0.00025.
float lfo_oracle_phase_step(std::uint32_t rate, synth::RenderQuality quality) noexcept {
    const float r = static_cast<float>(rate);
    const float oversampled = quality == synth::RenderQuality::X2   ? r + r
                              : quality == synth::RenderQuality::X4 ? r * 4.0f
                                                                    : r;
    if (std::isinf(oversampled)) return kLfoInfiniteRateStep;
    return 2.0f / std::max(oversampled, kLfoMinimumRate);
}

// Phase at the last sub-sample of `frame`, counted from phase 0 at the very first sub-sample.
// Frame 0 at X1 adds nothing and returns 0; frame 1 at X2 has 4 sub-samples and therefore 3
// additions. The cost grows with the frame number.
float lfo_oracle_phase(std::uint64_t frame, std::uint32_t rate, synth::RenderQuality quality) noexcept {
    const float step = lfo_oracle_phase_step(rate, quality);
    const std::uint64_t steps = (frame + 1) * lfo_oversampling(quality);
    float phase = 0.0f;
    // The additions are repeated one by one because their rounding is part of the result: step * n
    // would round differently and fail the bitwise comparison in the create run.
    for (std::uint64_t i = 0; i + 1 < steps; ++i) {
        phase += step;
        // One subtraction is enough, as a step is at most 0.00025 and the phase is below 1 before
        // it is added.
        if (phase >= 1.0f) phase -= 1.0f;
    }
    return phase;
}

float lfo_oracle_value(std::uint64_t frame, std::uint32_t rate, synth::RenderQuality quality) noexcept {
    // The product rounds to binary32 before the sine, as the LFO computes it.
    const float angle = lfo_oracle_phase(frame, rate, quality) * kLfoTwoPi;
    // The float overload of std::sin is chosen by the argument type; a double sine rounded
    // afterwards could differ in the last bit.
    return std::sin(angle);
}

// Render lengths that scale with the rate, using integer division on a widened value. At 48000
// they are 480 + 1024 = 1504, 480 + 511 = 991 and 2400 + 32 = 2432 frames.
SignalRenderFrames signal_render_frames(std::uint32_t rate) noexcept {
    const std::uint64_t r = rate;
    return {r / 100 + 1024, r / 100 + 511, r / 20 + 32};
}

// Builds on the warm_poly preset and adds what the create run observes: a sine LFO as node 9, a
// performance node as node 10, and a macro on the first node's "fine". The create run addresses
// these nodes by number, so the ids are fixed.
synth::Patch signals_fixture_patch(synth::RenderQuality quality) {
    synth::Patch patch = synth::presets::warm_poly();
    patch.quality = quality;
    const std::optional<synth::ParameterId> fine = synth::ParameterId::from_canonical("fine", false, 0);
    const std::optional<synth::ParameterId> rate = synth::ParameterId::from_canonical("rate", false, 0);
    orrin::check(fine.has_value() && rate.has_value(), "the fixture's parameters have canonical names");

    synth::NodeSpec lfo;
    lfo.id = synth::NodeId{9};
    lfo.kind = synth::NodeKind::lfo(synth::LfoShape::Sine);
    // The oracle's step assumes this rate of 2; changing one without the other breaks the
    // comparison.
    lfo.parameters.set(*rate, synth::MappingValue::binary32(2.0f));
    patch.nodes.push_back(std::move(lfo));
    synth::NodeSpec performance;
    performance.id = synth::NodeId{10};
    performance.kind = synth::NodeKind(synth::NodeKindCode::Performance);
    patch.nodes.push_back(std::move(performance));

    // Base 17.25 plus macro 0.5 * 1000 gives 517.25, the value the first sample must show. All of
    // these are exact in binary32, so the check can use equality. The first node is looked up
    // after the push_backs, which may have moved the nodes.
    patch.nodes.front().parameters.set(*fine, synth::MappingValue::binary32(17.25f));
    synth::MacroSpec macro;
    macro.name = "Fine offset";
    macro.value = synth::MappingValue::binary32(0.5f);
    macro.routes.push_back(
        {synth::ParameterKey{patch.nodes.front().id, *fine}, synth::MappingValue::binary32(1000.0f)});
    // Replaces the macro list, so this route is the only macro contribution left in the fixture.
    patch.macros = {std::move(macro)};
    return patch;
}

// "Newest" stands unless the packet selects a slot or a note; the text then carries the slot
// number or note identity.
std::string probe_request_text(const service::PrecisePacket& packet) {
    std::string voice = "Newest";
    if (packet.voice == synth::ProbeRequest::Voice::Slot) voice = fmt::format("Slot({})", packet.voice_slot);
    if (packet.voice == synth::ProbeRequest::Voice::Note) voice = fmt::format("Identified({})", packet.voice_note);
    std::string taps;
    for (const synth::ProbeRow& tap : packet.taps) {
        if (!taps.empty()) taps += ", ";
        taps += probe_tap_text(tap);
    }
    return fmt::format("ProbeRequest {{ voice: {}, taps: [{}] }}", voice, taps);
}

// Both "error" and "snapshot" are always present, and the one that does not apply is null. Keys
// are in alphabetical order here as well.
Status<std::string> signal_packet_to_json(json::Writer& w, const service::PrecisePacket& packet, bool releasing) {
    const auto* sample = std::get_if<service::PreciseSample>(&packet.content);
    const auto* error = std::get_if<service::ObservationError>(&packet.content);
    w.begin_object();
    w.key("error");
    if (error != nullptr) {
        w.string(error->message());
    } else {
        w.null();
    }
    w.key("frame");
    w.unsigned_integer(packet.frame);
    w.key("generation");
    w.unsigned_integer(packet.generation);
    w.key("rate");
    w.unsigned_integer(packet.rate);
    w.key("selection");
    w.string(probe_request_text(packet));
    w.key("snapshot");
    if (sample != nullptr) {
        ORRIN_TRY(write_signal_snapshot(w, *sample, releasing));
    } else {
        w.null();
    }
    w.key("token");
    w.unsigned_integer(packet.token);
    w.key("track");
    w.unsigned_integer(packet.track);
    w.end_object();
    return {};
}

// Produces the whole log as one pretty-printed array; an empty span gives an empty array. The
// first packet that cannot be written ends the call with its error and no partial text.
Result<std::string, std::string> signal_packets_text(std::span<const service::PrecisePacket> packets, bool releasing) {
    json::Writer w(json::Layout::Pretty);
    w.begin_array();
    for (const service::PrecisePacket& packet : packets) ORRIN_TRY(signal_packet_to_json(w, packet, releasing));
    w.end_array();
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string text, std::move(w).finish(),
                                [](const json::Error& e) { return orrin::error_message(e); });
    return text;
}

// ---- Stored folders ----

namespace {

// Any mismatch gives the same `differs` text, whichever file caused it; a create record that does
// not parse returns its own error instead. The PCM and the reference are also compared directly,
// since matching digests alone would accept two files that differ from each other.
AcceptanceStatus check_four_digests(std::string_view create_text, std::string_view project_bytes, std::string_view pcm,
                                    std::string_view reference, std::string_view packets, std::string_view differs) {
    ORRIN_ASSIGN_OR_RETURN(const CreateRecord record, CreateRecord::parse(create_text));
    if (!record.digest_matches("pcm_sha256", pcm) || !record.digest_matches("reference_sha256", reference) ||
        !record.digest_matches("project_sha256", project_bytes) || !record.digest_matches("packets_sha256", packets) ||
        pcm != reference) {
        return fail(acceptance_error(differs));
    }
    return {};
}

// The five files of a folder, each under its cap; a larger one is a changed
// artifact.
struct StoredSignalFolder {
    std::string create;
    std::string project;
    std::string pcm;
    std::string reference;
    std::string packets;
};

// Reads in a fixed order and stops at the first file that fails, with the create record first.
Result<StoredSignalFolder, BoxedError> read_signal_folder(const fs::path& dir) {
    const auto read = [&](std::string_view name, std::size_t cap) { return read_acceptance_file(dir / name, cap); };
    StoredSignalFolder stored;
    ORRIN_ASSIGN_OR_RETURN(stored.create, read("create.json", kSignalRecordCap));
    ORRIN_ASSIGN_OR_RETURN(stored.project, read("performance.bnproj", synth::kMaxProjectBytes));
    ORRIN_ASSIGN_OR_RETURN(stored.pcm, read("performance.f32le", service::kMaxPerformanceFileBytes));
    ORRIN_ASSIGN_OR_RETURN(stored.reference, read("reference.f32le", service::kMaxPerformanceFileBytes));
    ORRIN_ASSIGN_OR_RETURN(stored.packets, read("packets.json", kSignalRecordCap));
    return stored;
}

}  // namespace

AcceptanceStatus check_signal_digests(std::string_view create_text, std::string_view project_bytes,
                                      std::string_view pcm, std::string_view reference, std::string_view packets) {
    return check_four_digests(create_text, project_bytes, pcm, reference, packets, kSignalEvidenceDiffers);
}

AcceptanceStatus check_replay_signal_digests(std::string_view create_text, std::string_view project_bytes,
                                             std::string_view pcm, std::string_view reference,
                                             std::string_view packets) {
    return check_four_digests(create_text, project_bytes, pcm, reference, packets, kSavedSignalHashesDiffer);
}

namespace {

// Both sets' replay up to "replayed.wav": the folder read under its caps,
// the digests checked before the project is decoded, then the fresh render.
struct SignalReplay {
    StoredSignalFolder stored;
    std::uint64_t frames = 0;
};

// The set's digest stage: check_signal_digests or check_replay_signal_digests.
using DigestStage = AcceptanceStatus (*)(std::string_view, std::string_view, std::string_view, std::string_view,
                                         std::string_view);

// `digests` and `replay_differs` are the only differences between the two sets here. The packet
// log is checked by digest alone; the render compares the stored project and PCM.
Result<SignalReplay, BoxedError> replay_signal_folder(const fs::path& dir, DigestStage digests,
                                                      std::string_view replay_differs) {
    SignalReplay replay;
    ORRIN_ASSIGN_OR_RETURN(replay.stored, read_signal_folder(dir));
    // Refers into `replay`, so it is usable only until the return.
    const StoredSignalFolder& s = replay.stored;
    ORRIN_TRY(digests(s.create, s.project, s.pcm, s.reference, s.packets));
    // The encoding is held to its bytes in both sets: the digest named them.
    ORRIN_ASSIGN_OR_RETURN(replay.frames,
                           replay_stored_project(s.project, s.pcm, replay_differs, dir / out::kReplayedWav));
    return replay;
}

}  // namespace

// The "exact" fields are constants because this point is reached only after the digests and the
// fresh render have matched. On failure no replay record is published.
AcceptanceStatus signals_acceptance_replay(std::string_view folder) {
    const fs::path dir(folder);
    ORRIN_ASSIGN_OR_RETURN(const SignalReplay run,
                           replay_signal_folder(dir, check_signal_digests, kSignalReplayDiffers));
    AcceptanceRecord replay;
    replay["exact_pcm"] = true;
    replay["exact_project_bytes"] = true;
    replay["frames"] = run.frames;
    replay["packet_payload_sha256"] = service::sha256_hex(run.stored.packets);
    replay["pcm_sha256"] = service::sha256_hex(run.stored.pcm);
    return publish_record(dir / out::kReplayRecord, replay);
}

// Same path with the other set's texts; its record leaves out the project-bytes and packet-digest
// fields.
AcceptanceStatus replay_signals_acceptance_replay(std::string_view folder) {
    const fs::path dir(folder);
    ORRIN_ASSIGN_OR_RETURN(const SignalReplay run,
                           replay_signal_folder(dir, check_replay_signal_digests, kSavedSignalPcmDiffers));
    AcceptanceRecord replay;
    replay["exact_pcm"] = true;
    replay["frames"] = run.frames;
    replay["pcm_sha256"] = service::sha256_hex(run.stored.pcm);
    return publish_record(dir / out::kReplayRecord, replay);
}

// The folder is argument 1, so the caller must supply at least two arguments; nothing here checks
// the count.
AcceptanceStatus signals_replay_row(const AcceptanceArgs& call) { return signals_acceptance_replay(call.args[1]); }

AcceptanceStatus replay_signals_replay_row(const AcceptanceArgs& call) {
    return replay_signals_acceptance_replay(call.args[1]);
}

}  // namespace orrin::vale::app
