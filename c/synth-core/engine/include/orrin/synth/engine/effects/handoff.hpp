// Replacing the effects of a running engine. A control thread prepares a
// whole replacement (chains, stage, storage) and publishes it through a
// latest-value mailbox; the render thread, at a block start, checks it,
// carries the running state over, swaps it in and hands the old effects back
// inside the same value, so nothing is freed on the render thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/sync/channel/owned/mailbox.hpp"
#include "orrin/synth/effect/error.hpp"
#include "orrin/synth/effect/setup.hpp"
#include "orrin/synth/engine/effects/runtime.hpp"
#include "orrin/synth/engine/effects/stage.hpp"
#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/recording/hook.hpp"

namespace orrin::synth {

// Shared by the engine and every producer handle.
struct EffectsHandoffShared {
    std::size_t track_count = 0;
    std::optional<dsp::SynthesisBudget> budget;
    // Names the installed effects; written by the render after each swap.
    std::atomic<std::uint64_t> generation{0};
    // Set when the engine's end goes away.
    std::atomic<bool> closed{false};
    float sample_rate = 48000.0f;
};

// Installed at a generation, or refused; a fresh value counts as superseded
// until the render has seen it.
struct PreparedEffectsStatus {
    std::optional<std::uint64_t> installed;
    EffectsHandoffError refusal = EffectsHandoffError::Superseded;
    friend bool operator==(const PreparedEffectsStatus&, const PreparedEffectsStatus&) = default;
};

// One publication. After an installation it holds the replaced effects.
struct PreparedEffects {
    PreparedEffectsStatus status;
    std::shared_ptr<EffectsHandoffShared> shared;
    std::vector<std::unique_ptr<EffectRuntime>> chains;  // one slot per track
    std::unique_ptr<EffectsStage> stage;
    std::optional<RecordedReplacement> recorded;
    std::optional<dsp::SynthesisReservation> reservation;

    // Replaces (and releases) any snapshot attached before.
    void attach(RecordedReplacement snapshot) noexcept { recorded = std::move(snapshot); }
};

// The engine's end.
struct EffectsHandoffEndpoint {
    EffectsHandoffEndpoint(
        std::shared_ptr<EffectsHandoffShared> record,
        std::pair<sync::MailboxProducer<PreparedEffects>, sync::MailboxConsumer<PreparedEffects>> ends);
    ~EffectsHandoffEndpoint();

    std::shared_ptr<EffectsHandoffShared> shared;
    std::optional<sync::MailboxProducer<PreparedEffects>> producer;  // until handed out
    sync::MailboxConsumer<PreparedEffects> consumer;
};

// The control side's handle.
class EffectsHandoff {
public:
    // Cold setup on an engine that has not rendered; `capacity` lease slots
    // (0 means 8, at most 64). On a refusal the engine is gone.
    static Result<Engine, EffectGraphError> enable(Engine engine, std::uint32_t capacity);
    // The handle, once, after the hand-off was enabled.
    static std::optional<EffectsHandoff> take(Engine& engine);

    // Control thread: builds the whole replacement with storage from the
    // engine's budget; it starts as superseded.
    Result<std::unique_ptr<PreparedEffects>, EffectGraphError> prepare_replacement(const EffectGraphs& graphs,
                                                                                   const EffectsSetup& setup) const;

    struct Published {
        std::unique_ptr<PreparedEffects> closed;        // the value itself, when the engine is gone
        std::optional<PreparedEffectsStatus> previous;  // a value never taken, now dropped
    };
    // Control thread: replaces any value not yet taken. Values the render
    // gave back are freed here first.
    Published publish(std::unique_ptr<PreparedEffects> prepared);
    // Control thread: frees every value the render gave back, after showing
    // it to `seen` when given.
    std::uint64_t reclaim(const std::function<void(const PreparedEffects&)>& seen = {});

    const std::shared_ptr<EffectsHandoffShared>& shared() const noexcept { return shared_; }

    // Render thread, at a block start: installs the newest publication when
    // it fits the running effects. When it did, the replacement event to
    // record: present with the snapshot's identity when one was attached.
    static std::optional<ReplacementEvent> poll(Engine& engine) noexcept;
    // The generation an installation of `prepared` would get, or its refusal.
    static Result<std::uint64_t, EffectsHandoffError> check_compatible(const Engine& engine,
                                                                       const PreparedEffects& prepared) noexcept;
    // Marks an attached snapshot applied and names it in the event.
    static ReplacementEvent install(Engine& engine, PreparedEffects& prepared, std::uint64_t generation) noexcept;

private:
    EffectsHandoff(std::shared_ptr<EffectsHandoffShared> shared, sync::MailboxProducer<PreparedEffects> producer)
        : shared_(std::move(shared)), producer_(std::move(producer)) {}

    std::shared_ptr<EffectsHandoffShared> shared_;
    sync::MailboxProducer<PreparedEffects> producer_;
};

}  // namespace orrin::synth
