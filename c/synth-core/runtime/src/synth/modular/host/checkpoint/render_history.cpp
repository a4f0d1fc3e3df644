/*
 * Copies complete voice state from one voice set to another and tells whether two sets have
 * layouts that allow it. A mono set goes through MonoModularVoice::copy_from; a pooled set copies
 * its voices one by one and then the pool's bookkeeping.
 */
#include "orrin/synth/modular/host/checkpoint/render_history.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/runtime/state/checkpoint.hpp"

namespace orrin::synth {

void MonoModularVoice::copy_from(const MonoModularVoice& other) noexcept {
    check(modular_voice::copy_voice(voice_, other.voice_), "all voices admitted before copying any state");
    config_ = other.config_;
    current_ = other.current_;
    selection_ = other.selection_;
    held_ = other.held_;
    note_changed_ = other.note_changed_;
    pedal_ = other.pedal_;
}

namespace voice_checkpoint {

void copy_render_history(ModularVoices& twin, const ModularVoices& owner) noexcept {
    check(twin.is_mono() == owner.is_mono(), "checkpoint voice structures must match");
    // The structure check above is what makes the dereference of owner.mono(), and of both pools
    // below, valid.
    if (MonoModularVoice* mono = twin.mono()) return mono->copy_from(*owner.mono());
    VoicePool& to = *twin.pool();
    const VoicePool& from = *owner.pool();
    if (to.size() != from.size()) to.copy_bookkeeping_from(from);  // stops with both counts
    check(to.same_bookkeeping_shape(from), "checkpoint bookkeeping must match the voice count");
    for (std::size_t i = 0; i < to.size(); ++i) {
        check(modular_voice::copy_voice(twin.voice(i), owner.voice(i)), "all voices admitted before copying any state");
    }
    to.copy_bookkeeping_from(from);
}

bool compatible_layout(const ModularVoices& a, const ModularVoices& b) noexcept {
    // Has to come first: the steps below dereference both pools and index b with a's voice count.
    if (!a.same_layout(b)) return false;
    if (!a.is_mono() && !a.pool()->same_bookkeeping_shape(*b.pool())) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!modular_voice::same_voice_layout(a.voice(i), b.voice(i))) return false;
    }
    return true;
}

}  // namespace voice_checkpoint
}  // namespace orrin::synth
