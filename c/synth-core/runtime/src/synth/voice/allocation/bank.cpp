/*
 * Gives the rest of the synth one set of calls over two kinds of voice storage: a single mono
 * voice or a polyphonic pool, kept in one variant. Note events, holds and rendering ask mono()
 * first and go to the pool when it returns null. Settings instead loop over voice(i), which
 * reaches the underlying ModularVoice in both cases. The pool knows its voices only through an
 * interface, so the ModularPoolVoice adapter turns those calls into modular_voice operations.
 * Building needs a recipe whose planning succeeded, and the recipe's layout decides which kind is
 * made.
 */
#include "orrin/synth/voice/allocation/bank.hpp"

#include <algorithm>
#include <array>

#include "orrin/base/assert.hpp"
#include "orrin/synth/instrument/contract/instrument.hpp"
#include "orrin/synth/modular/mapping/install/runtime.hpp"
#include "orrin/synth/modular/nodes/resources/program_assets.hpp"
#include "orrin/synth/modular/nodes/state/node_runtime.hpp"
#include "orrin/synth/modular/runtime/operations.hpp"
#include "orrin/synth/modular/runtime/state/checkpoint.hpp"
#include "orrin/synth/modular/runtime/state/render.hpp"
#include "orrin/synth/modular/storage/plan.hpp"
#include "orrin/synth/observation/probe.hpp"

namespace orrin::synth {
namespace {

std::uint32_t oversampling_of(const ModularVoice& voice) noexcept {
    switch (voice.program->document.quality) {
        case RenderQuality::X1: return 1;
        case RenderQuality::X2: return 2;
        case RenderQuality::X4: return 4;
    }
    // Reached only when the stored quality is none of the three enumerators; the voice then counts
    // as not oversampled.
    return 1;
}

// Expects a transport already scaled to the voice's internal rate, since nothing is multiplied
// here. Both callers' paths go through oversampled_transport first, so an X2 voice in a 48000 Hz
// stream stores a frame rate of 96000 and twice the frame count.
void take_transport(ModularVoice& voice, const TransportState& t) noexcept {
    voice.transport.frames = t.frame_counter;
    voice.transport.quarter_position = t.position;
    voice.transport.tempo = t.tempo;
    voice.transport.frame_rate = t.frame_rate;
    voice.transport.playing = t.state;
}

}  // namespace

// The pool's view of a modular voice.

bool ModularPoolVoice::is_active() const { return modular_voice::sounds(voice_); }
// The gate splits sounding voices into held and releasing. A voice that no longer sounds is
// neither, whatever its gate says, and the pool relies on this when it decides which voices can
// still be released.
bool ModularPoolVoice::is_held() const { return is_active() && voice_.gate; }
bool ModularPoolVoice::is_releasing() const { return is_active() && !voice_.gate; }
void ModularPoolVoice::start(std::uint8_t key, float cents, float velocity) {
    modular_voice::start_key(voice_, key, cents, velocity);
}
void ModularPoolVoice::release() { modular_voice::release(voice_); }
void ModularPoolVoice::fade() { voice_.fade_out(); }
void ModularPoolVoice::render(std::span<float> left, std::span<float> right) {
    modular_voice::render(voice_, left, right);
}
void ModularPoolVoice::start_identified(const NoteStart& note) { modular_voice::start_independent(voice_, note); }
void ModularPoolVoice::set_note_expression(const Expression& e) {
    voice_.performance.set_note_targets(modular_voice::expression_values(e));
}
void ModularPoolVoice::set_channel_expression(const Expression& e) {
    voice_.performance.set_channel_targets(modular_voice::expression_values(e));
}
// The pool asks for this factor before set_transport, so that the transport arrives in this
// voice's own frames.
std::uint32_t ModularPoolVoice::oversampling() const { return oversampling_of(voice_); }
void ModularPoolVoice::set_transport(const TransportState& transport) { take_transport(voice_, transport); }
void ModularPoolVoice::set_parameter(std::uint32_t node_row, std::uint32_t slot, float value) {
    (void)voice_.set_node_parameter(node_row, slot, MappingValue::binary32(value));
}
void ModularPoolVoice::set_pitch_offset(double semitones) { modular_voice::set_pitch_offset(voice_, semitones); }

// The bank.

ModularVoices::ModularVoices(MonoModularVoice mono) : bank_(std::make_unique<MonoModularVoice>(std::move(mono))) {}

// Checks the concrete type of each voice once, here, because voice(i) later downcasts with
// static_cast and has no test of its own. An empty pool passes.
ModularVoices::ModularVoices(VoicePool pool) : bank_(std::move(pool)) {
    const VoicePool& p = std::get<VoicePool>(bank_);
    for (std::size_t i = 0; i < p.size(); ++i) {
        check(dynamic_cast<const ModularPoolVoice*>(&p.voice(i)) != nullptr, "modular bank holds modular voices");
    }
}

// A mono layout gets one voice with index 0 and its own config; any other layout gets voice_count
// voices whose build index equals their slot in the pool. Both use the same voice plan and sample
// rate, so voices of one bank differ at build time only by index.
ModularVoices ModularVoices::build(const compile::CompiledPatchHandle& program, const RuntimeStorageRecipe& recipe,
                                   const NodeStateAssets& assets) {
    check(recipe.status.has_value(), "voices are built from a planned recipe");
    // Captures by reference, which holds because the lambda is used only before this call returns.
    auto make = [&](std::uint64_t index) {
        return ModularVoice::build(program, index, assets, recipe.voice_plan, recipe.sample_rate);
    };
    if (const auto* mono = std::get_if<MonoVoiceLayout>(&recipe.voice_layout)) {
        return ModularVoices(MonoModularVoice(make(0), mono->config));
    }
    VoicePool::Voices voices;
    voices.reserve(static_cast<std::size_t>(recipe.voice_count));
    for (std::uint64_t i = 0; i < recipe.voice_count; ++i)
        voices.push_back(std::make_unique<ModularPoolVoice>(make(i)));
    // The pool compares the recipe's count with the number of voices handed over, so the loop
    // above must make exactly voice_count of them.
    return ModularVoices(VoicePool::with_planned_voices(recipe, std::move(voices)));
}

// Builds from a view of the resources, then stores the shared pointer in each voice. That shared
// ownership keeps the resources alive for as long as a voice refers to them, even after the caller
// drops its own pointer.
ModularVoices ModularVoices::build(const compile::CompiledPatchHandle& program, const RuntimeStorageRecipe& recipe,
                                   std::shared_ptr<const ProgramNodeAssets> resources) {
    check(resources != nullptr, "voices are built from node resources");
    ModularVoices voices = build(program, recipe, resources->view());
    for (std::size_t i = 0; i < voices.size(); ++i) voices.voice(i).resources = resources;
    return voices;
}

// Null means that the variant holds a pool. The other methods depend on this: once mono() has
// returned null they dereference pool() without a further test.
MonoModularVoice* ModularVoices::mono() noexcept {
    auto* m = std::get_if<std::unique_ptr<MonoModularVoice>>(&bank_);
    return m != nullptr ? m->get() : nullptr;
}
const MonoModularVoice* ModularVoices::mono() const noexcept {
    const auto* m = std::get_if<std::unique_ptr<MonoModularVoice>>(&bank_);
    return m != nullptr ? m->get() : nullptr;
}
VoicePool* ModularVoices::pool() noexcept { return std::get_if<VoicePool>(&bank_); }
const VoicePool* ModularVoices::pool() const noexcept { return std::get_if<VoicePool>(&bank_); }

std::size_t ModularVoices::size() const noexcept { return is_mono() ? 1 : pool()->size(); }

// For a mono bank only index 0 is valid. For a pool the cast relies on the constructor having
// verified that each voice is a ModularPoolVoice.
ModularVoice& ModularVoices::voice(std::size_t i) noexcept {
    if (MonoModularVoice* m = mono()) {
        check(i == 0, "index out of bounds");
        return m->voice();
    }
    check(i < pool()->size(), "index out of bounds");
    return static_cast<ModularPoolVoice&>(pool()->voice(i)).voice();
}

const ModularVoice& ModularVoices::voice(std::size_t i) const noexcept {
    // Reuses the lookup above, which modifies nothing; the reference becomes const again on
    // return.
    return const_cast<ModularVoices*>(this)->voice(i);
}

void ModularVoices::all_notes_off() noexcept {
    if (MonoModularVoice* m = mono()) return m->all_notes_off();
    pool()->all_notes_off();
}

void ModularVoices::all_sound_off() noexcept {
    if (MonoModularVoice* m = mono()) return m->all_sound_off();
    pool()->all_sound_off();
}

void ModularVoices::sustain_pedal(bool down) noexcept {
    if (MonoModularVoice* m = mono()) return m->sustain_pedal(down);
    pool()->set_hold(down);
}

// A velocity that counts as a release is not filtered here: the mono voice and the pool each turn
// it into a note-off themselves. Whether the mono voice accepted the note is dropped, as the
// pool's version reports nothing.
void ModularVoices::note_on(std::uint8_t key, float cents, float velocity) noexcept {
    if (MonoModularVoice* m = mono()) {
        (void)m->note_on(key, cents, velocity);
        return;
    }
    pool()->note_on(key, cents, velocity);
}

void ModularVoices::note_off(std::uint8_t key) noexcept {
    const std::uint8_t k = std::min<std::uint8_t>(key, 127);
    if (MonoModularVoice* m = mono()) {
        (void)m->note_off(k);
        return;
    }
    pool()->note_off(k);
}

// A missing channel expression is treated differently by the two kinds. The mono voice receives a
// default Expression and stores it with the note, while the pool leaves the started voice's
// channel targets as they are.
bool ModularVoices::start_identified(const NoteStart& start, const std::optional<Expression>& channel) noexcept {
    if (MonoModularVoice* m = mono()) return m->start_identified(start, channel.value_or(Expression{}));
    return pool()->start_identified(start, channel).handled;
}

bool ModularVoices::key_up(NoteId id, std::optional<HoldGroup> group) noexcept {
    if (MonoModularVoice* m = mono()) return m->key_up(id, group);
    return pool()->key_up(id, group);
}

bool ModularVoices::set_note_expression(NoteId id, const Expression& e) noexcept {
    if (MonoModularVoice* m = mono()) return m->set_note_expression(id, e);
    return pool()->set_note_expression(id, e);
}

bool ModularVoices::set_channel_expression(NoteId id, const Expression& e) noexcept {
    if (MonoModularVoice* m = mono()) return m->set_channel_expression(id, e);
    return pool()->set_channel_expression(id, e);
}

void ModularVoices::lift_hold(HoldGroup group) noexcept {
    if (MonoModularVoice* m = mono()) return m->lift_hold(group);
    pool()->lift_hold(group);
}

// In a mono bank a note that is held but currently covered by another one also counts as sounding,
// because the voice may return to it. In a pool the note must own an active voice.
bool ModularVoices::is_note_sounding(NoteId id) const noexcept {
    if (const MonoModularVoice* m = mono()) return m->is_note_sounding(id);
    return pool()->is_note_sounding(id);
}

bool ModularVoices::is_key_sounding(std::uint8_t key) const noexcept {
    const std::uint8_t k = std::min<std::uint8_t>(key, 127);
    if (const MonoModularVoice* m = mono()) return m->is_key_sounding(k);
    return pool()->is_key_sounding(k);
}

std::size_t ModularVoices::active_count() const noexcept {
    if (const MonoModularVoice* m = mono()) return m->sounds() ? 1 : 0;
    return pool()->active_count();
}

// Both channels are cut to the shorter length. A pool's voices are added into the buffers, so
// existing content stays in the sum, and with no sounding voice the buffers are not touched.
void ModularVoices::render(std::span<float> left, std::span<float> right) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    if (MonoModularVoice* m = mono()) return m->render(left.first(n), right.first(n));
    // The sounding voices in slot order, consecutive ones of one program in
    // groups that render side by side: each voice still adds in its turn.
    const VoicePool& voices = *pool();
    // Starts without initial values; only the first `grouped` entries are ever read.
    std::array<ModularVoice*, modular_voice::kVoicesSideBySide> group;
    std::size_t grouped = 0;
    const auto flush = [&] {
        modular_voice::render_voices_add(std::span(group).first(grouped), left.first(n), right.first(n));
        grouped = 0;
    };
    for (std::size_t i = 0; i < voices.size(); ++i) {
        if (!voices.voice(i).is_active()) continue;
        ModularVoice& v = voice(i);
        // Flushes before adding the voice when the group is full or when the voice can't be
        // rendered with the group's first member. Testing grouped > 0 first keeps group[0] from
        // being read while unset. With room for four and voices 0, 1, 3, 5 and 6 sounding one
        // program, the groups are 0, 1, 3, 5 and then 6.
        if (grouped == group.size() || (grouped > 0 && !modular_voice::render_together(*group[0], v))) flush();
        group[grouped++] = &v;
    }
    // The loop flushes only when a further voice arrives, so the last group is still waiting here.
    if (grouped > 0) flush();
}

// Adds one sample per channel from each voice that produced a frame. A fault ends the call at
// once, and left and right then already contain the voices rendered before it.
std::expected<void, VoiceRenderFault> ModularVoices::render_block(float& left, float& right, NodeWorkTally& work,
                                                                  const StagedVoiceOutputs& outputs) noexcept {
    const std::size_t n = size();
    // Per-voice outputs are stored for the whole bank or not at all: one span shorter than the
    // voice count turns it off. Entries of voices that produce nothing are not written, so the
    // caller has to clear `contributed` before the call if it wants to tell them apart.
    const bool keep = outputs.samples.size() >= n && outputs.contributed.size() >= n;
    for (std::size_t i = 0; i < n; ++i) {
        float l = 0.0f;
        float r = 0.0f;
        ORRIN_ASSIGN_OR_RETURN(const auto produced, modular_voice::render(voice(i), l, r, work));
        if (produced != FrameOutcome::Produced) continue;
        left += l;
        right += r;
        if (keep) {
            outputs.samples[i] = {l, r};
            outputs.contributed[i] = 1;
        }
    }
    return {};
}

// Finds the voice that a probe asks for, or nothing when that voice is not sounding. The returned
// value points into this bank, so it must not outlive it.
std::optional<ObservedVoice> ModularVoices::observe(const ProbeRequest& request) const noexcept {
    if (const MonoModularVoice* m = mono()) {
        const auto& current = m->current();
        if (!m->sounds() || !current) return std::nullopt;
        const bool independent = current->kind == HeldIdentityKind::Independent;
        // With one voice, Sounding always matches, Slot matches only 0, and Note matches only an
        // independent note with the same id; a note played by key has no id to compare.
        const bool match = request.voice == ProbeRequest::Voice::Sounding ||
                           (request.voice == ProbeRequest::Voice::Slot && request.slot == 0) ||
                           (request.voice == ProbeRequest::Voice::Note && independent && current->id == request.note);
        if (!match) return std::nullopt;
        // An independent note takes its key from the voice's fractional note, rounded to the
        // nearest: 60.4 becomes 60.9 and truncates to 60, while 60.5 becomes 61. Clamping first
        // limits the sum to 127.5, which still gives 127.
        const auto key =
            independent ? static_cast<std::uint8_t>(std::clamp(m->voice().note, 0.0f, 127.0f) + 0.5f) : current->key;
        return ObservedVoice{&m->voice(), independent, independent ? current->id : 0, m->note_changed(), 0, key};
    }
    const VoicePool& voices = *pool();
    std::optional<VoiceReport> report;
    switch (request.voice) {
        case ProbeRequest::Voice::Sounding: report = voices.select_voice(NewestVoice{}); break;
        case ProbeRequest::Voice::Slot: report = voices.select_voice(std::size_t{request.slot}); break;
        case ProbeRequest::Voice::Note: report = voices.select_voice_by_id(request.note); break;
    }
    if (!report) return std::nullopt;
    return ObservedVoice{&voice(report->index),
                         report->identity.has_value(),
                         report->identity.value_or(0),
                         false,
                         static_cast<std::uint8_t>(report->index),
                         report->key};
}

void ModularVoices::reset() noexcept {
    if (MonoModularVoice* m = mono()) return m->reset();
    pool()->reset();
    // The pool's reset clears only its records of keys, ids and stamps, so the voices need their
    // own reset. The mono branch above resets its voice itself.
    for (std::size_t i = 0; i < size(); ++i) voice(i).reset();
}

void ModularVoices::set_transport(const TransportState& transport) noexcept {
    if (MonoModularVoice* m = mono()) {
        // The pool scales the transport for each of its voices; the mono voice has nobody to do so
        // and gets it here.
        return take_transport(m->voice(), oversampled_transport(transport, oversampling_of(m->voice())));
    }
    pool()->set_transport_each(transport);
}

void ModularVoices::set_performance_controls(const PerformanceSignals::Values& values) noexcept {
    for (std::size_t i = 0; i < size(); ++i) voice(i).performance.set_channel_targets(values);
}

// Every voice takes the same write: each after the first reuses what the one
// before it derived from it (an envelope's coefficients).
void ModularVoices::set_node_parameter(std::size_t node, std::size_t slot, MappingValue value) noexcept {
    for (std::size_t i = 0; i < size(); ++i) {
        modular_voice::set_parameter(voice(i), node, slot, value, i == 0 ? nullptr : &voice(i - 1));
    }
}

void ModularVoices::apply_voice_settings(const VoiceConfig& config) noexcept {
    for (std::size_t i = 0; i < size(); ++i) {
        // Ascending order matters: voice i is given voice i - 1, which must already have taken
        // this config. Voice 0 has no predecessor and gets null.
        modular_voice::apply_voice_settings(voice(i), config, i == 0 ? nullptr : &voice(i - 1));
    }
}

void ModularVoices::set_pitch_offset(double semitones) noexcept {
    for (std::size_t i = 0; i < size(); ++i) modular_voice::set_pitch_offset(voice(i), semitones);
}

bool ModularVoices::same_layout(const ModularVoices& other) const noexcept {
    // Equal sizes have to be established before the loop, because other.voice(i) fails its bounds
    // check on a shorter bank.
    if (is_mono() != other.is_mono() || size() != other.size()) return false;
    for (std::size_t i = 0; i < size(); ++i) {
        if (!modular_voice::same_voice_layout(voice(i), other.voice(i))) return false;
    }
    return true;
}

// Asks all voices before anything changes, so that a mapping is installed in the whole bank or
// refused for it. Each voice uses the overlay set at its own index; surplus sets are ignored.
bool ModularVoices::can_install_mapping(const compile::CompiledPatch& old_program,
                                        const compile::CompiledPatch& new_program,
                                        std::span<const MappingOverlaySet> sets, std::span<const std::size_t> nodes,
                                        float rate, const ProgramNodeAssets* resources) const noexcept {
    if (sets.size() < size()) return false;
    for (std::size_t i = 0; i < size(); ++i) {
        if (!voice(i).can_install_mapping(old_program, new_program, sets[i], nodes, rate, resources)) return false;
    }
    return true;
}

void ModularVoices::install_mapping(const compile::CompiledPatchHandle& new_program, std::span<MappingOverlaySet> sets,
                                    std::span<const std::size_t> nodes) noexcept {
    for (std::size_t i = 0; i < size(); ++i) {
        // Fails only on reaching the missing entry, when earlier voices have already been changed.
        // Calling can_install_mapping beforehand catches a short span up front.
        check(i < sets.size(), "mapping install prepared entry");
        // Each voice gets its own copy of the handle, so whatever the install does with it leaves
        // new_program intact for the next voice.
        compile::CompiledPatchHandle share = new_program;
        voice(i).install_mapping(share, sets[i], nodes);
    }
}

}  // namespace orrin::synth
