/*
 * Puts effect chains and bus state into an engine, either once during cold construction or later
 * through a mailbox. A control-side handle plans and builds a replacement from the track count,
 * sample rate and budget captured when the handoff was enabled, then publishes it. The engine side
 * polls for the newest value, checks it against the running effects, moves their state across and
 * swaps owners, so the displaced objects leave inside the same mailbox value and are destroyed
 * when the producer reclaims it. Both ends share one record holding the closed flag and the
 * generation counter.
 */
#include "orrin/synth/engine/effects/handoff.hpp"

#include <algorithm>
#include <limits>

#include "orrin/base/assert.hpp"

namespace orrin::synth {
namespace {

// The counter stops here instead of wrapping, so a generation number is not reused within a
// session.
constexpr std::uint64_t kLastGeneration = std::numeric_limits<std::uint64_t>::max();

// A null stage reports zero bytes. The relaxed store makes this a standalone figure: a reader may
// not conclude from it that the matching stage is visible.
void publish_history(const Engine& engine, const EffectsStage* stage) noexcept {
    engine.telemetry()->effects_history_bytes.store(stage != nullptr ? stage->history_bytes : 0,
                                                    std::memory_order_relaxed);
}

}  // namespace

Result<Engine, EffectGraphError> Engine::install_effects(Engine engine, const EffectGraphs& graphs,
                                                         const EffectsSetup& setup) {
    // Both tests run before any planning or budget use. The engine is taken by value, so a caller
    // that moved it in does not get it back on failure.
    if (engine.has_rendered_ || engine.effects_stage_) {
        return fail(EffectGraphError::invalid("effects must be installed once during cold construction"));
    }
    ORRIN_ASSIGN_OR_RETURN(auto plan, build_effects_stage(graphs, setup, engine.tracks_.size(), engine.sample_rate_));
    ORRIN_ASSIGN_OR_RETURN(
        auto built, build_planned_effects(plan, engine.tracks_.size(), engine.budget_ ? &*engine.budget_ : nullptr));
    // Chains move only after both fallible steps have succeeded. A null entry means the setup
    // named no bus for that track, whose insert chain is then left alone.
    for (std::size_t t = 0; t < engine.tracks_.size(); ++t) {
        if (built.chains[t]) engine.tracks_[t].insert_chain = std::move(built.chains[t]);
    }
    engine.effects_stage_ = std::move(built.stage);
    engine.effects_reservation_ = std::move(built.reservation);
    publish_history(engine, engine.effects_stage_.get());
    return engine;
}

EffectsHandoffEndpoint::EffectsHandoffEndpoint(
    std::shared_ptr<EffectsHandoffShared> record,
    std::pair<sync::MailboxProducer<PreparedEffects>, sync::MailboxConsumer<PreparedEffects>> ends)
    : shared(std::move(record)), producer(std::move(ends.first)), consumer(std::move(ends.second)) {}

// The engine owns this endpoint, so destroying the engine closes the session. The release store
// pairs with the acquire loads in prepare_replacement and publish, and the record itself lives on
// while a handle or prepared value still holds it.
EffectsHandoffEndpoint::~EffectsHandoffEndpoint() { shared->closed.store(true, std::memory_order_release); }

Result<Engine, EffectGraphError> EffectsHandoff::enable(Engine engine, std::uint32_t capacity) {
    if (engine.has_rendered_ || engine.effects_handoff_) {
        return fail(EffectGraphError::invalid("effect handoff must be enabled before rendering"));
    }
    // Zero selects 8 slots; other requests are only cut at the mailbox maximum, so 3 stays 3.
    const std::uint32_t slots = capacity == 0 ? 8 : std::min(capacity, sync::kMailboxMaxSlots);
    // These copies let a replacement be planned later without reading the engine.
    auto shared = std::make_shared<EffectsHandoffShared>();
    shared->track_count = engine.tracks_.size();
    shared->budget = engine.budget_;
    shared->sample_rate = engine.sample_rate_;
    engine.effects_handoff_ =
        std::make_unique<EffectsHandoffEndpoint>(std::move(shared), sync::mailbox_channel<PreparedEffects>(slots));
    return engine;
}

std::optional<EffectsHandoff> EffectsHandoff::take(Engine& engine) {
    if (!engine.effects_handoff_ || !engine.effects_handoff_->producer) return std::nullopt;
    EffectsHandoffEndpoint& end = *engine.effects_handoff_;
    EffectsHandoff handle(end.shared, std::move(*end.producer));
    // Moving from an optional leaves it engaged, so this reset is what makes a second take return
    // nullopt.
    end.producer.reset();
    return handle;
}

Result<std::unique_ptr<PreparedEffects>, EffectGraphError> EffectsHandoff::prepare_replacement(
    const EffectGraphs& graphs, const EffectsSetup& setup) const {
    // The session can still close after this test, so publish tests the flag again.
    if (shared_->closed.load(std::memory_order_acquire)) {
        return fail(EffectGraphError::invalid("audio effects session has closed"));
    }
    if (shared_->generation.load(std::memory_order_acquire) == kLastGeneration) {
        return fail(EffectGraphError::invalid("effect generation identities exhausted"));
    }
    ORRIN_ASSIGN_OR_RETURN(auto plan, build_effects_stage(graphs, setup, shared_->track_count, shared_->sample_rate));
    ORRIN_ASSIGN_OR_RETURN(
        auto built, build_planned_effects(plan, shared_->track_count, shared_->budget ? &*shared_->budget : nullptr));
    auto prepared = std::make_unique<PreparedEffects>();
    // This pointer is also the session identity that check_compatible compares.
    prepared->shared = shared_;
    prepared->chains = std::move(built.chains);
    prepared->stage = std::move(built.stage);
    prepared->reservation = std::move(built.reservation);
    return prepared;
}

// The first member hands back a value that was not accepted, because the session closed or the
// mailbox refused it. The second carries the status of an older value that this one displaced.
// Both are empty on plain success.
EffectsHandoff::Published EffectsHandoff::publish(std::unique_ptr<PreparedEffects> prepared) {
    reclaim();
    if (shared_->closed.load(std::memory_order_acquire)) return {std::move(prepared), std::nullopt};
    auto result = producer_.publish(std::move(prepared));
    if (result.refused) return {std::move(result.refused), std::nullopt};
    if (!result.displaced) return {};
    return {nullptr, result.displaced->status};
}

// The callback takes ownership, so a value and the old effects swapped into it are destroyed when
// the lambda finishes; seen gets its look before that.
std::uint64_t EffectsHandoff::reclaim(const std::function<void(const PreparedEffects&)>& seen) {
    return producer_.reclaim([&](std::unique_ptr<PreparedEffects> value) {
        if (seen) seen(*value);
    });
}

// Tests each reason for refusal without changing anything, so that install needs no failure path.
// Success yields the number to install, one above the current: 4 gives 5.
Result<std::uint64_t, EffectsHandoffError> EffectsHandoff::check_compatible(const Engine& engine,
                                                                            const PreparedEffects& prepared) noexcept {
    // Comparing the record's address rejects a value prepared for another engine even if track
    // count and rate agree.
    if (!engine.effects_handoff_ || prepared.shared != engine.effects_handoff_->shared) {
        return fail(EffectsHandoffError::ForeignSession);
    }
    // Relaxed is enough because poll runs both this read and the store in install, on the same
    // side.
    const std::uint64_t g = prepared.shared->generation.load(std::memory_order_relaxed);
    if (g == kLastGeneration) return fail(EffectsHandoffError::GenerationsExhausted);
    const EffectsStage* running = engine.effects_stage_.get();
    // Compatibility matters only where state will be transferred, so adding or removing a master
    // passes.
    if (prepared.stage && prepared.stage->master && running != nullptr && running->master &&
        !prepared.stage->master->compatible_with(*running->master)) {
        return fail(EffectsHandoffError::IncompatibleState);
    }
    const std::size_t n = std::min(prepared.chains.size(), engine.tracks_.size());
    for (std::size_t i = 0; i < n; ++i) {
        const EffectRuntime* fresh = prepared.chains[i].get();
        const EffectRuntime* old = engine.tracks_[i].insert_chain.get();
        if (fresh != nullptr && old != nullptr && !fresh->compatible_with(*old)) {
            return fail(EffectsHandoffError::IncompatibleState);
        }
    }
    return g + 1;
}

// Requires a successful check_compatible against the same engine state. State moves from old
// objects to fresh ones before owners are swapped, because afterwards the roles are reversed.
ReplacementEvent EffectsHandoff::install(Engine& engine, PreparedEffects& prepared, std::uint64_t generation) noexcept {
    EffectsStage* running = engine.effects_stage_.get();
    if (prepared.stage && running != nullptr) {
        EffectsStage::swap_matching_delays(*running, *prepared.stage);
        if (running->master && prepared.stage->master) prepared.stage->master->take_state(*running->master);
    }
    const std::size_t n = std::min(prepared.chains.size(), engine.tracks_.size());
    for (std::size_t i = 0; i < n; ++i) {
        std::unique_ptr<EffectRuntime>& current = engine.tracks_[i].insert_chain;
        // A chain with no predecessor starts from its own state, and a null new entry removes the
        // track's chain through the swap below.
        if (prepared.chains[i] && current) prepared.chains[i]->take_state(*current);
        std::swap(current, prepared.chains[i]);
    }
    std::swap(engine.effects_stage_, prepared.stage);
    // The reservation travels with the objects it pays for, so the old share stays held until the
    // prepared value is destroyed.
    std::swap(engine.effects_reservation_, prepared.reservation);
    publish_history(engine, engine.effects_stage_.get());
    check(engine.effects_handoff_ != nullptr, "preflight admitted effect channel");
    // From here on the value holds the replaced effects, hence Superseded, along with the
    // generation that took over.
    prepared.status = {generation, EffectsHandoffError::Superseded};
    prepared.shared->generation.store(generation, std::memory_order_release);
    return install_recorded(prepared.recorded);
}

// The lease must stay alive through install, since prepared refers into it.
std::optional<ReplacementEvent> EffectsHandoff::poll(Engine& engine) noexcept {
    if (!engine.effects_handoff_) return std::nullopt;
    auto lease = engine.effects_handoff_->consumer.lease_latest();
    if (!lease) return std::nullopt;
    check(lease->has_value(), "active lease value");
    PreparedEffects& prepared = lease->value();
    auto generation = check_compatible(engine, prepared);
    if (!generation) {
        // A refused value keeps its contents and records the reason, while the running effects
        // stay untouched.
        prepared.status = {std::nullopt, generation.error()};
        return std::nullopt;
    }
    return install(engine, prepared, *generation);
}

}  // namespace orrin::synth
