// The session's control value table and its mirror. The block render writes
// the table as host automation becomes engine commands; after each block the
// audio thread publishes the table, the private control values and the
// global-control block into the mirror under a sequence counter, and the UI
// thread takes consistent snapshots from it for the host's getState and the
// editor without a lock: every shared word is an atomic (stored with
// release, loaded with acquire), so no copy is a plain read of shared memory.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/modular/global_controls/state.hpp"
#include "orrin/synth_host/channel/identities/identities.hpp"
#include "orrin/synth_host/runtime/live/catalog.hpp"
#include "orrin/synth_host/runtime/owner/status.hpp"
#include "orrin/synth_host/state/state.hpp"

namespace orrin::synth_host {

using ControlValueTable = std::array<HostParameterValue, kHostParameterCount>;

// A prepared session's table: bound slots at their binding's current plain
// value (vacant 0) with the stored normalized value, channel controls at their
// plain form in binary32, pedals 1 when down; nothing changed.
ControlValueTable initial_control_values(const State& state, const LiveBank& bank) noexcept;

inline constexpr int kSnapshotAttempts = 32;
inline constexpr std::string_view kSnapshotBusy = "state is being processed; retry the snapshot";

// A snapshot: the session's State with the published values written back,
// the revisions it belongs to, and the private control fence those values
// reached (the session's consumed count read with them).
struct OwnerSnapshot {
    State state;
    SessionRevision session;
    AuthoringRevision authoring;
    ControlFence private_fence;
};

class Mirror {
public:
    // Filled from the table, the catalog's private values and the globals;
    // every buffer is allocated here.
    static std::unique_ptr<Mirror> create(std::span<const HostParameterValue> table, const LiveCatalog& catalog,
                                          const synth::GlobalControlState& globals);

    // Audio thread: the first min(n, 1120) values, the receiver's changed
    // private values and consumed count, and the globals.
    void publish(std::span<const HostParameterValue> values, PrivateControlReceiver& receiver,
                 const synth::GlobalControlState& globals) noexcept;

    // UI thread: at most 32 attempts, never waiting. `state` is the session's
    // State, `catalog` its catalog.
    Result<OwnerSnapshot, std::string> snapshot(const State& state, const LiveCatalog& catalog, SessionRevision session,
                                                AuthoringRevision authoring) const;

    PublishedControls published() const noexcept;
    SessionIdentity session() const noexcept { return session_; }

    // Tests: called inside publish while the counter is odd.
    using PublishHook = void (*)(void* context);
    void set_publish_hook(PublishHook hook, void* context) noexcept {
        hook_ = hook;
        hook_context_ = context;
    }

    Mirror(const Mirror&) = delete;
    Mirror& operator=(const Mirror&) = delete;

private:
    Mirror() = default;

    struct SharedValue {
        std::atomic<std::uint64_t> plain{0};
        std::atomic<std::uint64_t> normalized{0};
        std::atomic<std::uint8_t> changed{0};
    };
    struct SharedPrivate {
        std::atomic<std::uint64_t> value{0};
        std::atomic<std::uint8_t> present{0};
    };
    static constexpr std::size_t kGlobalWords = (sizeof(synth::GlobalControlState) + 7) / 8;

    void store_globals(const synth::GlobalControlState& globals) noexcept;

    std::atomic<std::uint64_t> sequence_{0};
    std::array<SharedValue, kHostParameterCount> values_;
    std::vector<SharedPrivate> privates_;
    std::atomic<std::uint64_t> consumed_{0};
    std::array<std::atomic<std::uint64_t>, kGlobalWords> globals_{};
    SessionIdentity session_;
    PublishHook hook_ = nullptr;
    void* hook_context_ = nullptr;
};

}  // namespace orrin::synth_host
