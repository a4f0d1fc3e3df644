/*
 * Builds, compares and names the values an observation view is made of: the prepared patch, the
 * engine telemetry, the live-signal status and the view snapshot. The patch's text holds SHA-256
 * digests of its banks and is made once, on first request, while its equality compares the banks
 * themselves and computes no digest. The status turns one kind into both a message for the user
 * and a canonical name. A snapshot for another query is built on a copy, so the stored one is left
 * as it was.
 */
#include "orrin/plugin/observation/records.hpp"

#include <bit>
#include <cstring>
#include <span>

#include "orrin/base/assert.hpp"

namespace orrin::plugin::observation {
namespace {

static_assert(std::endian::native == std::endian::little, "bank contents are hashed as their little-endian bytes");

// Feeds values to SHA-256 as the bytes they have in memory. It adds no type marks or separators,
// so the digest depends on the exact order and width of the calls.
class BankHasher {
public:
    template <class T>
    void value(T v) {
        // This does not rule out padding, whose bytes are indeterminate; callers therefore pass
        // single fields, not whole structs.
        static_assert(std::is_trivially_copyable_v<T>);
        std::uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        sha_.update(bytes);
    }
    void floats(const std::vector<float>& values) {
        // The count goes first so that frames can't run together: {1, 2}, {3} and {1}, {2, 3} hold
        // the same floats but give different digests.
        value<std::uint64_t>(values.size());
        sha_.update({reinterpret_cast<const std::uint8_t*>(values.data()), values.size() * sizeof(float)});
    }
    Digest finish() { return sha_.finish(); }

private:
    synth::Sha256 sha_;
};

Digest wavetable_digest(const synth::WavetableSpec& table) {
    BankHasher h;
    h.value(table.id);
    h.value<std::uint64_t>(table.frames.size());
    for (const auto& frame : table.frames) h.floats(frame);
    return h.finish();
}

Digest spectrum_digest(const synth::SpectrumSpec& spectrum) {
    BankHasher h;
    h.value(spectrum.id);
    h.value<std::uint64_t>(spectrum.frames.size());
    for (const auto& frame : spectrum.frames) {
        h.value<std::uint64_t>(frame.size());
        for (const synth::SpectralPartial& p : frame) {
            // The partial is hashed field by field through its bits, which keeps 0.0 and -0.0
            // apart.
            h.value(std::bit_cast<std::uint32_t>(p.ratio));
            h.value(std::bit_cast<std::uint32_t>(p.level));
            h.value(std::bit_cast<std::uint32_t>(p.phase));
        }
    }
    return h.finish();
}

Digest sample_digest(const synth::SampleSpec& sample) {
    BankHasher h;
    h.value(sample.id);
    h.value(sample.sample_rate);
    h.value(std::bit_cast<std::uint32_t>(sample.root_frequency));
    h.value(sample.channels);
    h.value(static_cast<std::uint8_t>(sample.edge));
    h.value(static_cast<std::uint8_t>(sample.reduction));
    h.floats(sample.pcm);
    return h.finish();
}

void append_hex(std::string& out, const Digest& digest) {
    constexpr char kHex[] = "0123456789abcdef";
    for (std::uint8_t b : digest) {
        // High half first, two characters a byte: 0xaf gives "af".
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
}

// Starts with a comma, so a field must already have been written before it. The handles are
// dereferenced unchecked and must not be null; the banks are listed in their given order.
template <class Handle, class Hash>
void append_banks(std::string& out, std::string_view name, const std::vector<Handle>& banks, Hash hash) {
    out += ", ";
    out += name;
    out += ": [";
    bool first = true;
    for (const Handle& bank : banks) {
        if (!first) out += ", ";
        first = false;
        out += "Bank { id: ";
        out += std::to_string(bank->id);
        out += ", digest: ";
        append_hex(out, hash(*bank));
        out += " }";
    }
    out += "]";
}

template <class Handle>
bool same_banks(const std::vector<Handle>& a, const std::vector<Handle>& b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Contents are compared only when same_block does not already match the pair. The order
        // counts: the same banks in another order are unequal.
        if (!a[i].same_block(b[i]) && !(*a[i] == *b[i])) return false;
    }
    return true;
}

}  // namespace

// Takes the document's digest and copies of the three bank lists; no bank is hashed until the text
// is asked for.
std::shared_ptr<const PreparedPatch> PreparedPatch::of(const sound_design::SoundDocument& sound) {
    const synth::compile::ClaimedAssets& assets = sound.patch()->assets;
    return std::make_shared<const PreparedPatch>(sound.digest(),
                                                 ResourceBanks{assets.wavetables, assets.spectra, assets.samples});
}

// Concurrent first callers wait for one build. If the build throws, the once flag stays unset and
// the next call tries again. The returned view points into this object and must not outlive it.
std::string_view PreparedPatch::canonical_text() const {
    std::call_once(text_once_, [this] {
        std::string out = "PreparedPatch { document: ";
        append_hex(out, document_);
        append_banks(out, "wavetables", banks_.wavetables, wavetable_digest);
        append_banks(out, "spectra", banks_.spectra, spectrum_digest);
        append_banks(out, "samples", banks_.samples, sample_digest);
        out += " }";
        text_ = std::move(out);
    });
    return text_;
}

bool operator==(const PreparedPatch& a, const PreparedPatch& b) noexcept {
    // The cheap tests come first: the same object, then the document digests, and only then the
    // banks.
    return &a == &b ||
           (a.document_ == b.document_ && same_banks(a.banks_.wavetables, b.banks_.wavetables) &&
            same_banks(a.banks_.spectra, b.banks_.spectra) && same_banks(a.banks_.samples, b.banks_.samples));
}

// The latency is compared by its bits, so a NaN equals itself and telemetry holding one can still
// compare equal.
bool operator==(const EngineTelemetry& a, const EngineTelemetry& b) noexcept {
    return a.musical_time == b.musical_time &&
           std::bit_cast<std::uint32_t>(a.latency_samples) == std::bit_cast<std::uint32_t>(b.latency_samples) &&
           a.effect_latency_frames == b.effect_latency_frames && a.note_action_tracks == b.note_action_tracks &&
           a.global_expression_tracks == b.global_expression_tracks && a.midi_inputs == b.midi_inputs &&
           a.graph_work_tracks == b.graph_work_tracks && a.track_generations == b.track_generations &&
           a.graph_work == b.graph_work && a.graph_budget_rejections == b.graph_budget_rejections &&
           a.position_frames == b.position_frames && a.playing == b.playing && a.active_voices == b.active_voices &&
           a.blocks_rendered == b.blocks_rendered && a.skipped_note_ons == b.skipped_note_ons &&
           a.last_block_micros == b.last_block_micros && a.block_budget_micros == b.block_budget_micros &&
           a.overrun_blocks == b.overrun_blocks && a.source_faults == b.source_faults &&
           same_shared(a.midi_resource, b.midi_resource);
}

LiveSignalStatus::LiveSignalStatus(Kind kind) noexcept : kind_(kind) {
    // An Issue must come from issue(), which sets kind and error together; message() and
    // canonical_text() dereference the error for that kind without a test.
    check(kind != Kind::Issue, "a live-signal issue carries its observation failure");
}

LiveSignalStatus LiveSignalStatus::issue(const ObservationError& error) noexcept {
    LiveSignalStatus status;
    status.kind_ = Kind::Issue;
    status.error_ = error;
    return status;
}

std::string LiveSignalStatus::message() const {
    switch (kind_) {
        case Kind::Stopped: return "Audio is stopped. Start audio and play a note to observe it.";
        case Kind::Off: return "Observation is off.";
        case Kind::ApplyingDesign: return "Waiting for the design to be accepted by the audio engine.";
        case Kind::WaitingForSamples: return "Waiting for a completed source block.";
        // Live has nothing to explain, so its message is empty.
        case Kind::Live: return {};
        case Kind::Issue: return error_->message();
        case Kind::Unavailable: return "Live signals are unavailable from this host.";
        case Kind::Stopping: return "Waiting for the host to stop observations.";
    }
    return {};
}

std::string LiveSignalStatus::canonical_text() const {
    switch (kind_) {
        case Kind::Stopped: return "Stopped";
        case Kind::Off: return "Off";
        case Kind::ApplyingDesign: return "ApplyingDesign";
        case Kind::WaitingForSamples: return "WaitingForSamples";
        case Kind::Live: return "Live";
        case Kind::Issue: return "Issue(" + error_->debug() + ")";
        case Kind::Unavailable: return "Unavailable";
        case Kind::Stopping: return "Stopping";
    }
    return {};
}

// One empty list shared by all callers, made on the first call; the language makes that
// initialisation thread-safe.
const std::shared_ptr<const PacketList>& empty_packets() {
    static const std::shared_ptr<const PacketList> empty = std::make_shared<const PacketList>();
    return empty;
}

LiveSignalViewSnapshot build_live_signal_snapshot(const LiveSignalViewSnapshot& stored,
                                                  const std::optional<Query>& requested) {
    // An unchanged query returns a plain copy. Otherwise the latest packet, the hosted source and
    // the points go, since they belong to the old query, while the remaining fields carry over.
    if (requested == stored.query) return stored;
    LiveSignalViewSnapshot cleared = stored;
    cleared.query = requested;
    cleared.latest.reset();
    cleared.hosted.reset();
    cleared.points = empty_packets();
    // A new query waits for its first samples; no query at all means the observation is being
    // stopped.
    cleared.status = requested ? LiveSignalStatus::Kind::WaitingForSamples : LiveSignalStatus::Kind::Stopping;
    return cleared;
}

}  // namespace orrin::plugin::observation
