/*
 * Stores a tempo automation as compact JSON bytes, reads it back, and builds the tempo map from
 * its points. Both directions pass through validate: encode calls it before writing and decode
 * after reading, so neither returns a document that breaks its limits. JSON syntax and record
 * errors all become the one invalid error, which drops their detail, while errors from validate
 * reach the caller unchanged.
 */
#include "orrin/synth/tempo/automation.hpp"

#include <array>
#include <cmath>
#include <string_view>

#include "orrin/json/document.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"
#include "synth/modular/patch/read_support.hpp"

namespace orrin::synth {
namespace {

using json::Field;
using json::Status;
using json::Value;
using detail::expect_array;

constexpr std::string_view kTempoText = "tempo must be finite and in (0, 1000000] BPM";
constexpr std::string_view kPositionText = "quarter-note position outside the supported finite range";

// The order has to match the numeric values of TempoCurve: read_point casts the index to the enum
// and encode indexes with the enum, so "linear" is value 1 both ways.
constexpr std::array<std::string_view, 3> kCurveNames{"step", "linear", "exponential"};

constexpr Field kDocumentFields[] = {{"schema_version"}, {"points"}, {"sampling"}};
constexpr Field kPointFields[] = {{"beat"}, {"bpm"}, {"curve"}};
constexpr Field kSamplingFields[] = {{"quantum_frames"}};

// Fields are stored as they arrive, so a failure can leave out half filled; read_document passes a
// local point and drops it on error.
Status read_point(const Value& value, TempoPoint& out) {
    return json::read_record(value, {"struct TempoPoint", kPointFields}, [&](std::size_t i, const Value& f) -> Status {
        switch (i) {
            case 0: return json::store(out.beat, json::read_f64(f));
            case 1: return json::store(out.bpm, json::read_f64(f));
            default: {
                auto curve = json::read_variant(f, kCurveNames);
                if (!curve) return std::unexpected(std::move(curve.error()));
                out.curve = static_cast<TempoCurve>(*curve);
                return {};
            }
        }
    });
}

Status read_document(const Value& value, TempoAutomation& out) {
    return json::read_record(value, {"struct TempoAutomation", kDocumentFields}, [&](std::size_t i, const Value& f) -> Status {
        switch (i) {
            case 0: return json::store(out.schema_version, json::read_u32(f));
            case 1: {
                if (auto ok = expect_array(f); !ok) return ok;
                // Elements are appended below, so points already in out would otherwise stay in
                // front of the new ones.
                out.points.clear();
                return json::read_elements(f, [&](const Value& e) -> Status {
                    TempoPoint p;
                    if (auto ok = read_point(e, p); !ok) return ok;
                    out.points.push_back(p);
                    return {};
                });
            }
            default:
                return json::read_record(f, {"struct TempoSampling", kSamplingFields},
                                         [&](std::size_t, const Value& g) {
                                             // The index is ignored because this record has a
                                             // single field.
                                             return json::store(out.sampling.quantum_frames, json::read_u32(g));
                                         });
        }
    });
}

}  // namespace

MusicalClockError MusicalClockError::tempo_out_of_range() noexcept {
    MusicalClockError e(Kind::Message);
    // The Message kind has no fixed wording: message() returns text_ for it, so the text must be
    // set along with the kind.
    e.text_ = kTempoText;
    return e;
}

MusicalClockError MusicalClockError::position_out_of_range() noexcept {
    MusicalClockError e(Kind::Message);
    e.text_ = kPositionText;
    return e;
}

std::string_view MusicalClockError::message() const noexcept {
    switch (kind_) {
        case Kind::Quantum: return "tempo sampling quantum must be one or more host frames";
        case Kind::Size: return "musical clock authoring exceeds its bounded limit";
        case Kind::Version: return "unsupported musical clock document or project version";
        case Kind::Invalid: return "invalid or noncanonical musical clock document/project";
        case Kind::TempoMap: return rhythm::message(tempo_map_);
        case Kind::Message: return text_;
    }
    // Reached just when kind_ holds none of the values above.
    return {};
}

// The first failure decides the error: with a wrong version and a quantum of 0, the version is
// reported. The map is built before the ranges are tested, so an error from the map hides a range
// error in the same points.
Result<rhythm::TempoMap, MusicalClockError> TempoAutomation::validate() const {
    if (schema_version != kSchemaVersion) return fail(MusicalClockError::version());
    if (sampling.quantum_frames < 1) return fail(MusicalClockError::quantum());
    auto map = rhythm::TempoMap::create(points);
    if (!map) return fail(MusicalClockError::tempo_map(map.error()));
    for (const TempoPoint& p : points) {
        // Negative beats are allowed; a beat of exactly kMaxBeat or -kMaxBeat still passes.
        if (!std::isfinite(p.beat) || std::fabs(p.beat) > kMaxBeat) {
            return fail(MusicalClockError::position_out_of_range());
        }
        // Zero is refused, while kMaxBpm itself is accepted.
        if (!std::isfinite(p.bpm) || !(p.bpm > 0.0) || p.bpm > kMaxBpm) {
            return fail(MusicalClockError::tempo_out_of_range());
        }
    }
    return std::move(*map);
}

Result<std::vector<std::uint8_t>, MusicalClockError> TempoAutomation::encode() const {
    // The map built here is discarded; encode needs just the verdict.
    if (auto ok = validate(); !ok) return fail(ok.error());

    json::Writer w(json::Layout::Compact, kMaxBytes, 128);
    w.begin_object();
    w.key("schema_version");
    w.unsigned_integer(schema_version);
    w.key("points");
    w.begin_array();
    for (const TempoPoint& p : points) {
        const auto curve = static_cast<std::size_t>(p.curve);
        // Guards the table lookup below, since an enum can hold a number without a name: a curve
        // of 3 ends as invalid.
        if (curve >= kCurveNames.size()) return fail(MusicalClockError::invalid());
        w.begin_object();
        w.key("beat");
        w.f64(p.beat);
        w.key("bpm");
        w.f64(p.bpm);
        w.key("curve");
        w.string(kCurveNames[curve]);
        w.end_object();
    }
    w.end_array();
    w.key("sampling");
    w.begin_object();
    w.key("quantum_frames");
    w.unsigned_integer(sampling.quantum_frames);
    w.end_object();
    w.end_object();

    // The size has to be taken before finish, which consumes the writer. It is also tested before
    // the text, so an oversized document is reported as size even if finish failed as well.
    const bool too_long = w.size() > kMaxBytes;
    auto text = std::move(w).finish();
    if (too_long) return fail(MusicalClockError::size());
    if (!text) return fail(MusicalClockError::invalid());
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

Result<TempoAutomation, MusicalClockError> TempoAutomation::decode(std::span<const std::uint8_t> bytes) {
    // Tested before parsing, so oversized input costs no parse. The limit is the one encode uses,
    // and exactly kMaxBytes is accepted by both.
    if (bytes.size() > kMaxBytes) return fail(MusicalClockError::size());
    auto doc = json::Document::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!doc) return fail(MusicalClockError::invalid());
    TempoAutomation out;
    if (auto ok = read_document(doc->root(), out); !ok) return fail(MusicalClockError::invalid());
    if (auto ok = out.validate(); !ok) return fail(ok.error());
    return out;
}

}  // namespace orrin::synth
