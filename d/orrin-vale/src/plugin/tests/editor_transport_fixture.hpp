// Both sides of an editor endpoint pair for the tests and the fuzz target:
// trivial request handlers that count their calls, and a connection point that
// delivers at once or queues, as hosts do.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "orrin/base/assert.hpp"
#include "orrin/plugin/bridge/transport.hpp"
#include "orrin/plugin/testing/host_abi.hpp"
#include "orrin/plugin/testing/host_kit.hpp"
#include "orrin/service/editor/session/session.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth_host/channel/identities/identities.hpp"
#include "orrin/synth_host/state/checks.hpp"

namespace orrin::plugin::editor_fixture {

namespace host = testing::host;
namespace ed = service::editor;
using ed::RequestWire;
using ed::ResultWire;
using synth_host::RevisionKind;

// The address is kept as it is, with no adjustment for base classes. The caller must therefore
// cast to the exact interface first, as abi() does, and the two declarations must agree in their
// binary layout.
template <class Ours, class Theirs>
Ours* as_abi(Theirs* p) {
    return reinterpret_cast<Ours*>(static_cast<void*>(p));
}

// Session 3/7 and authoring 3/9 are the fixture's current revisions. The handlers and
// fixture_session() repeat the same numbers in their native types, so a change here has to be made
// there too.
inline const ed::RevisionDto kSessionRevision{1, RevisionKind::Session, 3, 7};
inline const ed::RevisionDto kCurrentAuthoring{1, RevisionKind::Authoring, 3, 9};
inline const ed::StatusDto kCoherentStatus{1, kSessionRevision, kSessionRevision, std::nullopt};

// Built on the first call and shared afterwards, so each reply that carries a state has the same
// text.
inline const std::string& state_text() {
    static const std::string text = [] {
        synth_host::State state;
        state.patch = synth::presets::warm_poly();
        state.bindings.resize(synth_host::kControlSlotCount);
        state.normalized_bits.resize(synth_host::kControlSlotCount);
        // Set last, because the version is worked out from the patch and the bindings already
        // filled in.
        state.version = synth_host::required_state_version(state);
        return state.write_json().value();
    }();
    return text;
}

// Accepts every snapshot, so the observation check does not decide the outcome of a test.
inline Status<EditorSessionError> passing_check(const synth_host::HostedObservationSnapshot&) { return {}; }

// Trivial handlers that count their calls.
struct CountingHandlers final : EditorRequestHandlers {
    // Counts the handlers that go through answer(). read_authoring_snapshot(),
    // handle_snapshot_request() and the two fenced handlers leave it alone.
    int dispatched = 0;
    // Stays in force until it is cleared, and applies to each handler that uses answer().
    std::optional<EditorSessionError> fail_with;
    std::string padding;                        // lengthens the snapshot's state text
    std::optional<std::string> snapshot_state;  // in place of state_text()

    template <class T>
    R<T> answer(T value) {
        // Counted before the failure is looked at, so a request that a handler rejects still shows
        // as dispatched.
        ++dispatched;
        if (fail_with) return std::unexpected(*fail_with);
        return value;
    }
    R<ed::CollectedRenderDiagnostics> handle_render_diagnostics_request() override {
        ed::CollectedRenderDiagnostics d;
        d.status = kCoherentStatus.status().value();
        return answer(d);
    }
    R<synth_host::HostedObservationSnapshot> handle_observation_request(
        const synth_host::ObservationRequest&) override {
        synth_host::HostedObservationSnapshot s;
        s.source_rate = 48000;
        s.status = kCoherentStatus;
        s.latest_admitted = synth_host::SessionRevision{3, 7};
        s.stream = s.latest_admitted;
        return answer(s);
    }
    // The native form of kCurrentAuthoring. An admit that expects 3/8 is stale against it, while
    // one that expects 3/9 is current.
    R<synth_host::AuthoringRevision> read_authoring_snapshot() override { return synth_host::AuthoringRevision{3, 9}; }
    R<PreparedCurrentState> handle_snapshot_request() override { return PreparedCurrentState{}; }
    R<ResultWire::Snapshot> handle_state_snapshot_request() override {
        return answer(ResultWire::Snapshot{
            ed::DocumentWire{snapshot_state.value_or(state_text()) + padding, kSessionRevision, kCurrentAuthoring},
            kCoherentStatus, 48000.0});
    }
    R<ResultWire::SnapshotFenced> handle_fenced_snapshot_request() override {
        return std::unexpected(EditorSessionError::unsupported());
    }
    R<ResultWire::Status> handle_status_request() override { return answer(ResultWire::Status{kCoherentStatus}); }
    // The revision after the current one.
    R<ResultWire::Admitted> handle_admit_request(const ProcessorAdmit&) override {
        return answer(ResultWire::Admitted{
            ed::DocumentWire{state_text(), kSessionRevision, ed::RevisionDto{1, RevisionKind::Authoring, 3, 10}}});
    }
    R<ResultWire::Admitted> handle_import_request(const ProcessorImport&) override {
        return answer(ResultWire::Admitted{});
    }
    // The reply echoes the revision the request expected, whatever that is, and does not compare
    // it with the current one.
    R<ResultWire::Reserved> handle_reserve_request(const RequestWire::Reserve& r) override {
        return answer(ResultWire::Reserved{ed::DocumentWire{state_text(), kSessionRevision, r.expected}});
    }
    R<ResultWire::UnboundControlsAccepted> handle_unbound_controls_request(
        const RequestWire::UnboundControls&) override {
        return answer(ResultWire::UnboundControlsAccepted{});
    }
    R<ResultWire::UnboundControlsFencedAccepted> handle_fenced_unbound_controls_request(
        const RequestWire::UnboundControlsFenced&) override {
        return std::unexpected(EditorSessionError::unsupported());
    }
    ed::HostedObservationCheck observation_check() const override { return passing_check; }
};

// A connection point that hands each message to its endpoint at once, or
// queues it until flushed (as a host that delivers later).
class FakePoint final : public host::IConnectionPoint {
public:
    std::function<void(vst::IMessage*)> deliver;
    // Clearing this does not deliver what is already waiting; the next notify() or flush() does.
    bool queue = false;
    // Read while flushing, not while queueing, so it also applies to messages that were queued
    // before it was set.
    int repeat = 1;  // each message delivered this many times

    FakePoint() = default;
    // Not copyable: two points with the same queue would each release its messages.
    FakePoint(const FakePoint&) = delete;
    FakePoint& operator=(const FakePoint&) = delete;
    // Messages never delivered are given back.
    ~FakePoint() {
        for (host::IMessage* m : queued_) m->release();
    }

    // No interface is offered, so the caller gets null and no reference is added.
    host::tresult queryInterface(const char*, void** obj) override {
        *obj = nullptr;
        return host::kNoInterface;
    }
    std::uint32_t addRef() override { return ++count_; }
    // Reaching zero deletes nothing, since the tests own their points as members or locals. The
    // count starts at 1, so count() == 1 means that no one else holds a reference.
    std::uint32_t release() override { return --count_; }
    host::tresult connect(host::IConnectionPoint*) override { return host::kResultOk; }
    host::tresult disconnect(host::IConnectionPoint*) override { return host::kResultOk; }
    // The reference keeps the message alive in the queue after the sender has released its own.
    // When not queueing, delivery happens inside this call, so a reply can reach the sender before
    // its own notify() has returned.
    host::tresult notify(host::IMessage* message) override {
        message->addRef();
        queued_.push_back(message);
        if (!queue) flush();
        return host::kResultOk;
    }
    void flush() {
        while (!queued_.empty()) {
            host::IMessage* m = queued_.front();
            // Taken off the queue before delivery, because deliver() may lead back into notify()
            // and a nested flush() must not find the same message again. The reference is held
            // until the last repeat is done.
            queued_.pop_front();
            for (int i = 0; i < repeat; ++i) deliver(as_abi<vst::IMessage>(m));
            m->release();
        }
    }
    std::size_t waiting() const { return queued_.size(); }
    std::uint32_t count() const { return count_; }
    // The static_cast selects the interface's own address, which as_abi() then carries over
    // unchanged.
    vst::IConnectionPoint* abi() { return as_abi<vst::IConnectionPoint>(static_cast<host::IConnectionPoint*>(this)); }

private:
    std::uint32_t count_ = 1;
    std::deque<host::IMessage*> queued_;
};

// A session on the fixture processor's document (warm poly at authoring 3/9).
inline ed::EditorSession fixture_session() {
    // Opens a session on session revision 3/7 and authoring revision 3/9, the numbers
    // CountingHandlers answers with, so an edit prepared on it is current for the fixture's
    // processor. Each check() comes before the value it guards is read.
    auto state = synth_host::initial_host_state(
        synth::compile::compile_patch(synth::presets::warm_poly(), nullptr, nullptr).value());
    orrin::check(state.has_value(), "fixture host state");
    auto session =
        ed::EditorSession::open(ed::HostSnapshot{state->state, {3, 7}, {3, 9}, kCoherentStatus.status().value()},
                                nullptr, ed::kHistoryLimitSteps, ed::kHistoryLimitBytes, nullptr);
    orrin::check(session.has_value(), "fixture editor session");
    return std::move(session).value();
}

}  // namespace orrin::plugin::editor_fixture
