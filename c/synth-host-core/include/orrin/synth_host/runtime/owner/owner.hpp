// The processor-side owner of the live sound: it holds the current host
// document, prepares a Session for each installed state and hands it to the
// audio thread through a latest-value mailbox, stamps installations and
// authoring steps with revisions, publishes what the audio thread last
// installed and rendered, and frees on the control side whatever the audio
// thread gave back. The audio half (render_block, reset_host_input) never
// allocates, frees, locks or waits.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/sync/channel/owned/mailbox.hpp"
#include "orrin/synth_host/runtime/observation/snapshot.hpp"
#include "orrin/synth_host/runtime/owner/diagnostics.hpp"
#include "orrin/synth_host/runtime/owner/mappings.hpp"
#include "orrin/synth_host/runtime/owner/mirror.hpp"
#include "orrin/synth_host/runtime/owner/render.hpp"
#include "orrin/synth_host/runtime/owner/status.hpp"
#include "orrin/synth_host/state/allocation_history.hpp"
#include "orrin/synth_host/state/initial/bindings.hpp"
#include "orrin/synth_host/state/state.hpp"
#include "orrin/synth_host/state/validation.hpp"

namespace orrin::synth {
class ModularInstrument;
}

namespace orrin::synth_host {

inline constexpr std::uint32_t kSessionMailboxSlots = 8;
inline constexpr std::uint64_t kMaximumHostBlockFrames = 1'048'576;

// The status the audio thread writes after each block that reached the
// engine: the sequence word is odd while it writes.
struct PublishedStatus {
    std::uint64_t owner = 0;
    std::atomic<std::uint64_t> latest_admitted{0};
    std::atomic<std::uint64_t> sequence{0};
    std::atomic<std::uint64_t> installed{0};
    std::atomic<std::uint64_t> last_rendered{0};

    void write(std::uint64_t installed_number, bool rendered) noexcept;
};

// A consistent reading: retries while the writer is mid-update.
SessionStatus read_published_status(const PublishedStatus& status) noexcept;

// Draws the next owner identity from the process-wide counter; none once the
// counter reached the largest u64.
std::optional<std::uint64_t> next_owner_identity() noexcept;

// A candidate sound from the editor for admit and import: its effects, the
// identities it allocated and the bindings it asks for.
struct AdmitRequest {
    CompiledPatchHandle sound;
    fx::EffectDocument effects;
    AllocationHistory allocations;
    BindingSelection selection = BindingSelection::automatic_new_targets();
};

// The document after an authoring step and the revisions it now carries.
struct AuthoredDocument {
    State state;
    SessionRevision session;
    AuthoringRevision authoring;
};

class Owner {
public:
    // With `resources`, every state compiles against that budget and every
    // installed state's program must belong to it (the initial one included).
    static Result<std::unique_ptr<Owner>, HostStateError> create(
        PreparedState initial, HostProcessingSetup setup = {},
        std::optional<dsp::SynthesisBudget> resources = std::nullopt);

    // 1..=1,048,576 frames, a finite rate in 8000..=384000 Hz.
    static Result<HostProcessingSetup, HostStateError> check_processing_setup(std::uint64_t maximum_block_frames,
                                                                              float sample_rate);

    // Control side: prepares a Session for the state and hands it to the
    // audio thread; a session still waiting unleased is freed here.
    Result<SessionRevision, HostStateError> install(PreparedState state, HostProcessingSetup setup);
    // A parsed and checked State from the host, compiled here, then installed.
    Result<SessionRevision, HostStateError> apply_state(State state, HostProcessingSetup setup);
    // The current State with the values the audio side last published,
    // checked and compiled.
    Result<PreparedState, HostStateError> prepare_current_state() const;

    // Authoring steps: each names the authoring revision it was prepared
    // against and changes nothing when that is not the current one.
    Result<OwnerSnapshot, HostStateError> snapshot(AuthoringRevision expected);
    // Admit and import: the replacement document of the candidate, installed.
    Result<AuthoredDocument, HostStateError> admit(AuthoringRevision expected, const AdmitRequest& request);
    // Raises the allocation history by the reservation; a new authoring
    // revision only when it changed, and no new Session.
    Result<AuthoredDocument, HostStateError> reserve(AuthoringRevision expected, const AllocationHistory& reservation);
    // Unbound-control values to the private queue of the newest session.
    Result<SubmitReceipt, HostStateError> update_controls(AuthoringRevision expected,
                                                          std::span<const PrivateControlUpdate> updates);

    // A mapping edit against the installed session: the candidate keeps the
    // running program's topology, bindings and control layout, and reaches
    // the audio side as a hand-over applied at its next block, without a new
    // Session. Both revisions advance.
    Result<AuthoredDocument, HostStateError> admit_mapping_edit(AuthoringRevision expected,
                                                                SessionRevision expected_session,
                                                                HostProcessingSetup setup,
                                                                const MappingEditRequest& request);

    // Live-signal observation of the newest session's track 0. A selection
    // (none rests the tap) names the latest admitted session revision and a
    // ticket newer than the last accepted one, or equal with the same probe;
    // its taps must name what the current patch holds. Installations carry
    // it over to the new session's tap.
    Status<HostStateError> set_observation(SessionRevision expected, std::uint64_t ticket,
                                           const std::optional<synth::ProbeRequest>& probe);
    // The packets the tap delivered since the previous call (at most 16,
    // oldest first), with the selection, ticket, tokens and status.
    HostedObservationSnapshot observation_snapshot();
    // The empty selection; the ticket goes back to 0.
    Status<HostStateError> clear_observation();

    // Frees every value the audio thread gave back; the count.
    std::uint64_t reclaim_retired();
    // Every value freed on this side so far: reclaimed, or replaced while
    // still waiting unleased.
    std::uint64_t freed() const noexcept { return freed_; }
    // Both parts must equal the current authoring revision.
    Status<HostStateError> check_authoring(AuthoringRevision expected) const;

    // Moves up to out.size() render fault events, oldest first, out of the
    // ring (none when its consumer end is busy), with the channel's health.
    DrainedRenderDiagnostics drain_render_diagnostics(std::span<std::optional<RenderFaultEvent>> out) noexcept {
        return diagnostics_->drain(out);
    }
    // Tests: the audio side's end of the channel.
    RenderDiagnosticsChannel& diagnostics() noexcept { return *diagnostics_; }

    // The budget installed states must belong to; none when unaccounted.
    const dsp::SynthesisBudget* resources() const noexcept { return resources_ ? &*resources_ : nullptr; }

    SessionStatus read_session_status() const noexcept { return read_published_status(status_); }
    std::uint64_t identity() const noexcept { return identity_; }
    SessionRevision session_revision() const noexcept { return {identity_, session_number_}; }
    AuthoringRevision authoring_revision() const noexcept { return {identity_, authoring_number_}; }
    const State& state() const noexcept { return state_; }
    const HostProcessingSetup& setup() const noexcept { return setup_; }

    // Audio side, under the runtime lock.
    Status<HostRenderFailure> render_block(std::span<float> left, std::span<float> right, const HostEventReader& input,
                                           const std::optional<HostTempo>& tempo = std::nullopt) noexcept;
    void reset_host_input() noexcept;
    std::uint64_t host_frames() const noexcept { return frames_; }
    // The session the audio side renders (tests and tracing).
    Session& current_session() noexcept { return current_->value(); }

    // Sessions prepared from now on report their pipeline to it.
    void set_observer(PipelineObserver* observer) noexcept { observer_ = observer; }

    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;

private:
    Owner(sync::MailboxProducer<Session> producer, sync::MailboxConsumer<Session> consumer,
          sync::MailboxProducer<MappingHandoff> mapping_producer,
          sync::MailboxConsumer<MappingHandoff> mapping_consumer) noexcept
        : producer_(std::move(producer)),
          mapping_producer_(std::move(mapping_producer)),
          consumer_(std::move(consumer)),
          mapping_consumer_(std::move(mapping_consumer)) {}

    // The control side's view of a session just prepared, before it is
    // handed over.
    void view_session(const Session& session, CompiledPatchHandle program);
    // The program of a state about to be installed belongs to the resource
    // owner (always, without one).
    Status<HostStateError> check_owned_resources(const PreparedState& prepared) const;

    // Control half.
    std::uint64_t identity_ = 0;
    std::uint64_t session_number_ = 1;
    std::uint64_t authoring_number_ = 1;
    std::optional<dsp::SynthesisBudget> resources_;
    State state_;
    HostProcessingSetup setup_;
    // The newest published session: freed only after a later install
    // displaced it (waiting) or the audio side let go of it (leased), so
    // valid here until the next install.
    Session* newest_ = nullptr;
    // The catalog and mirror of the newest installed session or mapping
    // edit; the audio side may swap the session's own pointers meanwhile.
    std::shared_ptr<LiveCatalog> catalog_view_;
    std::shared_ptr<Mirror> mirror_view_;
    // Track 0 of the newest session as mapping edits continue it: the
    // program and generation it will run once the published edits are in.
    const synth::ReplacementStream* mapping_stream_ = nullptr;
    const synth::ModularInstrument* mapping_instrument_ = nullptr;
    std::optional<std::uint64_t> mapping_generation_;
    std::optional<CompiledPatchHandle> mapping_program_;
    PipelineObserver* observer_ = nullptr;
    std::uint64_t freed_ = 0;
    // Observation, control side: the newest session's tap, its rate and the
    // tokens sent to it; the stream is the revision the packets are read
    // under, and packets of tokens before `stream_token_` are of an earlier
    // stream (dropped).
    struct ObservationSide {
        std::optional<synth::ObservationClient> client;
        std::uint32_t rate = 0;
        std::uint64_t token = 0;
        std::uint64_t applied = 0;
        std::uint64_t dropped = 0;
        SessionRevision stream;
        std::uint64_t stream_token = 0;
        std::optional<synth::ProbeRequest> selection;
        std::uint64_t ticket = 0;
    };
    ObservationSide observation_;
    // Sends `selection` (none rests the tap) for track 0 at `generation`
    // under the side's next token.
    static Status<HostStateError> send_observation(ObservationSide& side,
                                                   const std::optional<synth::ProbeRequest>& selection,
                                                   std::uint64_t generation);
    // The side of a session about to be handed over: its tap's client, the
    // current selection sent there first under the tap's first token.
    Result<ObservationSide, HostStateError> carried_observation(Session& session) const;
    sync::MailboxProducer<Session> producer_;
    sync::MailboxProducer<MappingHandoff> mapping_producer_;
    PublishedStatus status_;
    std::unique_ptr<RenderDiagnosticsChannel> diagnostics_;
    // Audio half: the consumer and the leases go before the producer.
    sync::MailboxConsumer<Session> consumer_;
    sync::MailboxConsumer<MappingHandoff> mapping_consumer_;
    std::optional<sync::MailboxLease<Session>> current_;
    std::optional<sync::MailboxLease<Session>> pending_;
    std::uint64_t frames_ = 0;
};

}  // namespace orrin::synth_host
