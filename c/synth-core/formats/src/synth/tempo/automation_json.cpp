/*
 * Converts a tempo automation to compact JSON bytes and back. Both directions share the field
 * tables below, so the names written are the names read, and both apply the same byte limit and
 * the automation's own validate(). Encoding validates first and then writes; decoding checks the
 * size, parses, fills the record and validates last.
 */
#include "orrin/synth/tempo/automation_json.hpp"

#include <array>
#include <cmath>
#include <string_view>

#include "orrin/json/document.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"
#include "synth/modular/patch/read_support.hpp"

namespace orrin::synth {
namespace {

// Indexed by the numeric value of a point's curve when writing, so the order here must follow the
// enumerators.
constexpr std::array<std::string_view, 3> kCurveNames{"step", "linear", "exponential"};

// Positions in these tables are the indices used by the switches in the readers and by the key
// calls in the encoder. Reordering a table without them would store values under the wrong names.
constexpr Field kDocumentFields[] = {{"schema_version"}, {"points"}, {"sampling"}};
constexpr Field kPointFields[] = {{"beat"}, {"bpm"}, {"curve"}};
constexpr Field kSamplingFields[] = {{"quantum_frames"}};

Status<json::Error> read_point(const Value& value, TempoPoint& out) {
    return json::read_record(value, {"struct TempoPoint", kPointFields},
                             [&](std::size_t i, const Value& f) -> Status<json::Error> {
                                 switch (i) {
                                     case 0: return json::store(out.beat, json::read_f64(f));
                                     case 1: return json::store(out.bpm, json::read_f64(f));
                                     // The default branch stands for index 2, the curve. A field
                                     // added to kPointFields needs its own case, or it would be
                                     // read as a curve too.
                                     default: return detail::read_enum(f, kCurveNames, out.curve);
                                 }
                             });
}

Status<json::Error> read_document(const Value& value, TempoAutomation& out) {
    return json::read_record(
        value, {"struct TempoAutomation", kDocumentFields}, [&](std::size_t i, const Value& f) -> Status<json::Error> {
            switch (i) {
                case 0: return json::store(out.schema_version, json::read_u32(f));
                case 1: return detail::read_items(f, out.points, read_point);
                // Index 2, the sampling object, is read as a nested record. Its callback ignores
                // the index because kSamplingFields has a single entry.
                default:
                    return json::read_record(f, {"struct TempoSampling", kSamplingFields},
                                             [&](std::size_t, const Value& g) {
                                                 return json::store(out.sampling.quantum_frames, json::read_u32(g));
                                             });
            }
        });
}

}  // namespace

Result<std::vector<std::uint8_t>, MusicalClockError> encode_tempo_automation(const TempoAutomation& automation) {
    ORRIN_TRY(automation.validate());
    const std::size_t kMaxBytes = TempoAutomation::kMaxBytes;

    json::Writer w(json::Layout::Compact, kMaxBytes, 128);
    const detail::Keys key{w, kDocumentFields};
    const detail::Keys point{w, kPointFields};
    w.begin_object();
    key(0).unsigned_integer(automation.schema_version);
    key(1).begin_array();
    for (const TempoPoint& p : automation.points) {
        const auto curve = static_cast<std::size_t>(p.curve);
        // Guards the lookup in kCurveNames, since an enum variable can hold a value that has no
        // name there.
        if (curve >= kCurveNames.size()) return fail(MusicalClockError::invalid());
        w.begin_object();
        point(0).f64(p.beat);
        point(1).f64(p.bpm);
        point(2).string(kCurveNames[curve]);
        w.end_object();
    }
    w.end_array();
    key(2).begin_object();
    detail::Keys{w, kSamplingFields}(0).unsigned_integer(automation.sampling.quantum_frames);
    w.end_object();
    w.end_object();

    // Taken before finish() because the writer is moved from on the next line. Testing it ahead of
    // the text lets an overlong document report the size error instead of the general invalid one.
    const bool too_long = w.size() > kMaxBytes;
    auto text = std::move(w).finish();
    if (too_long) return fail(MusicalClockError::size());
    if (!text) return fail(MusicalClockError::invalid());
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

Result<TempoAutomation, MusicalClockError> decode_tempo_automation(std::span<const std::uint8_t> bytes) {
    // The limit is applied before parsing, so an oversized input is refused without building a
    // document.
    if (bytes.size() > TempoAutomation::kMaxBytes) return fail(MusicalClockError::size());
    auto doc = json::Document::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!doc) return fail(MusicalClockError::invalid());
    TempoAutomation out;
    // Syntax errors and wrong shapes both collapse into the invalid error, dropping the JSON
    // detail; an error from validate() is passed on by the macro below.
    if (auto ok = read_document(doc->root(), out); !ok) return fail(MusicalClockError::invalid());
    ORRIN_TRY(out.validate());
    return out;
}

}  // namespace orrin::synth
