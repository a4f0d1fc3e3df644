/*
 * Copies voice state between a live voice set and a twin of the same structure. store_frame copies
 * the sounding voices out and records them in flags; restore_frame copies the flagged voices back,
 * so it needs the flags that store_frame filled. Both return the number of full voice copies,
 * leaving out transport-only ones.
 */
#include "orrin/synth/modular/host/checkpoint/frame.hpp"

#include <string>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/runtime/operations.hpp"
#include "orrin/synth/modular/runtime/state/checkpoint.hpp"

namespace orrin::synth::voice_checkpoint {
namespace {

void check_counts(const ModularVoices& a, const ModularVoices& b, std::size_t flags) noexcept {
    check(a.is_mono() == b.is_mono(), "checkpoint voice structures must match");
    if (a.size() != b.size()) {
        stop("assertion failed: cold frame voice count (" + std::to_string(a.size()) + " vs " +
             std::to_string(b.size()) + ")");
    }
    // flags may be longer than the voice count but not shorter: 8 voices with 6 flags fail here,
    // before either loop indexes past the span.
    check(a.size() <= flags && a.size() <= kFrameVoiceSlots, "cold frame voice count");
}

}  // namespace

std::size_t store_frame(ModularVoices& twin, const ModularVoices& live, std::span<std::uint8_t> flags,
                        bool clock_handover) noexcept {
    check_counts(twin, live, flags.size());
    std::size_t copied = 0;
    for (std::size_t i = 0; i < live.size(); ++i) {
        const bool sounding = modular_voice::sounds(live.voice(i));
        flags[i] = sounding ? 1 : 0;
        if (sounding) {
            check(modular_voice::copy_voice(twin.voice(i), live.voice(i)),
                  "private frame twins retain exact resources");
            ++copied;
        } else if (clock_handover) {
            // A silent voice leaves the twin's other state stale, which restore_frame never reads
            // back because the flag is 0.
            modular_voice::copy_voice_transport(twin.voice(i), live.voice(i));
        }
    }
    return copied;
}

std::size_t restore_frame(ModularVoices& live, const ModularVoices& twin, std::span<const std::uint8_t> flags,
                          bool clock_handover) noexcept {
    check_counts(live, twin, flags.size());
    std::size_t copied = 0;
    for (std::size_t i = 0; i < live.size(); ++i) {
        // The stored flag decides, not whether the live voice sounds now, since that may have
        // changed after the store.
        if (flags[i] != 0) {
            check(modular_voice::copy_voice(live.voice(i), twin.voice(i)),
                  "private frame twins retain exact resources");
            ++copied;
        } else if (clock_handover) {
            modular_voice::copy_voice_transport(live.voice(i), twin.voice(i));
        }
    }
    return copied;
}

}  // namespace orrin::synth::voice_checkpoint
