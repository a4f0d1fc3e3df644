// A source program plays a musical timeline of engine commands into the
// engine tracks it owns, block by block, on one supplying output. Programs are
// published to the output's slot (install, remove, stop): a publication is
// checked against the engine first (`preflight`) and applied at a block start
// (`commit`). While any track is reserved for source programs, legacy input
// that could reach it is refused (`admits_command`).
//
// Everything but `create` and the slot's constructor runs on the render
// thread: fixed buffers, no allocation. A replaced program leaves inside the
// publication, so it is freed where the publication was made.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/rhythm/timeline/frame/cursor.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/render/source_error.hpp"
#include "orrin/synth/source_program/error.hpp"
#include "orrin/synth/source_program/status.hpp"

namespace orrin::synth {

class Instrument;

using SourceTimeline = rhythm::Timeline<EngineCommand>;
using SourceEvent = rhythm::EmittedEvent<EngineCommand>;

// Names the engine that created a slot.
struct EngineIdentity {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    friend constexpr bool operator==(const EngineIdentity&, const EngineIdentity&) = default;
};

// The engine's slot for one physical track of a publication.
struct SourceTrackSlot {
    bool present = false;
    std::uint8_t track = 0;
    bool admitted = false;
    const Instrument* instrument = nullptr;
};

// What source programs need of the engine.
class SourceProgramEngine {
public:
    // The track's instrument or one of its old tails still sounds.
    virtual bool track_is_busy(std::uint8_t track) const noexcept = 0;
    // Applies a command at once.
    virtual void apply_command(const EngineCommand& command) noexcept = 0;

protected:
    ~SourceProgramEngine() = default;
};

// Defined after `SourceProgram`: each owns one, and Clang instantiates the
// owning `unique_ptr`'s destructor where the owner's constructor is defined.
struct SourceProgramSlot;
struct SourceProgramPublication;

struct SourceCommitOutcome {
    static constexpr std::size_t kMaxReleased = 64;

    std::uint64_t generation = 0;
    // The tracks that were given an all-sound-off, in ascending order.
    std::array<std::uint8_t, kMaxReleased> released{};
    std::uint8_t released_count = 0;

    std::span<const std::uint8_t> released_tracks() const noexcept { return {released.data(), released_count}; }
    static EngineCommand release_command(std::uint8_t track) noexcept;
};

// Why a block delivers nothing.
enum class SourceRunFault : std::uint8_t { Emission = 0, ExternalCommand = 1, CallbackCursor = 2 };
// The callback error a fault reports as, and its text.
SourceCallbackError callback_error(SourceRunFault fault) noexcept;
std::string message(SourceRunFault fault);

enum class CallbackBlock : std::uint8_t { Done = 0, Refused = 1 };

class SourceProgram {
public:
    static constexpr std::size_t kMaxEvents = 256;
    // Nothing to deliver: driven by a callback, stopped, or its emission failed.
    static constexpr std::uint8_t kNoEvents = 2;

    // Tracks must be distinct; every track-addressed command of the timeline
    // must address an owned track and no command may reach every track.
    static Result<std::unique_ptr<SourceProgram>, SourceProgramError> create(
        std::vector<std::uint8_t> owned_tracks, std::shared_ptr<const SourceTimeline> timeline,
        std::uint32_t max_block_frames, std::uint32_t max_wraps_per_block = 1);

    static Status<SourceProgramError> preflight(SourceProgramSlot& slot, SourceProgramPublication& publication,
                                                std::span<const SourceTrackSlot> engine_slots, std::uint32_t frames,
                                                const SourceProgramEngine& engine) noexcept;
    // Only after a successful preflight of the same publication.
    static Result<SourceCommitOutcome, SourceProgramError> commit(SourceProgramSlot& slot,
                                                                  SourceProgramPublication& publication,
                                                                  std::span<const SourceTrackSlot> engine_slots,
                                                                  SourceProgramEngine& engine) noexcept;

    // Emits the block's events; the cursor moves only when `begin_callback`
    // applies the prefix that was consumed.
    static Result<std::uint64_t, SourceRunFault> run_block(SourceProgramSlot& slot, std::uint64_t frames,
                                                           std::uint64_t capacity) noexcept;
    static std::span<const SourceEvent> pending_events(const SourceProgramSlot& slot) noexcept;
    static bool admits_command(const SourceProgramSlot& slot, const EngineCommand& command) noexcept;
    // The same test against a table of reserved tracks (non-zero bytes), as
    // an output keeps it.
    static bool admits_command(std::span<const std::uint8_t, 256> reserved, const EngineCommand& command) noexcept;
    static CallbackBlock begin_callback(SourceProgramSlot& slot, std::uint64_t frames,
                                        std::uint64_t events_consumed) noexcept;

    std::span<const std::uint8_t> owned_tracks() const noexcept { return owned_tracks_; }
    std::span<const SourceTrackSlot* const> track_slots() const noexcept { return track_slots_; }
    std::uint8_t emission_state() const noexcept { return emission_state_; }
    const rhythm::TimelineCursor<EngineCommand>& cursor() const noexcept { return cursor_; }

private:
    SourceProgram(std::vector<std::uint8_t> owned_tracks, std::shared_ptr<const SourceTimeline> timeline,
                  rhythm::CursorLimits limits);

    // Emits the cursor's next block into the buffer; false when the cursor refuses.
    bool emit(std::uint32_t frames, std::uint64_t capacity) noexcept;
    void publish_position(SourceProgramStatus& status) const noexcept;

    std::vector<std::uint8_t> owned_tracks_;
    std::vector<const SourceTrackSlot*> track_slots_;  // sized at creation, bound at commit
    std::shared_ptr<const SourceTimeline> timeline_;
    rhythm::TimelineCursor<EngineCommand> cursor_;
    std::array<SourceEvent, kMaxEvents> events_{};
    std::uint64_t event_count_ = 0;
    std::optional<rhythm::PreparedBlock> block_;
    std::uint8_t emission_state_ = kNoEvents;
};

// One supplying output's source programs.
struct SourceProgramSlot {
    explicit SourceProgramSlot(EngineIdentity engine)
        : engine_identity(engine), status(std::make_shared<SourceProgramStatus>()) {}

    std::array<bool, 256> reserved_tracks{};
    std::uint16_t reserved_count = 0;
    EngineIdentity engine_identity;
    std::uint64_t generation = 0;
    std::unique_ptr<SourceProgram> program;
    std::shared_ptr<SourceProgramStatus> status;
};

struct SourceProgramPublication {
    enum class Kind : std::uint8_t { Install = 0, Remove = 1, Stop = 2 };

    EngineIdentity engine_identity;
    std::uint64_t expected_generation = 0;
    Kind kind = Kind::Install;
    // The program to install; after a commit, the replaced one.
    std::unique_ptr<SourceProgram> program;
};

}  // namespace orrin::synth
