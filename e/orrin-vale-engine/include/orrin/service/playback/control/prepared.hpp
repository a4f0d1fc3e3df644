// What the engine worker's live graph and output-effects admission share:
// the hand-off and replacement parts of a running output, and the chains and
// replacements prepared ahead for one design.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/synth/engine/effects/controls.hpp"
#include "orrin/synth/engine/effects/handoff.hpp"
#include "orrin/synth/engine/stream_identity.hpp"
#include "orrin/synth/recording/writer.hpp"
#include "orrin/synth/replacement/group.hpp"
#include "orrin/synth/replacement/preparation.hpp"

namespace orrin::service {

// The output-effects hand-off of a running output with the library its
// chains are built from. Only the owning thread publishes and reclaims;
// preparing a chain only reads it.
struct LiveEffects {
    synth::EffectsHandoff handoff;
    const synth::EffectGraphs* graphs = nullptr;

    bool closed() const noexcept { return handoff.shared()->closed.load(std::memory_order_acquire); }
    // Names the installed effects: a binding made for another value no longer fits.
    std::uint64_t generation() const noexcept { return handoff.shared()->generation.load(std::memory_order_acquire); }
};

// The control side of a running output's track replacements: the publisher
// (its mailbox is the slot and its returns the queue of answered groups),
// the stream designs compile for and the voice count new graphs get. The
// per-track generation table is the publisher's telemetry.
struct LiveReplacement {
    synth::ReplacementPublisher publisher;
    synth::StreamIdentity pool = synth::kNoStream;
    std::uint64_t voices = 16;

    const synth::ReplacementStream& stream() const noexcept { return publisher.stream.get(); }
    std::size_t track_count() const noexcept { return publisher.telemetry->track_count; }
    std::uint64_t generation(std::size_t track) const noexcept { return publisher.telemetry->generation(track); }
    bool closed() const noexcept { return publisher.producer.closed(); }
};

inline constexpr std::uint64_t kGenerationsExhausted = ~std::uint64_t{0};

// The structural recording a prepared value was stored in, or none: a value
// prepared outside the running recording would leave a gap in it.
using StructuralRecorder = std::shared_ptr<synth::RecordingWriter>;
inline std::uint64_t recording_identity(const StructuralRecorder& recorder) noexcept {
    return recorder ? recorder->identity() : 0;
}

// An output-effects chain prepared for one hand-off.
struct PreparedChain {
    std::unique_ptr<synth::PreparedEffects> chain;
    const synth::EffectsHandoffShared* handoff = nullptr;
    std::uint64_t recording = 0;

    bool prepared_for(const LiveEffects* effects, const StructuralRecorder& recorder = nullptr) const noexcept {
        return chain != nullptr && effects != nullptr && handoff == effects->handoff.shared().get() &&
               recording == recording_identity(recorder);
    }
};

// A replacement group prepared for one replacement stream, with what the
// render commits together with it.
struct PreparedLiveReplacement {
    synth::PreparedGroup group;
    // A group the render handed back unadmitted, published again as it is.
    std::unique_ptr<synth::ReplacementGroup> returned;
    const synth::ReplacementStream* stream = nullptr;
    bool rebind = false;
    // The recording the group's snapshot was stored in (0: not recorded).
    std::uint64_t recording = 0;
    // The effect controls committed with the group, bound to the hand-off's
    // generation when they were made.
    std::shared_ptr<const synth::EffectControlLayout> binding;
    const synth::EffectsHandoffShared* binding_handoff = nullptr;
    std::uint64_t binding_generation = 0;
    // A chain published just ahead of the group.
    std::shared_ptr<PreparedChain> chain;

    bool has_tracks() const noexcept { return (group && !group->tracks.empty()) || returned != nullptr; }
};

// What the live graph publishes for output-effects admission: its tracks,
// the accepted sound, the hand-off and replacement parts and the revision.
struct LiveEditChannel {
    std::vector<std::uint64_t> tracks;
    sound_design::SoundDocument sound;
    std::shared_ptr<LiveEffects> effects;
    synth::compile::CompiledPatchHandle installed;
    std::shared_ptr<LiveReplacement> replacement;
    std::uint64_t revision = 0;
    StructuralRecorder recorder;
};

}  // namespace orrin::service
