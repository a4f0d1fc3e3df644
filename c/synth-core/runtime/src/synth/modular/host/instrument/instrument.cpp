// The note, render and transport slots of the modular instrument.
#include "orrin/synth/modular/host/instrument/instrument.hpp"

#include <algorithm>
#include <limits>

#include "orrin/synth/instrument/contract/factory.hpp"
#include "orrin/synth/instrument/contract/velocity.hpp"
#include "orrin/synth/modular/runtime/state/render.hpp"
#include "orrin/synth/offline/voices/voice_renderer.hpp"

namespace orrin::synth {

// Adds a fixed base for the quality to the source delay scaled down by the quality's factor.
// Quality index 1 with a delay of 64 gives 19 + 64 * 0.03125 / 2 = 20. An index past the table
// returns 0 and ignores the delay.
float modular_latency(RenderQuality quality, std::optional<std::uint32_t> source_delay) noexcept {
    static constexpr float kBase[] = {0.0f, 19.0f, 24.5f};
    static constexpr float kFactor[] = {1.0f, 2.0f, 4.0f};
    const auto q = static_cast<std::size_t>(quality);
    if (q >= std::size(kBase)) return 0.0f;
    float latency = kBase[q];
    if (source_delay) latency += float(*source_delay) * 0.03125f / kFactor[q];
    return latency;
}

void advance_transport(TransportState& t, std::uint64_t frames) noexcept {
    unsigned __int128 sum = 0;
    if (__builtin_add_overflow(t.frame_counter, static_cast<unsigned __int128>(frames), &sum)) {
        // When the 128-bit sum would overflow, the current beat is stored as the new position and
        // counting restarts with this block's frames. beat() has to be read before frame_counter
        // changes.
        t.position = t.beat();
        sum = frames;
    }
    t.frame_counter = sum;
}

bool ModularInstrument::key_mapped(std::uint8_t key) const noexcept {
    // Keys above 127 use the entry for 127, which keeps the index within the MIDI key range. A
    // frequency of zero or below marks the key as unmapped.
    return program_->tuning_table.key_hz[std::min<std::uint8_t>(key, 127)] > 0.0;
}

bool ModularInstrument::handle_note_event(const IdentifiedEvent& event) {
    using namespace identified;
    auto start = [&](const NoteStart& s, const std::optional<Expression>& channel) {
        // An unmapped key refuses a real start, but a release velocity passes through so that the
        // voices still see it.
        if (!is_release_velocity(s.velocity) && !key_mapped(s.pitch)) return false;
        return voices_.start_identified(s, channel);
    };
    if (const auto* e = std::get_if<On>(&event)) return start(e->start, std::nullopt);
    if (const auto* e = std::get_if<OnChannel>(&event)) return start(e->start, e->channel);
    // Off and KeyUp share one path; Off simply carries no hold.
    if (const auto* e = std::get_if<Off>(&event)) return voices_.key_up(e->id, std::nullopt);
    if (const auto* e = std::get_if<KeyUp>(&event)) return voices_.key_up(e->id, e->hold);
    if (const auto* e = std::get_if<NoteExpression>(&event)) return voices_.set_note_expression(e->id, e->value);
    if (const auto* e = std::get_if<ChannelExpression>(&event)) return voices_.set_channel_expression(e->id, e->value);
    // The last alternative is taken without a test, so a new event kind needs its own branch
    // above, or std::get throws here.
    voices_.lift_hold(std::get<LiftHold>(event).group);
    return true;
}

bool ModularInstrument::is_note_sounding(NoteId id) const { return voices_.is_note_sounding(id); }

float ModularInstrument::latency() const {
    std::optional<std::uint32_t> delay;
    if (program_->transport && program_->transport->latency_frames != 0) delay = program_->transport->latency_frames;
    return modular_latency(program_->document.quality, delay);
}

void ModularInstrument::note_on(std::uint8_t key, float detune_cents, float velocity) {
    // Tested before the mapping, so a release reaches the voices even for an unmapped key.
    if (is_release_velocity(velocity)) return voices_.note_off(key);
    if (!key_mapped(key)) return;
    voices_.note_on(key, detune_cents, velocity);
}

void ModularInstrument::note_off(std::uint8_t key) { voices_.note_off(key); }
void ModularInstrument::sustain_pedal(bool down) { voices_.sustain_pedal(down); }

bool ModularInstrument::mono_sounding() const {
    const MonoModularVoice* mono = voices_.mono();
    return mono != nullptr && mono->sounds();
}

void ModularInstrument::all_notes_off() { voices_.all_notes_off(); }
void ModularInstrument::all_sound_off() { voices_.all_sound_off(); }

void ModularInstrument::render_plain(std::span<float> left, std::span<float> right) noexcept {
    // With spans of unequal length only the shorter length is rendered, and the transport moves by
    // that same count.
    const std::size_t n = std::min(left.size(), right.size());
    // The voices get the transport as it stands at the block's first frame; advancing comes after
    // rendering.
    if (has_clock_) voices_.set_transport(transport_);
    voices_.render(left.first(n), right.first(n));
    if (transport_.state != 0) advance_transport(transport_, n);
}

void ModularInstrument::render(std::span<float> left, std::span<float> right) {
    if (recipe_.requires_staged) {
        (void)render_staged_block(left, right);
        return;
    }
    render_plain(left, right);
}

static_assert(kOfflineVoiceBufferBytes == kOfflineVoiceBlockBytes &&
              sizeof(OfflineVoiceBlock) == kOfflineVoiceBlockBytes);

ModularInstrument::~ModularInstrument() = default;

namespace {

// The pool's voices as the offline renderer sees them.
class PoolVoices final : public OfflineVoices {
public:
    explicit PoolVoices(ModularVoices& voices) noexcept : voices_(voices) {}
    std::size_t voice_count() const noexcept override { return voices_.size(); }
    // Dereferences the pool, so the voice set must not be mono. wants_offline_workers ensures this
    // before any scratch is attached.
    bool sounding(std::size_t voice) const noexcept override { return voices_.pool()->voice(voice).is_active(); }
    std::size_t render(std::size_t voice, std::span<float> left, std::span<float> right) noexcept override {
        return modular_voice::render_voice_add(voices_.voice(voice), left, right);
    }

private:
    ModularVoices& voices_;
};

}  // namespace

void ModularInstrument::render_offline(std::span<float> left, std::span<float> right) {
    // Falls back to the ordinary path when no worker pool is attached or the recipe needs staged
    // rendering.
    if (!offline_ || !offline_->pool || recipe_.requires_staged) return render(left, right);
    const std::size_t n = std::min(left.size(), right.size());
    if (has_clock_) voices_.set_transport(transport_);
    PoolVoices voices(voices_);
    OfflineVoiceRenderer::render(voices, *offline_, left.first(n), right.first(n));
    // Hand-over and advance mirror render_plain, so both paths leave the transport at the same
    // place.
    if (transport_.state != 0) advance_transport(transport_, n);
}

void ModularInstrument::set_transport(const TransportState& incoming) {
    TransportState t = incoming;
    const double rate = instrument_factory::clean_rate(sample_rate_);
    // A frame counter has meaning only at its own rate. On a mismatch the beat reached so far
    // becomes the position, computed with the incoming rate, and counting restarts at zero under
    // the instrument's rate.
    if (t.frame_rate != rate) {
        t.position = t.beat();
        t.frame_counter = 0;
        t.frame_rate = rate;
    }
    transport_ = t;
}

bool ModularInstrument::wants_offline_workers() const {
    // A single voice leaves nothing to spread over workers, and mono has no pool to read.
    return !recipe_.requires_staged && !voices_.is_mono() && voices_.size() > 1;
}

std::size_t ModularInstrument::attach_offline_workers(std::shared_ptr<OfflineVoiceExecutor> executor) {
    // Returns 0 bytes when workers are of no use, and the executor is then dropped.
    if (!wants_offline_workers()) return 0;
    offline_ = std::make_unique<OfflineVoiceScratch>(std::move(executor), voices_.size());
    return offline_->bytes();
}

OfflineWorkBuffer ModularInstrument::offline_work_buffer() {
    // Nothing is attached without an executor.
    if (!offline_ || !offline_->pool) return {};
    return {offline_->blocks.data(), true, offline_->bytes(), offline_->pool->thread_count()};
}

bool ModularInstrument::is_idle() const { return voices_.active_count() == 0; }
std::size_t ModularInstrument::active_voice_count() const { return voices_.active_count(); }
bool ModularInstrument::is_key_sounding(std::uint8_t key) const { return voices_.is_key_sounding(key); }

// Restores the starting transport and resets the voices; parameter, macro and global-control
// values held here stay as they are.
void ModularInstrument::reset() {
    transport_ = construction_transport();
    voices_.reset();
}

}  // namespace orrin::synth
