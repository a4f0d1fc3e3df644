// Hot replacement records: the stream a replaceable engine shares with the
// control side, the groups the control side publishes through a mailbox and
// what a commit gives back. A group travels whole: the new instruments arrive
// inside it and the replaced ones leave inside it, so the audio thread never
// allocates or frees for a replacement.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/filter/ramp/parameter_ramp.hpp"
#include "orrin/sync/channel/owned/mailbox.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/engine/telemetry.hpp"
#include "orrin/synth/engine/work.hpp"
#include "orrin/synth/instrument/contract/instrument.hpp"
#include "orrin/synth/latency/delay.hpp"
#include "orrin/synth/recording/hook.hpp"
#include "orrin/synth/replacement/error.hpp"
#include "orrin/synth/source_program/error.hpp"

namespace orrin::synth {

class Engine;

// A hand-off the render polls once per block: never enabled, skip the next
// poll once, or poll every block.
enum class OneShotFlag : std::uint8_t { Absent = 0, SkipOnce = 1, Normal = 2 };

// Shared by the engine and the producer; read-only once built.
struct ReplacementStream {
    std::vector<std::uint8_t> mpe_tracks;  // 1 for a zone track of an installed MPE input
    std::shared_ptr<OfflineVoiceExecutor> offline_executor;
    std::uint64_t tail_slots = 0;
    float latency_reservation = 0.0f;
    std::optional<dsp::SynthesisBudget> budget;
    float sample_rate = 48000.0f;
    float compensated_latency = 0.0f;  // every prepared member's delay target
    std::uint8_t flag = 0;
};

using ReplacementStreamHandle = dsp::SharedHandle<ReplacementStream>;

// A member's outcome: refused with an error, or committed at a generation.
struct ReplacementStatus {
    static constexpr std::uint32_t kCommitted = 20;
    std::optional<ReplacementError> refusal;
    std::optional<std::uint64_t> committed;

    // 0..=19 a refusal's code, 20 committed; none while untouched.
    std::optional<std::uint32_t> code() const noexcept;
};

// One track of a group.
struct ReplacementMember {
    enum class Kind : std::uint8_t { Unmodelled = 0, Modelled = 1, MappingContinuation = 2 };
    enum class CommitMode : std::uint8_t { Replace = 0, ContinueMapping = 1, NotAdmitted = 2 };

    // A new instrument with its delay prepared to the stream's compensated
    // latency; its work model comes from the instrument.
    static ReplacementMember replace(const ReplacementStream& stream, std::uint64_t track,
                                     std::unique_ptr<Instrument> instrument, LatencyDelay latency,
                                     std::optional<std::uint64_t> expected_generation = std::nullopt);
    // A new program of the track's topology, applied in place; `program_work`
    // is the new program's work.
    static ReplacementMember continue_mapping(const ReplacementStream& stream, std::uint64_t track,
                                              const PreparedMappingContinuation& continuation, WorkCounts program_work,
                                              std::optional<std::uint64_t> expected_generation = std::nullopt);
    // The same, the member holding the continuation until the group is
    // released on the control side (the install leaves the old program and
    // credits in it, which must not be freed on the render thread).
    static ReplacementMember continue_mapping(const ReplacementStream& stream, std::uint64_t track,
                                              std::shared_ptr<const PreparedMappingContinuation> continuation,
                                              WorkCounts program_work,
                                              std::optional<std::uint64_t> expected_generation = std::nullopt);

    std::optional<std::uint64_t> expected_generation;
    Kind kind = Kind::Unmodelled;
    std::optional<WorkCounts> work_model;  // after a swap: the replaced instrument's
    const PreparedMappingContinuation* continuation = nullptr;
    std::shared_ptr<const PreparedMappingContinuation> held_continuation;  // when the member owns it
    WorkCounts program_work;
    // The render processes a parked tail through its lease, which hands out
    // const views of the member.
    mutable std::optional<LatencyDelay> latency;
    std::unique_ptr<Instrument> instrument;  // after a swap: the replaced one
    // Gain commands reach a parked tail through its lease too.
    mutable filter::ParameterRamp gain_smoother;
    std::uint64_t old_generation = 0;
    CommitMode mode = CommitMode::NotAdmitted;
    std::uint64_t new_generation = 0;
    std::uint64_t tail_slot = 0;
    ReplacementStatus status;
    const ReplacementStream* stream = nullptr;
    std::uint64_t track = 0;
};

// One control record of a source-program commit: its state (9 when the
// group carried no source-program part) and the runtime's record.
struct SourceProgramControl {
    static constexpr std::uint32_t kNone = 9;
    std::uint32_t state = kNone;
    std::array<std::uint64_t, 2> record{};
    friend bool operator==(const SourceProgramControl&, const SourceProgramControl&) = default;
};

// What an admitted source-program part hands the render on commit.
struct SourceProgramCommit {
    std::array<SourceProgramControl, 64> controls{};
    std::uint64_t trailing = 0;
    std::uint8_t trailing_flag = 0;
    // The engine commands the commit applied (releases of the tracks it took
    // over), which the output counts against its block budget and records.
    std::array<EngineCommand, 64> commands{};
    std::uint8_t command_count = 0;
    friend bool operator==(const SourceProgramCommit&, const SourceProgramCommit&) = default;
};

struct CommittedTrack {
    std::uint64_t present = 0;
    std::uint64_t track = 0;
    std::uint64_t generation = 0;
    friend bool operator==(const CommittedTrack&, const CommittedTrack&) = default;
};

// What a committed group hands the render.
struct CommitOutcome {
    std::array<CommittedTrack, 64> tracks{};
    std::uint64_t effect_owner_handed = 0;
    std::array<std::uint64_t, 2> effect_owner_values{};
    std::uint64_t publication_result = 2;  // 2: the group had no publication
    std::uint64_t publication_payload = 0;
    SourceProgramCommit source_programs;
    // The group's snapshot for the recording.
    ReplacementEvent event;
};

// The effect-control changes a group carries, applied to the engine's effects
// in the same block as its members.
class EffectControlBatch {
public:
    virtual ~EffectControlBatch() = default;
    // Checks the batch against the engine without changing anything.
    virtual Status<EffectControlError> preflight(const Engine& engine) const noexcept = 0;
    virtual Status<EffectControlError> apply(Engine& engine) noexcept = 0;
};

// The producer's record of effects prepared for this engine.
struct PreparedEffectOwner {
    static constexpr std::uint32_t kBound = 5;
    std::uint32_t state = 0;
    std::uint64_t effects_identity = 0;
    std::array<std::uint64_t, 2> values{};  // handed to the render on commit
    std::uint8_t taken = 0;                 // set by the commit
};

// A prepared publication of output effects and sources into the engine.
class SourcePublication {
public:
    enum class Refusal : std::uint8_t { Other = 0, ExhaustedGeneration = 1, IncompatibleEffectState = 2 };
    struct Transfer {
        std::uint64_t result = 0;
        std::uint64_t payload = 0;
    };

    virtual ~SourcePublication() = default;
    virtual std::optional<Refusal> preflight(const Engine& engine) const noexcept = 0;
    // The hand-off transfer itself; it may not refuse once preflighted.
    virtual Transfer transfer(Engine& engine, std::uint64_t event_budget) noexcept = 0;
};

// Whether running source programs reserve a track (non-zero byte).
using SourceProgramReservations = std::array<std::uint8_t, 256>;

// The source-program runtime of a supplying output, as the commit sees it:
// it begins with the table of tracks its running programs reserve.
struct SourceProgramRuntime {
    SourceProgramReservations reservations{};
};

// A source-program refusal: a source-program error code (20..=35), the
// refused error's kind offset by 20.
class SourceProgramRefusal {
public:
    static constexpr std::uint32_t kCodeBase = 20;

    constexpr explicit SourceProgramRefusal(std::uint32_t code) noexcept : code_(code) {}

    SourceProgramError::Kind kind() const noexcept { return static_cast<SourceProgramError::Kind>(code_ - kCodeBase); }
    constexpr std::uint32_t code() const noexcept { return code_; }
    std::string message() const;

    friend constexpr bool operator==(const SourceProgramRefusal&, const SourceProgramRefusal&) = default;

private:
    std::uint32_t code_ = 0;
};

// The source-program part a group may carry; the source-program runtime
// decides its admission and performs its commit.
class SourceProgramPart {
public:
    static constexpr std::uint32_t kAdmitted = 36;

    virtual ~SourceProgramPart() = default;
    // Checks the part against the runtime and the engine without changing
    // anything: 36 admitted, else a refusal code.
    virtual std::uint32_t admit(const SourceProgramRuntime& runtime, std::span<const ReplacementMember> members,
                                std::uint32_t event_budget, const Engine& engine) const noexcept = 0;
    // Runs only after the whole group was admitted.
    virtual Result<SourceProgramCommit, SourceProgramRefusal> commit(SourceProgramRuntime& runtime,
                                                                     std::span<const ReplacementMember> members,
                                                                     Engine& engine) noexcept = 0;
};

struct ReplacementGroup {
    static constexpr std::uint32_t kNoSourceProgram = 37;
    static constexpr std::size_t kMaxMembers = 64;

    std::vector<ReplacementMember> members;
    // 37 while the group carries no source-program part, else its admission
    // state; a refusal of the group writes its code here.
    std::uint32_t source_program_status = kNoSourceProgram;
    // The part itself; a status other than 37 without one is never admitted.
    std::unique_ptr<SourceProgramPart> source_program;
    // The effects part: absent without a batch.
    std::unique_ptr<EffectControlBatch> effect_controls;
    std::uint64_t effects_identity = 0;
    // The producer's records the group refers to, when it has them.
    PreparedEffectOwner* effect_owner = nullptr;
    SourcePublication* publication = nullptr;
    // The recording's snapshot of the group, when it was stored.
    std::optional<RecordedReplacement> recorded;

    // The mailbox splits a leased group into one share per member.
    using Item = ReplacementMember;
    std::size_t item_count() const noexcept { return members.size(); }
    const ReplacementMember& item(std::size_t i) const noexcept { return members[i]; }
    bool has_whole_part() const noexcept { return true; }

    // Render thread, once per block before the first sub-block: commits the
    // newest published group, every member or none. Writes every member's
    // status; a refused group goes back to the producer untouched otherwise.
    static std::optional<CommitOutcome> commit(Engine& engine, SourceProgramRuntime* source_programs,
                                               std::uint64_t event_budget) noexcept;
    // Render thread: commits a group of mapping continuations that reached
    // the render by another route than the engine's own stream (a host
    // hand-over). Only plain mapping groups: no source programs, effects or
    // publication. Every member is preflighted, then all are applied; a
    // refusal writes every member's status and changes nothing else.
    static Status<ReplacementError> commit_mapping(Engine& engine, ReplacementGroup& group) noexcept;
};

// Hands a leased group's publication to the effects hand-off. Stops the
// process without a leased group or without a publication.
SourcePublication::Transfer commit_source_publication(Engine& engine, ReplacementGroup* leased,
                                                      std::uint64_t event_budget) noexcept;

using ReplacementLease = sync::MappedLease<ReplacementGroup>;

// What the control side holds to publish groups to an engine.
struct ReplacementPublisher {
    ReplacementStreamHandle stream;
    sync::MailboxProducer<ReplacementGroup> producer;
    std::shared_ptr<EngineTelemetry> telemetry;
};

// The engine's end of the stream.
struct ReplacementEndpoint {
    ReplacementStreamHandle stream;
    std::optional<sync::MailboxProducer<ReplacementGroup>> producer;  // until handed out
    std::shared_ptr<EngineTelemetry> telemetry;
    sync::MailboxConsumer<ReplacementGroup> consumer;
    OneShotFlag commit_flag = OneShotFlag::Normal;
};

}  // namespace orrin::synth
