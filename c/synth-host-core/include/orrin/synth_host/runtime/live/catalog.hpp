// Every target a session's sound offers (module parameters, macros, output
// effect parameters, hot global controls), each with its binding, sorted in
// target order; the slots that bind them; and the private control channel:
// the editor's way to set unbound targets while audio runs. The UI thread
// submits whole batches into a 256-entry ring, each value numbered by a
// position; the audio thread drains the ring once per block through the
// receiver, which owns everything it touches, allocated up front.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/base/function_ref.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/sync/channel/spsc/ring.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/modular/global_controls/state.hpp"
#include "orrin/synth_host/runtime/live/bank.hpp"
#include "orrin/synth_host/runtime/owner/status.hpp"

namespace orrin::synth_host {

inline constexpr std::size_t kPrivateQueueCapacity = 256;

// The session a catalog, a receiver and a mirror belong to.
using SessionIdentity = SessionRevision;

// The consumed count as the mirror last published it.
struct PublishedControls {
    SessionIdentity session;
    std::uint64_t consumed = 0;
};

bool fence_reached(const ControlFence& fence, const PublishedControls& published) noexcept;

// One value of a submitted batch. Parameter and Parameter64 address the same
// parameter target, Macro and Macro64 the same macro target.
// A sound update as the engine takes it: a Params command for track 0.
synth::EngineCommand modular_command(synth::ModularUpdate update) noexcept;

struct PrivateControlUpdate {
    enum class Kind : std::uint8_t { Parameter, Parameter64, Macro, Macro64, OutputEffect, Global };

    static PrivateControlUpdate parameter(ParameterKey key, float value) noexcept;
    static PrivateControlUpdate parameter64(ParameterKey key, double value) noexcept;
    static PrivateControlUpdate macro(std::uint32_t id, float value) noexcept;
    static PrivateControlUpdate macro64(std::uint32_t id, double value) noexcept;
    static PrivateControlUpdate output_effect(EffectParameterKey key, double value) noexcept;
    static PrivateControlUpdate global(std::uint8_t id, double value) noexcept;

    HostTarget target() const noexcept { return target_; }
    Kind kind() const noexcept { return kind_; }
    // The value widened to binary64 (binary32 kinds exactly).
    double value() const noexcept { return value_; }

private:
    PrivateControlUpdate(Kind kind, HostTarget target, double value) noexcept
        : kind_(kind), target_(target), value_(value) {}
    Kind kind_;
    HostTarget target_;
    double value_;
};

struct PrivateQueueEntry {
    synth::EngineCommand command;
    std::uint64_t index = 0;  // catalog entry
    double value = 0.0;
};

struct PrivateValue {
    double value = 0.0;
    std::uint8_t present = 0;
};

struct SlotMapEntry {
    std::uint64_t present = 0;
    std::uint64_t index = 0;
};

// One host parameter's values in the session's control value table.
struct HostParameterValue {
    double plain = 0.0;
    double normalized = 0.0;
    bool changed = false;
};

struct SubmitReceipt {
    SessionIdentity session;
    std::uint64_t position = 0;  // the fence position to wait for
};

using PrivateQueue = sync::SpscRing<PrivateQueueEntry>;

class LiveCatalog {
public:
    // Every bindable target of the sound, sorted in target order.
    static std::vector<HostTarget> targets(const synth::Patch& patch, const fx::EffectDocument& effects);

    // Entries for the targets, bound ones marked with the bank's slot; any
    // binding failure aborts with its text.
    static Result<LiveCatalog, std::string> create(const State& state, std::span<const std::optional<LiveBinding>> bank,
                                                   SessionIdentity session, float sample_rate);

    std::size_t size() const noexcept { return entries_.size(); }
    const LiveBinding& entry(std::size_t index) const noexcept { return entries_[index]; }
    std::uint64_t owner(std::size_t index) const noexcept { return owners_[index]; }
    // Halving search in target order.
    std::optional<std::size_t> find(const HostTarget& target) const noexcept;

    struct SlotOf {
        bool bound;
        std::uint16_t slot;
    };
    // Stops the process for an index past the entries.
    SlotOf slot_of(std::size_t index) const noexcept;
    std::span<const SlotMapEntry> slot_map() const noexcept { return slot_map_; }

    // UI thread. Refuses the whole batch or queues all of it.
    Result<SubmitReceipt, std::string> submit(std::span<const PrivateControlUpdate> batch);

    SessionIdentity session() const noexcept { return session_; }
    std::uint64_t admitted() const noexcept { return admitted_; }
    PrivateQueue& queue() const noexcept { return *queue_; }
    const synth::GlobalControlState& global_state() const noexcept { return globals_; }
    float sample_rate() const noexcept { return rate_; }
    // The mirror's copy of the values the audio thread reported.
    std::span<PrivateValue> private_values() noexcept { return private_values_; }
    std::span<const PrivateValue> private_values() const noexcept { return private_values_; }

private:
    LiveCatalog() = default;

    std::vector<SlotMapEntry> slot_map_;
    std::vector<LiveBinding> entries_;
    std::vector<std::uint64_t> owners_;
    std::vector<std::uint8_t> host_bound_;
    std::vector<PrivateValue> private_values_;
    std::unique_ptr<PrivateQueue> queue_;
    SessionIdentity session_;
    std::uint64_t admitted_ = 0;
    synth::GlobalControlState globals_;
    float rate_ = 0.0f;
};

// The audio side's end of the private channel. Only `create` allocates.
class PrivateControlReceiver {
public:
    using CommandSink = FunctionRef<void(const synth::EngineCommand&)>;

    static PrivateControlReceiver create(const LiveCatalog& catalog);

    // Once per block before rendering: at most 256 entries, applied in queue
    // order; global values coalesced into one whole-state command.
    void drain(const LiveCatalog& catalog, CommandSink apply, synth::GlobalControlState& globals) noexcept;

    void record(std::size_t index, double value) noexcept;
    // Nothing for slot 1024 and above or an unbound slot.
    void record_slot(std::span<const SlotMapEntry> slot_map, std::uint32_t slot, double value) noexcept;
    // An admitted mapping edit's value: the bound slot's table entry follows.
    void set_target_value(const LiveCatalog& catalog, const HostTarget& target, double plain,
                          std::span<HostParameterValue> table) noexcept;
    // Copies the changed values into the mirror's copy; returns the consumed
    // count to publish (0 for a mirror of another session).
    std::uint64_t publish(std::span<PrivateValue> mirror, SessionIdentity mirror_session) noexcept;
    // The same, handing each changed value to `write` (entry index, value).
    std::uint64_t publish(FunctionRef<void(std::size_t index, const PrivateValue& value)> write,
                          SessionIdentity mirror_session) noexcept;

    const PrivateValue& value(std::size_t index) const noexcept { return values_[index]; }
    SessionIdentity session() const noexcept { return session_; }
    std::uint64_t consumed() const noexcept { return consumed_; }

private:
    struct PendingGlobal {
        bool present = false;
        std::uint64_t index = 0;
        double value = 0.0;
    };

    std::vector<PrivateValue> values_;
    std::vector<std::uint8_t> dirty_;
    std::vector<std::uint64_t> dirty_list_;
    std::size_t dirty_count_ = 0;
    std::vector<PrivateQueueEntry> pop_buffer_;
    std::vector<PendingGlobal> pending_;  // one per hot global, table order
    SessionIdentity session_;
    std::uint64_t consumed_ = 0;
};

}  // namespace orrin::synth_host
