/*
 * Checks how the processor answers the editor's requests, at three depths: encoded messages
 * through its connection point, prepared sounds handed straight to its handlers, and the
 * controller's own send and take functions. An answer is compared with what the processor's Owner
 * reports directly, so the wire and the state behind it have to agree. Two revisions run through
 * the tests: the authoring revision, which a request must name and an accepted edit raises by one,
 * and the session revision, which stays when an edit only changes values. Blocks are rendered by
 * hand between requests, because the audio side picks up edits and queued values there.
 */
#include "orrin/plugin/component/requests/requests.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editor_transport_fixture.hpp"
#include "hosted_pair.hpp"
#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/fx/graph/document_json.hpp"
#include "orrin/fx/graph/latency.hpp"
#include "orrin/plugin/controller/edit_controller.hpp"
#include "orrin/plugin/controller/services.hpp"
#include "orrin/plugin/controller/views.hpp"
#include "orrin/plugin/testing/host_kit.hpp"
#include "orrin/service/editor/wire/codec/signals.hpp"
#include "orrin/service/editor/wire/diagnostics/wire.hpp"
#include "orrin/sound_design/library/current/document.hpp"
#include "orrin/sound_design/library/current/startup.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth_host/runtime/live/bank.hpp"
#include "processor_fixture.hpp"

namespace orrin::plugin {
namespace {

using namespace editor_fixture;
using processor_testing::ProcessorHost;

// Takes any result type with a bool test and an error(). Success gets a text of its own, so a
// comparison with an expected refusal fails readably and error() is not read on a result that has
// none.
template <class T>
std::string failure_text(const T& r) {
    return r ? std::string("(success)") : r.error().message();
}

std::string request_payload_of(RequestWire request) { return ed::write_request_payload(request).value(); }

// A real processor paired with a controller endpoint through the processor's
// own connection point; messages are the kit host application's.
struct ConnectedProcessor {
    // Members are destroyed in reverse order, so the application and the controller's point,
    // declared before the processor and the client, outlive both of them.
    testing::HostApplication app;
    FakePoint to_client;  // the controller's connection point, as the processor holds it
    ProcessorHost processor;
    std::unique_ptr<EditorTransport> client = EditorTransport::create(TransportRole::Client, nullptr, passing_check);
    std::vector<ReceiveOutcome> received;

    // The delivery callback captures `this`, so the object has to stay where it was built.
    // Processor and client are initialized with the same host application, but they are not joined
    // until connect(), which lets a test look at the time before pairing.
    ConnectedProcessor() {
        to_client.deliver = [this](vst::IMessage* m) { received.push_back(client->receive_controller(m)); };
        auto* context = as_abi<vst::FUnknown>(static_cast<host::IHostApplication*>(&app));
        EXPECT_EQ(processor.component->initialize(as_abi<host::FUnknown>(context)), host::kResultOk);
        EXPECT_TRUE(client->initialize(context));
    }
    // The processor is disconnected first, while the controller's point and the client still
    // exist, so that nothing is delivered to a client already reset. The reference to the
    // processor itself is released later, by the ProcessorHost member.
    ~ConnectedProcessor() {
        point()->disconnect(as_abi<host::IConnectionPoint>(to_client.abi()));
        client->reset();
        processor.component->terminate();
    }
    host::IConnectionPoint* point() { return static_cast<host::IConnectionPoint*>(processor.table(3)); }
    // Joins both directions: the processor learns where to send its answers, then the client
    // learns where to send its requests. The processor's side goes first, so it already has a way
    // to answer when the client connects.
    void connect() {
        ASSERT_EQ(point()->connect(as_abi<host::IConnectionPoint>(to_client.abi())), host::kResultOk);
        ASSERT_TRUE(client->connect(as_abi<vst::IConnectionPoint>(point())));
    }
    // Sends and polls once, without waiting: the answer is delivered through to_client while
    // send_request is still running. A missing ticket or answer is recorded as a test failure and
    // returned as an Invalid failure, because ASSERT macros cannot be used in a function that
    // returns a value.
    EditorResult request(const std::string& payload) {
        const auto ticket = client->send_request(payload);
        EXPECT_TRUE(ticket) << failure_text(ticket);
        if (!ticket) return ed::failure_of(ed::FailureKind::Invalid);
        auto polled = client->poll_result(*ticket);
        EXPECT_TRUE(std::holds_alternative<EditorResult>(polled));
        if (!std::holds_alternative<EditorResult>(polled)) return ed::failure_of(ed::FailureKind::Invalid);
        return std::get<EditorResult>(std::move(polled));
    }
};

// The preset with a default effect document, which adds no latency of its own. It differs from the
// start-up sound in more than values, so admitting it over that sound replaces the session.
ed::SoundWire warm_sound() {
    return ed::SoundWire{synth::patch_to_json(synth::presets::warm_poly()).value(),
                         fx::effect_document_to_json(fx::EffectDocument{}).value()};
}

// Status and snapshot are each compared with the owner's own reading. Neither request may change
// anything, or the comparison made after the answer would no longer say what the answer was built
// from.
TEST(ProcessorRequests, PairedThroughItsConnectionPointAnswersStatusAndSnapshot) {
    ConnectedProcessor p;
    p.connect();
    synth_host::Owner& owner = p.processor.owner();

    const auto status = p.request(request_payload_of({RequestWire::Status{}}));
    ASSERT_TRUE(std::holds_alternative<ResultWire::Status>(status));
    EXPECT_EQ(std::get<ResultWire::Status>(status).status, ed::StatusDto::from(owner.read_session_status()));

    const auto snapshot = p.request(request_payload_of({RequestWire::Snapshot{}}));
    ASSERT_TRUE(std::holds_alternative<ResultWire::Snapshot>(snapshot));
    const auto& document = std::get<ResultWire::Snapshot>(snapshot).document;
    EXPECT_EQ(document.authoring, ed::RevisionDto::from(owner.authoring_revision()));
    EXPECT_EQ(document.revision, ed::RevisionDto::from(owner.session_revision()));
    EXPECT_EQ(document.state, owner.state().write_json().value());
    // The host has not called setupProcessing yet, so there is no rate to report.
    EXPECT_FALSE(std::get<ResultWire::Snapshot>(snapshot).sample_rate.has_value());

    // Render diagnostics come back in their own record.
    const auto ticket =
        p.client->send_request(ed::write_render_diagnostics_request(ed::diagnostics::Request{}).value());
    ASSERT_TRUE(ticket) << failure_text(ticket);
    // Diagnostics are not an EditorResult, so the raw bytes are fetched and decoded here in place
    // of poll_result.
    const auto bytes = p.client->response_bytes(*ticket);
    // Two things are checked: that the call succeeded, and that an answer is there to be read.
    ASSERT_TRUE(bytes && *bytes);
    EXPECT_TRUE(ed::decode_render_diagnostics(***bytes));
}

// Every case must be refused with the same code, send nothing back and leave the authoring
// revision alone.
TEST(ProcessorRequests, NotifyRefusesWhatIsNotAnEditorRequest) {
    ConnectedProcessor p;
    p.connect();
    const auto before = p.processor.owner().authoring_revision();
    // A request frame of a pairing the processor never made.
    const std::string status = request_payload_of({RequestWire::Status{}});
    // The frame is well formed and holds a valid status request; only its pair of identities is
    // unknown to the processor. That separates the pairing check from the decoding checks of the
    // other cases.
    const std::string unpaired = ed::encode_frame(ed::Frame{ed::Request{ed::Pair{{7, 1}, {9, 1}}, 1, status}}).value();
    // In order: the right message name with no bytes, another name, bytes that are not a frame,
    // and a frame of the wrong pairing.
    const struct {
        const char* id;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"brenik.orrin-vale.editor.v1", {}},
        {"another.message", {'x'}},
        {"brenik.orrin-vale.editor.v1", {'{', '}'}},
        {"brenik.orrin-vale.editor.v1", std::vector<std::uint8_t>(unpaired.begin(), unpaired.end())},
    };
    // Counted after connect(), so that messages delivered while pairing are not taken for replies
    // to these cases.
    const std::size_t replies = p.received.size();
    for (const auto& c : cases) {
        host::IMessage* m = testing::Message::make_binary(c.id, "payload", c.bytes);
        EXPECT_EQ(p.point()->notify(m), host::kInvalidArgument) << c.id << " " << c.bytes.size();
        // The test holds the reference that make_binary returned and has to drop it, whether or
        // not the processor accepted the message.
        m->release();
    }
    EXPECT_EQ(p.received.size(), replies);
    EXPECT_EQ(p.point()->notify(nullptr), host::kInvalidArgument);
    EXPECT_EQ(p.processor.owner().authoring_revision(), before);
}

TEST(ProcessorRequests, AdmitsAgainstOneRevisionAndForeignOwnersAreStale) {
    ConnectedProcessor p;
    p.connect();
    synth_host::Owner& owner = p.processor.owner();
    const auto current = ed::RevisionDto::from(owner.authoring_revision());
    // Encoded once and sent twice, so the second request still names the revision that the first
    // one used up.
    const auto admit =
        request_payload_of({RequestWire::Admit{current, warm_sound(), warm_sound(), {}, ed::BindingsWire{}}});

    const auto first = p.request(admit);
    ASSERT_TRUE(std::holds_alternative<ResultWire::Admitted>(first));
    const auto& admitted = std::get<ResultWire::Admitted>(first).document;
    EXPECT_EQ(admitted.authoring, ed::RevisionDto::from(owner.authoring_revision()));
    // With the revision at n, the first admit leaves it at n + 1.
    EXPECT_EQ(admitted.authoring.number, current.number + 1);

    // The payload still names n while the owner is at n + 1. Being refused here is what keeps an
    // editor with an old view from overwriting a newer edit.
    const auto second = p.request(admit);
    EXPECT_EQ(std::get<ed::EditorFailure>(second).kind, ed::FailureKind::StaleHost);

    // The right number under another owner's identity.
    auto foreign = ed::RevisionDto::from(owner.authoring_revision());
    // The number stays right and the owner differs, so a processor that compared numbers alone
    // would wrongly accept these requests.
    foreign.owner += 1;
    const auto after = owner.authoring_revision();
    // Admit, import and reserve each carry an expected revision, and each has to check it.
    const RequestWire stale[] = {
        {RequestWire::Admit{foreign, warm_sound(), warm_sound(), {}, ed::BindingsWire{}}},
        {RequestWire::Import{foreign, warm_sound(), {}, ed::BindingsWire{}}},
        {RequestWire::Reserve{foreign, {}}},
    };
    for (const auto& r : stale) {
        const auto answer = p.request(request_payload_of(r));
        ASSERT_TRUE(std::holds_alternative<ed::EditorFailure>(answer));
        EXPECT_EQ(std::get<ed::EditorFailure>(answer).kind, ed::FailureKind::StaleHost);
    }
    EXPECT_EQ(owner.authoring_revision(), after);
}

// The processor's start-up sound with its envelope sustain (node 5) at `sustain`.
ed::SoundWire startup_sound(const synth_host::Owner& owner, float sustain) {
    // Starts from the document a new processor starts with, so that the sustain value is the one
    // difference from the running sound.
    auto patch = sound_design::prepare_startup_document(
        sound_design::current_factory_document(sound_design::FactorySound::Init, std::nullopt));
    for (synth::NodeSpec& node : patch.nodes) {
        if (node.id.value == 5)
            node.parameters.set(synth::ParameterId(synth::ParameterCode::Sustain),
                                synth::MappingValue::binary32(sustain));
    }
    // The effects are copied from the owner's present state; other effects could turn the value
    // change into a change of structure, and the edit would no longer be a mapping edit.
    return ed::SoundWire{synth::patch_to_json(patch).value(),
                         fx::effect_document_to_json(synth_host::output_effects_of(owner.state())).value()};
}

// Whether the session was replaced is told by its address, taken once a block has rendered and
// compared after each admit and one further block.
TEST(ProcessorRequests, AValueChangeIsAMappingEditAndANewSoundReplacesTheSession) {
    ConnectedProcessor p;
    p.connect();
    p.processor.start(64);
    processor_testing::Output out(64);
    synth_host::Owner& owner = p.processor.owner();
    ASSERT_EQ(p.processor.run(out), host::kResultOk);
    const synth_host::Session* rendering = &owner.current_session();

    const auto current = ed::RevisionDto::from(owner.authoring_revision());
    const auto edited = startup_sound(owner, 0.25f);
    // The edited sound serves as both baseline and candidate; whether this is a mapping edit is
    // judged against the sound the processor runs.
    const auto mapping =
        p.request(request_payload_of({RequestWire::Admit{current, edited, edited, {}, ed::BindingsWire{}}}));
    ASSERT_TRUE(std::holds_alternative<ResultWire::Admitted>(mapping));
    ASSERT_EQ(p.processor.run(out), host::kResultOk);
    EXPECT_EQ(&owner.current_session(), rendering);  // no new session: held notes go on
    EXPECT_EQ(owner.authoring_revision().number, current.number + 1);

    const auto next = ed::RevisionDto::from(owner.authoring_revision());
    const auto full =
        p.request(request_payload_of({RequestWire::Admit{next, warm_sound(), warm_sound(), {}, ed::BindingsWire{}}}));
    ASSERT_TRUE(std::holds_alternative<ResultWire::Admitted>(full));
    // The new session is taken over by the audio side, so a block has to run before
    // current_session() can show it.
    ASSERT_EQ(p.processor.run(out), host::kResultOk);
    EXPECT_NE(&owner.current_session(), rendering);
    // The revision promised in the answer is the one that ends up installed, so an editor can wait
    // for it by reading the status.
    EXPECT_EQ(ed::RevisionDto::from(owner.read_session_status().installed),
              std::get<ResultWire::Admitted>(full).document.revision);
}

// The first macro's value in a document the processor answered with.
double first_macro(const ed::DocumentWire& document) {
    // Needs a document that parses and has at least one macro. The values used in these tests,
    // such as 0.25 and 0.5, are exact in binary32, so the widened double can be compared with ==.
    return synth_host::parse_host_state(document.state).value().patch.macros.front().value.widened();
}

// Follows macro values past the session machinery: refused while the host drives the macro,
// accepted once it is unbound, queued until a block runs, and then visible in a snapshot whose
// fence tells how far the queue was consumed.
TEST(ProcessorRequests, UnboundValuesReachTheNextBlockAndTheFencedSnapshotShowsThem) {
    ConnectedProcessor p;
    p.connect();
    p.processor.start(64);
    processor_testing::Output out(64);
    synth_host::Owner& owner = p.processor.owner();
    const std::uint32_t macro = owner.state().patch.macros.front().id;
    // The value travels as the bit pattern of a float, so no rounding or text conversion can
    // change it on the way.
    const auto macro_at = [&](float v) {
        return std::vector<ed::ControlWire>{
            ed::ControlWire{ed::ControlWire::Macro{macro, std::bit_cast<std::uint32_t>(v)}}};
    };
    // The default sound binds its macros: their values come from the host only.
    const auto current = ed::RevisionDto::from(owner.authoring_revision());
    // The revision is the current one, so the refusal is Rejected and not StaleHost: the binding
    // is the reason.
    const auto bound = p.request(request_payload_of({RequestWire::UnboundControlsFenced{current, macro_at(0.5f)}}));
    ASSERT_TRUE(std::holds_alternative<ed::EditorFailure>(bound));
    EXPECT_EQ(std::get<ed::EditorFailure>(bound).kind, ed::FailureKind::Rejected);

    // Replacing the bindings with an empty list leaves no macro driven by the host, which the rest
    // of the test needs.
    const ed::BindingsWire none{ed::BindingsWire::Mode::Replace, {}, synth_host::NewTargetPolicy::Automatic};
    // The refused request did not move the authoring revision, so `current` is still valid here.
    ASSERT_TRUE(std::holds_alternative<ResultWire::Admitted>(
        p.request(request_payload_of({RequestWire::Admit{current, warm_sound(), warm_sound(), {}, none}}))));
    // Lets the audio side take over the admitted session before values are queued for it; the
    // fence below is tied to that session.
    ASSERT_EQ(p.processor.run(out), host::kResultOk);
    const auto expected = ed::RevisionDto::from(owner.authoring_revision());
    const auto session = ed::RevisionDto::from(owner.session_revision());

    // Another owner's identity, or an older number, is stale for both forms.
    const ed::RevisionDto stale_ones[] = {
        {1, synth_host::RevisionKind::Authoring, expected.owner + 1, expected.number},
        {1, synth_host::RevisionKind::Authoring, expected.owner, expected.number - 1}};
    // The older number is the one that was current before the admit, so a request that was right
    // one edit ago is covered.
    for (const auto& stale : stale_ones) {
        for (const auto& request : {RequestWire{RequestWire::UnboundControls{stale, macro_at(0.5f)}},
                                    RequestWire{RequestWire::UnboundControlsFenced{stale, macro_at(0.5f)}}}) {
            const auto answer = p.request(request_payload_of(request));
            ASSERT_TRUE(std::holds_alternative<ed::EditorFailure>(answer));
            EXPECT_EQ(std::get<ed::EditorFailure>(answer).kind, ed::FailureKind::StaleHost);
        }
    }

    // Queues 0.25 first and 0.5 second for the same macro. Only the second request asks for a
    // fence, but the first has taken number 1, so the fence stands at 2.
    const auto plain = p.request(request_payload_of({RequestWire::UnboundControls{expected, macro_at(0.25f)}}));
    EXPECT_TRUE(std::holds_alternative<ResultWire::UnboundControlsAccepted>(plain));
    const auto fenced = p.request(request_payload_of({RequestWire::UnboundControlsFenced{expected, macro_at(0.5f)}}));
    ASSERT_TRUE(std::holds_alternative<ResultWire::UnboundControlsFencedAccepted>(fenced));
    const ed::FenceDto fence = std::get<ResultWire::UnboundControlsFencedAccepted>(fenced).fence;
    EXPECT_EQ(fence.session, session);
    EXPECT_EQ(fence.through, 2u);  // both values are numbered in one queue
    // Queued values are not edits: the authoring revision stays, so further requests may go on
    // naming `expected`.
    EXPECT_EQ(owner.authoring_revision(), (synth_host::AuthoringRevision{expected.owner, expected.number}));

    // Before the next block the fence is not reached and the value not heard.
    const auto fenced_snapshot = [&] {
        // The answer is copied out of the variant, because `answer` ends with the lambda.
        const auto answer = p.request(request_payload_of({RequestWire::SnapshotFenced{}}));
        EXPECT_TRUE(std::holds_alternative<ResultWire::SnapshotFenced>(answer));
        return std::get<ResultWire::SnapshotFenced>(answer);
    };
    const auto before = fenced_snapshot();
    // The session already matches and only the position lags. A reader has to compare both, since
    // positions count within one session.
    EXPECT_EQ(before.private_fence.session, session);
    EXPECT_LT(before.private_fence.through, fence.through);
    EXPECT_NE(first_macro(before.document), 0.5);
    EXPECT_EQ(before.sample_rate, 48000.0);
    // One block is enough to take both queued values.
    ASSERT_EQ(p.processor.run(out), host::kResultOk);
    const auto after = fenced_snapshot();
    EXPECT_EQ(after.private_fence, fence);
    // Both values were applied in order, so the later one, 0.5, is what remains.
    EXPECT_EQ(first_macro(after.document), 0.5);
    EXPECT_EQ(after.document.revision, session);  // no new session
    EXPECT_EQ(after.status, ed::StatusDto::from(owner.read_session_status()));

    // A value change of a macro no host slot drives is a mapping edit.
    const synth_host::Session* rendering = &owner.current_session();
    // Same preset with one macro at another value, so only a value differs from the running sound.
    // The binding list of the request is the default one, not a replacement.
    auto patch = synth::presets::warm_poly();
    patch.macros.front().value = synth::MappingValue::binary32(0.75f);
    const ed::SoundWire edited{synth::patch_to_json(patch).value(),
                               fx::effect_document_to_json(fx::EffectDocument{}).value()};
    const auto now = ed::RevisionDto::from(owner.authoring_revision());
    const auto admitted =
        p.request(request_payload_of({RequestWire::Admit{now, edited, edited, {}, ed::BindingsWire{}}}));
    // The message reads the failure out of the variant. It is evaluated only when the assertion
    // fails, which is when the variant may hold one.
    ASSERT_TRUE(std::holds_alternative<ResultWire::Admitted>(admitted)) << std::get<ed::EditorFailure>(admitted).text;
    ASSERT_EQ(p.processor.run(out), host::kResultOk);
    EXPECT_EQ(&owner.current_session(), rendering);  // no new session
}

// No rate was set and no block has run, so the latency is available to the host as soon as the
// import is answered.
TEST(ProcessorRequests, AnAcceptedImportSetsTheLatency) {
    ConnectedProcessor p;
    p.connect();
    synth_host::Owner& owner = p.processor.owner();
    const auto current = ed::RevisionDto::from(owner.authoring_revision());
    const auto answer =
        p.request(request_payload_of({RequestWire::Import{current, warm_sound(), {}, ed::BindingsWire{}}}));
    ASSERT_TRUE(std::holds_alternative<ResultWire::Admitted>(answer));
    EXPECT_EQ(owner.authoring_revision().number, current.number + 1);
    // With a default effect document this is the engine's share alone; the import with a limiter
    // further down expects its latency on top of the same 89.
    EXPECT_EQ(p.processor.audio->getLatencySamples(), 89u);
}

// The processor installs only sounds compiled against its own budget: a
// candidate (or an admit's baseline) of another account is refused before
// anything changes; the same sound compiled against the processor's is
// admitted.
TEST(ProcessorRequests, CandidatesOfAnotherBudgetAreRefused) {
    // The handlers are called directly because the account is a property of a compiled program,
    // and a wire request carries sounds as JSON text.
    ProcessorHost p;
    EditorRequestHandlers& handlers = *p.data().requests;
    synth_host::Owner& owner = p.owner();
    // If the owner had no budget, the sound compiled with a null account below would match it, and
    // that case would prove nothing.
    ASSERT_NE(owner.resources(), nullptr);
    // Built from the processor's budget constants, so the refusals come from its being another
    // object and not from its size. Declared before the sounds, it is also destroyed after them.
    const dsp::SynthesisBudget other(dsp::ResourceLimits{kProcessorBudgetBytes, kProcessorBudgetAllocations});
    const auto sound_of = [](const dsp::SynthesisBudget* account) {
        auto program = synth::compile::compile_patch(synth::presets::warm_poly(), nullptr, account).value();
        return sound_design::document_digest(std::move(program), fx::EffectDocument{}).value();
    };
    const sound_design::SoundDocument foreign = sound_of(&other);
    const sound_design::SoundDocument unaccounted = sound_of(nullptr);
    const sound_design::SoundDocument own = sound_of(owner.resources());
    const std::string refused = "compiled patch and document have not been admitted to this resource pool";
    const auto expected = ed::RevisionDto::from(owner.authoring_revision());
    const auto before = owner.authoring_revision();

    struct Case {
        const char* what;
        const sound_design::SoundDocument* baseline;  // none: an import
        const sound_design::SoundDocument* candidate;
    };
    // The last case has an acceptable candidate and a foreign baseline, so checking the candidate
    // alone would let it through.
    for (const Case& c : {Case{"import of another account", nullptr, &foreign},
                          Case{"import compiled without a budget", nullptr, &unaccounted},
                          Case{"admit of another account", &own, &foreign},
                          Case{"admit against a baseline of another account", &foreign, &own}}) {
        // A null baseline selects the import handler, as an import has nothing to compare against.
        const auto answer =
            c.baseline ? handlers.handle_admit_request(ProcessorAdmit{expected, *c.baseline, *c.candidate, {}, {}})
                       : handlers.handle_import_request(ProcessorImport{expected, *c.candidate, {}, {}});
        ASSERT_FALSE(answer) << c.what;
        EXPECT_NE(answer.error().message().find(refused), std::string::npos) << c.what << ": " << failure_text(answer);
        // Nothing moved, so `expected` remains current for every case and for the import after the
        // loop. A stale revision there would hide the reason that is being tested.
        EXPECT_EQ(owner.authoring_revision(), before) << c.what;
    }
    EXPECT_EQ(p.audio->getLatencySamples(), 89u);

    const auto imported = handlers.handle_import_request(ProcessorImport{expected, own, {}, {}});
    ASSERT_TRUE(imported) << failure_text(imported);
    // The import raised the authoring revision, so it is read again; `expected` would now be
    // stale.
    const auto admitted = handlers.handle_admit_request(
        ProcessorAdmit{ed::RevisionDto::from(owner.authoring_revision()), own, own, {}, {}});
    EXPECT_TRUE(admitted) << failure_text(admitted);
}

// The controller sends a request carrying prepared sounds only when each was
// compiled against its own budget.
TEST(ProcessorRequests, TheControllerSendsOnlySoundsOfItsOwnBudget) {
    HostedPair h;
    h.connect();
    // Same limits as the controller's budget but a different object: identity decides, not
    // capacity.
    const dsp::SynthesisBudget other(controller::kControllerBudget);
    const auto foreign = synth::compile::compile_patch(synth::presets::warm_poly(), nullptr, &other).value();
    const auto own = synth::compile::compile_patch(synth::presets::warm_poly(), nullptr, &h.shared->budget).value();
    // A status request carries no sound, so the refusal below can only come from the compiled
    // handles passed beside it.
    const std::string payload = request_payload_of({RequestWire::Status{}});

    // The acceptable handle comes first, so a check that stopped after one element would miss the
    // foreign one.
    const synth::compile::CompiledPatchHandle mixed[] = {own, foreign};
    const auto refused = controller::send_editor_request(*h.shared, payload, mixed);
    EXPECT_NE(failure_text(refused).find("have not been admitted to this resource pool"), std::string::npos)
        << failure_text(refused);
    EXPECT_FALSE(controller::send_snapshot_request(*h.shared, foreign));
    EXPECT_EQ(h.shared->depth.load(), 0u);  // the host callback was left

    const synth::compile::CompiledPatchHandle owned[] = {own};
    const auto sent = controller::send_editor_request(*h.shared, payload, owned);
    ASSERT_TRUE(sent) << failure_text(sent);
    // The pending answer is taken before the next request is sent.
    EXPECT_TRUE(std::holds_alternative<EditorResult>(controller::take_editor_answer(*h.shared, *sent)));
    EXPECT_TRUE(controller::send_snapshot_request(*h.shared, own));
}

// A true-peak limiter after the sound, its first parameter at `position` of
// its range.
fx::EffectDocument limiter_after(double position) {
    // Builds a chain of two nodes: the default document already holds node 0, node 1 is the
    // limiter reading from it at 1.0, and the output is moved to node 1. `position` runs from 0 to
    // 1; for a parameter ranging from 2 to 10, 0.25 gives 2 + 0.25 * 8 = 4.
    fx::EffectDocument effects;
    effects.schema_version = 18;
    const fx::EffectKind kind = fx::EffectKind::plain(fx::EffectKindCode::TruePeakLimiter);
    const fx::EffectParameterDescriptor first = fx::effect_parameter_descriptors(kind).front();
    effects.nodes.push_back(fx::EffectNodeSpec(1, kind).with_input(0, 1.0).with_parameter(
        first.parameter, first.minimum + position * (first.maximum - first.minimum)));
    effects.output = 1;
    return effects;
}

// A sound with output effects is installed with them: the host is told
// their latency on top of the engine's, blocks render through them, and a
// change of one of their values is a mapping edit of the same session.
TEST(ProcessorRequests, AnImportWithOutputEffectsRendersThroughThemAndAddsTheirLatency) {
    ConnectedProcessor p;
    p.connect();
    p.processor.start(64);
    processor_testing::Output out(64);
    synth_host::Owner& owner = p.processor.owner();
    const fx::EffectDocument effects = limiter_after(0.25);
    const auto latency = fx::effect_graph_latency(effects);
    ASSERT_TRUE(latency);
    // With a latency of zero, the sum checked below could not show that the effects were counted.
    ASSERT_GT(*latency, 0u);

    const std::string patch = synth::patch_to_json(synth::presets::warm_poly()).value();
    const ed::SoundWire sound{patch, fx::effect_document_to_json(effects).value()};
    const auto imported = p.request(request_payload_of(
        {RequestWire::Import{ed::RevisionDto::from(owner.authoring_revision()), sound, {}, ed::BindingsWire{}}}));
    ASSERT_TRUE(std::holds_alternative<ResultWire::Admitted>(imported))
        << static_cast<int>(std::get<ed::EditorFailure>(imported).kind);
    // The host sees the new latency before any block has rendered the imported session.
    EXPECT_EQ(p.processor.audio->getLatencySamples(), 89u + *latency);
    testing::ScriptedEventList on({testing::note_on(0, 0, 60, 0.8f)});
    ASSERT_EQ(p.processor.run(out, &on), host::kResultOk);
    // Taken after a block has run, so that it is the imported session and not the start-up one.
    const synth_host::Session* rendering = &owner.current_session();
    EXPECT_NE(rendering->engine.effects_stage(), nullptr);
    ASSERT_EQ(owner.state().output_effects, effects);

    // The patch text is reused unchanged and only the limiter's parameter moves, from 0.25 to 0.75
    // of its range, so the structure stays the same.
    const ed::SoundWire edited{patch, fx::effect_document_to_json(limiter_after(0.75)).value()};
    // Baseline and candidate differ here: the sound as imported, then the sound as edited.
    const auto mapped = p.request(request_payload_of({RequestWire::Admit{
        ed::RevisionDto::from(owner.authoring_revision()), sound, edited, {}, ed::BindingsWire{}}}));
    ASSERT_TRUE(std::holds_alternative<ResultWire::Admitted>(mapped));
    ASSERT_EQ(p.processor.run(out), host::kResultOk);
    EXPECT_EQ(&owner.current_session(), rendering);
    EXPECT_EQ(owner.state().output_effects, limiter_after(0.75));
}

// Admit and import store the candidate's effect latency only when it can be
// computed. A decoded sound always carries a graph that compiles (its digest
// needs one), so the refusal is shown on the step itself, with graphs that do
// not compile.
TEST(ProcessorRequests, AnEffectGraphWithoutAComputableLatencyIsRefused) {
    // Each broken graph is a copy of this working one with a single fault, so the refusal can be
    // put down to that fault.
    const fx::EffectDocument limiter = limiter_after(0.25);
    fx::EffectDocument missing_output = limiter;
    // The graph has nodes 0 and 1 only, so 7 names nothing; the same goes for source 9 below.
    missing_output.output = 7;
    fx::EffectDocument missing_source = limiter;
    missing_source.nodes[1].inputs[0].source = 9;
    fx::EffectDocument cycle = limiter;
    // Node 0 is rebuilt with its own kind and an input from node 1, which already reads from node
    // 0. Neither can be computed first.
    cycle.nodes[0] = fx::EffectNodeSpec(0, cycle.nodes[0].kind).with_input(1, 1.0);
    const struct {
        const char* what;
        fx::EffectDocument effects;
        bool computable;
    } cases[] = {
        {"pass-through", fx::EffectDocument{}, true},
        {"limiter", limiter, true},
        {"an output naming no node", missing_output, false},
        {"an input naming no node", missing_source, false},
        {"a cycle", cycle, false},
    };
    for (const auto& c : cases) {
        const auto latency = candidate_effect_latency(c.effects);
        EXPECT_EQ(latency.has_value(), c.computable) << c.what;
        if (latency) {
            // The step has to return the graph's own latency, without the engine's share.
            EXPECT_EQ(*latency, fx::effect_graph_latency(c.effects).value()) << c.what;
        } else {
            EXPECT_EQ(latency.error().message(), kInvalidEffectLatency) << c.what;
        }
    }
}

// One lock stands behind all these handlers, but each group reports its failure in its own words,
// so the text tells which kind of request was refused.
TEST(ProcessorRequests, APoisonedLockAnswersEachGroupsText) {
    ProcessorHost processor;
    ProcessorData& d = processor.data();
    // The exception leaves the block while `held` is alive, and the lock is poisoned when its
    // guard is destroyed during unwinding. The catch is there only to let the test go on.
    try {
        auto held = d.authoring.lock();
        throw 1;
    } catch (int) {
    }
    EditorRequestHandlers& handlers = *d.requests;
    EXPECT_EQ(failure_text(handlers.handle_status_request()), kAuthoringLockPoisoned);
    EXPECT_EQ(failure_text(handlers.handle_state_snapshot_request()), kAuthoringLockPoisoned);
    EXPECT_EQ(failure_text(handlers.read_authoring_snapshot()), kAuthoringLockPoisoned);
    EXPECT_EQ(failure_text(handlers.handle_render_diagnostics_request()), kDiagnosticLockPoisoned);
    // The requests from here on are default-built. The lock's text still comes back, so the lock
    // is tried before the contents are judged.
    EXPECT_EQ(failure_text(handlers.handle_observation_request({})), kObservationLockPoisoned);
    EXPECT_EQ(failure_text(handlers.handle_unbound_controls_request({})), kControlLockPoisoned);
    EXPECT_EQ(failure_text(handlers.handle_fenced_unbound_controls_request({})), kControlLockPoisoned);
    EXPECT_EQ(failure_text(handlers.handle_fenced_snapshot_request()), kAuthoringLockPoisoned);
}

TEST(ProcessorRequests, TheControllerAsksThroughItsOwnConnectionPoint) {
    HostedPair h;
    const RequestWire status_request{RequestWire::Status{}};
    // Sent before connect(), to show that the controller answers with a text of its own when it
    // has no processor to ask.
    EXPECT_EQ(failure_text(controller::send_editor_request(*h.shared, request_payload_of(status_request))),
              controller::kNotInitialized);
    h.connect();

    const auto ticket = controller::send_editor_request(*h.shared, request_payload_of(status_request));
    ASSERT_TRUE(ticket) << failure_text(ticket);
    const auto answer = controller::take_editor_answer(*h.shared, *ticket);
    ASSERT_TRUE(std::holds_alternative<EditorResult>(answer));
    // Points into `answer`, which has to stay alive as long as `status` is used.
    const auto* status = std::get_if<ResultWire::Status>(&std::get<EditorResult>(answer));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->status, ed::StatusDto::from(h.processor.owner().read_session_status()));

    // An editor message with nothing in it.
    host::IMessage* empty = testing::Message::make_binary("brenik.orrin-vale.editor.v1", "payload", {});
    EXPECT_EQ(h.controller_point->notify(empty), host::kInvalidArgument);
    empty->release();
}

// Adoption happens while the answer is being delivered inside the send: the model already carries
// the new identity before the answer is taken.
TEST(ProcessorRequests, TheControllerAdoptsTheSnapshotItAsksFor) {
    HostedPair h;
    h.connect();
    const std::uint64_t generation = h.shared->model_generation.load();
    const auto program = controller::compiled_program(*h.shared);
    ASSERT_TRUE(program) << program.error();
    const auto ticket = controller::send_snapshot_request(*h.shared, *program);
    ASSERT_TRUE(ticket) << failure_text(ticket);
    const auto session = h.processor.owner().read_session_status().latest_admitted;
    {
        // The guard ends with this block, so the model is not held locked while the answer is
        // taken below.
        auto model = h.shared->model.lock();
        ASSERT_TRUE(model);
        EXPECT_EQ((*model)->document_identity, (controller::DocumentIdentity{session.owner, session.number}));
    }
    // Raised exactly once: one snapshot is one change of the model for whoever watches the
    // generation.
    EXPECT_EQ(h.shared->model_generation.load(), generation + 1);
    // Adopting the snapshot does not consume it; the caller that asked still gets it under its
    // ticket.
    const auto answer = controller::take_editor_answer(*h.shared, *ticket);
    ASSERT_TRUE(std::holds_alternative<EditorResult>(answer));
    EXPECT_TRUE(std::holds_alternative<ResultWire::Snapshot>(std::get<EditorResult>(answer)));
}

TEST(ProcessorRequests, RenderDiagnosticsAreAskedForEvenInsideAHostCallback) {
    HostedPair h;
    h.connect();
    // A depth of 1 stands for a running host callback. It is put back right after the send and
    // before the first assertion, which could otherwise leave the test with the depth still
    // raised.
    h.shared->depth.store(1);
    const auto ticket = controller::send_render_diagnostics_request(*h.shared);
    h.shared->depth.store(0);
    ASSERT_TRUE(ticket) << failure_text(ticket);
    const auto collected = controller::take_render_diagnostics(*h.shared, *ticket);
    ASSERT_TRUE(collected) << failure_text(collected);
    ASSERT_TRUE(*collected);
    EXPECT_EQ((*collected)->status, h.processor.owner().read_session_status());
}

// A processor that cannot collect answers with a refusal, which the poll
// reads as no diagnostics; one without diagnostics would answer unsupported.
TEST(ProcessorRequests, RenderDiagnosticsTheProcessorRefusesEndThePollAsAnError) {
    HostedPair h;
    h.connect();
    // Poisons the processor's authoring lock by throwing while its guard is held, so that it
    // cannot collect the diagnostics.
    try {
        auto held = h.processor.data().authoring.lock();
        throw 1;
    } catch (int) {
    }
    const auto ticket = controller::send_render_diagnostics_request(*h.shared);
    // The send itself succeeds, since the request was delivered; the refusal shows only when the
    // result is taken.
    ASSERT_TRUE(ticket) << failure_text(ticket);
    const auto collected = controller::take_render_diagnostics(*h.shared, *ticket);
    ASSERT_FALSE(collected);
    EXPECT_EQ(collected.error().message(), "invalid editor transport payload");
}

// The diagnostics carry the newest block the output capture holds: none
// before a block, then the last rendered block of the held note.
TEST(ProcessorRequests, RenderDiagnosticsCarryTheNewestOutputScopeBlock) {
    HostedPair h;
    h.connect();
    h.processor.start(256);
    // Each call makes a complete round trip and returns a copy of the scope part, so results from
    // different moments can be compared.
    const auto diagnostics = [&] {
        const auto ticket = controller::send_render_diagnostics_request(*h.shared);
        EXPECT_TRUE(ticket) << failure_text(ticket);
        auto collected = controller::take_render_diagnostics(*h.shared, *ticket);
        EXPECT_TRUE(collected && *collected) << failure_text(collected);
        return (*collected)->output_scope;
    };
    const auto before = diagnostics();
    ASSERT_TRUE(before.has_value());
    // Connected without a frame means that the capture is in place but has no block yet, which
    // differs from having no scope at all.
    EXPECT_TRUE(before->connected);
    EXPECT_FALSE(before->frame.has_value());

    processor_testing::Output out(256);
    testing::ScriptedEventList on({testing::note_on(0, 0, 60, 0.8f)});
    ASSERT_EQ(h.processor.run(out, &on), host::kResultOk);
    // One block of 256 frames has run already. For 2 the loop renders one more, and the newest
    // block starts at (2 - 1) * 256 = 256; for 4 it renders two more, and the newest starts at
    // 768.
    for (const std::uint64_t blocks : {2u, 4u}) {
        while (h.processor.owner().host_frames() < blocks * 256) ASSERT_EQ(h.processor.run(out), host::kResultOk);
        const auto after = diagnostics();
        ASSERT_TRUE(after && after->frame);
        EXPECT_EQ(after->frame->sample_rate, 48000u);
        EXPECT_EQ(after->frame->first_frame, (blocks - 1) * 256);
        // `out` is overwritten by each run, so it holds the last block. The comparison is bitwise:
        // the scope has to carry the very samples the host received.
        EXPECT_EQ(std::memcmp(after->frame->left, out.left.data(), sizeof after->frame->left), 0);
        EXPECT_EQ(std::memcmp(after->frame->right, out.right.data(), sizeof after->frame->right), 0);
    }
}

// Uses the interface through its function table, as a caller with nothing but raw pointers and
// lengths would: refused submits first, then one request read back in steps, then refused takes.
TEST(ProcessorRequests, ThePrivateEditorInterfaceSendsRawRequestsAndHandsBackExactLengths) {
    HostedPair h;
    h.connect();
    const vst::Iid iid = controller::kPrivateEditorIid;
    unsigned char raw[16];
    std::memcpy(raw, iid.bytes.data(), 16);
    // The query hands over a reference, which is released at the end of the test.
    auto* editor = static_cast<controller::IPrivateEditor*>(h.query(raw));
    const auto* slots = editor->vtbl;

    const std::string request = request_payload_of({RequestWire::Status{}});
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(request.data());
    // Filled with non-zero values so that the check below shows the refused submit clearing the
    // ticket.
    std::uint64_t ticket[3] = {7, 7, 7};
    EXPECT_EQ(slots->submit(editor, bytes, 0, ticket), vst::kInvalidArgument);
    EXPECT_EQ(ticket[0] | ticket[1] | ticket[2], 0u);
    // The length is far beyond the real buffer, so it has to be refused before any byte is read.
    EXPECT_EQ(slots->submit(editor, bytes, 142'606'337u, ticket), vst::kInvalidArgument);
    EXPECT_EQ(slots->submit(editor, bytes, 1, nullptr), vst::kInvalidArgument);
    // None of the refused submits left a request pending, so the valid one that follows starts
    // from a clean transport.
    EXPECT_FALSE(h.shared->transport->inspect([](TransportState* s) { return s->pending.has_value(); }));

    ASSERT_EQ(slots->submit(editor, bytes, static_cast<vst::uint32>(request.size()), ticket), vst::kResultOk);
    EXPECT_NE(ticket[2], 0u);
    vst::int32 length = -1;
    // A null buffer of size 0 asks for the length: the call reports that the buffer is too small,
    // writes the size needed and keeps the answer for the next take.
    ASSERT_EQ(slots->take(editor, ticket, nullptr, 0, &length), vst::kOutOfMemory);
    ASSERT_GT(length, 0);
    const auto exact = static_cast<std::size_t>(length);
    std::vector<std::uint8_t> buffer(exact);
    // Reset so that the next check proves the length was written again and not left over.
    length = -1;
    // One byte short is still refused as a whole, and the answer can still be taken afterwards.
    EXPECT_EQ(slots->take(editor, ticket, buffer.data(), static_cast<vst::uint32>(exact - 1), &length),
              vst::kOutOfMemory);
    EXPECT_EQ(static_cast<std::size_t>(length), exact);
    EXPECT_EQ(slots->take(editor, ticket, buffer.data(), static_cast<vst::uint32>(exact), &length), vst::kResultOk);
    const auto decoded = ed::decode_result_payload(std::string(buffer.begin(), buffer.end()));
    EXPECT_TRUE(decoded);

    // Only the middle field is zero; the other two come from a real ticket, so one zero field is
    // enough for a refusal.
    const std::uint64_t zero_field[3] = {ticket[0], 0, ticket[2]};
    EXPECT_EQ(slots->take(editor, zero_field, buffer.data(), 16, &length), vst::kInvalidArgument);
    EXPECT_EQ(slots->take(editor, ticket, buffer.data(), 142'606'337u, &length), vst::kInvalidArgument);
    EXPECT_EQ(slots->abandon(editor, nullptr), vst::kInvalidArgument);
    vst::release(editor);
}

namespace live_signals {

// Row 0 the first node's first output, row 1 the envelope's sustain (node 5).
synth::ProbeRequest output_and_sustain(const synth_host::Owner& owner) {
    // Rows that are not set stay empty. Row 1 is the one whose value the test can predict, from
    // the patch or from the edit it makes.
    synth::ProbeRequest probe;
    probe.rows[0].kind = synth::ProbeRow::Kind::NodeOutput;
    probe.rows[0].node = owner.state().patch.nodes.front().id;
    probe.rows[1].kind = synth::ProbeRow::Kind::Parameter;
    probe.rows[1].parameter = {synth::NodeId{5}, synth::ParameterId(synth::ParameterCode::Sustain)};
    return probe;
}

std::string signals_observe(synth_host::SessionRevision expected, std::uint64_t ticket,
                            const std::optional<synth::ProbeRequest>& probe) {
    // A selection names the session it expects and a ticket chosen by the caller; the processor
    // judges both before it looks for samples.
    return ed::encode_signals_request({synth_host::ObservationRequest::Observe{expected, ticket, probe}}).value();
}

std::string signals_read() { return ed::encode_signals_request({synth_host::ObservationRequest::Read{}}).value(); }

const synth_host::HostedObservationSnapshot* signals_snapshot_of(const EditorResult& result) {
    // Null when the result is something else. The pointer looks into `result`, so the caller has
    // to keep that in a named variable.
    return std::get_if<synth_host::HostedObservationSnapshot>(&result);
}

std::optional<ed::FailureKind> signals_failure_of(const EditorResult& result) {
    if (const auto* failure = std::get_if<ed::EditorFailure>(&result)) return failure->kind;
    return std::nullopt;
}

}  // namespace live_signals

// The processor serves live signals through the response encoder's check:
// a selection names the latest session and a newer ticket, the packets of a
// held note come back once each, and a mapping edit's new value is sampled
// in the same session.
TEST(ProcessorRequests, LiveSignalsOfAHeldNoteAreServedAndFollowAMappingEdit) {
    using namespace live_signals;
    ConnectedProcessor p;
    p.connect();
    p.processor.start(256);
    processor_testing::Output out(256);
    synth_host::Owner& owner = p.processor.owner();
    testing::ScriptedEventList on({testing::note_on(0, 0, 60, 0.8f)});
    // The note has to sound before the selection is made, since the packets below describe its
    // voice.
    ASSERT_EQ(p.processor.run(out, &on), host::kResultOk);
    const synth::ProbeRequest probe = output_and_sustain(owner);

    const auto selected = p.request(signals_observe(owner.session_revision(), 1, probe));
    ASSERT_NE(signals_snapshot_of(selected), nullptr)
        << static_cast<int>(signals_failure_of(selected).value_or(ed::FailureKind{}));
    EXPECT_EQ(signals_snapshot_of(selected)->ticket, 1u);
    EXPECT_EQ(signals_snapshot_of(selected)->selection, probe);
    // The answer to a selection carries no packets yet; they are collected from the blocks
    // rendered after it.
    EXPECT_EQ(signals_snapshot_of(selected)->count, 0u);
    EXPECT_EQ(signals_snapshot_of(selected)->host_rate_bits64, std::bit_cast<std::uint64_t>(48000.0));

    // Refusals change nothing: an older session is stale, the same ticket
    // with another probe conflicts, a probe without taps is invalid.
    synth::ProbeRequest other = probe;
    // Row 1 stays set, so this is still a valid probe and is refused for reusing ticket 1, not for
    // being empty.
    other.rows[0] = {};
    // Each case breaks one rule: the older session comes with the new ticket 2, and the reused
    // ticket 1 comes with the latest session.
    const struct {
        const char* what;
        std::string payload;
        ed::FailureKind kind;
    } refused[] = {
        {"older session", signals_observe({owner.identity(), owner.session_revision().number - 1}, 2, probe),
         ed::FailureKind::StaleHost},
        {"conflicting ticket", signals_observe(owner.session_revision(), 1, other), ed::FailureKind::Rejected},
    };
    for (const auto& r : refused) EXPECT_EQ(signals_failure_of(p.request(r.payload)), r.kind) << r.what;
    // The wire's writer refuses a probe without taps; the handler checks it too.
    const auto empty = p.processor.data().requests->handle_observation_request(
        {synth_host::ObservationRequest::Observe{owner.session_revision(), 2, synth::ProbeRequest{}}});
    EXPECT_EQ(failure_text(empty), "invalid observation selection");

    // Renders ten blocks, reads the packets and checks each of them. It returns nothing, because
    // the ASSERT macros inside need a void function; they leave the lambda, not the test.
    const auto sampled = [&](float sustain) {
        for (int block = 0; block < 10; ++block) ASSERT_EQ(p.processor.run(out), host::kResultOk);
        const auto read = p.request(signals_read());
        const synth_host::HostedObservationSnapshot* s = signals_snapshot_of(read);
        ASSERT_NE(s, nullptr);
        // Ticket 1 must still be in force, both after the refused selections and after the mapping
        // edit.
        EXPECT_EQ(s->ticket, 1u);
        // 2560 / 480 gives five whole intervals; asking for four leaves room for where the first
        // one falls.
        ASSERT_GE(s->count, 4u);  // 2560 frames, one packet per 480
        for (std::size_t i = 0; i < s->count; ++i) {
            const auto* sample = std::get_if<synth_host::ProbeSnapshot>(&s->packets[i].result);
            ASSERT_NE(sample, nullptr) << std::get<synth::ObservationError>(s->packets[i].result).message();
            EXPECT_EQ(sample->voice.pitch, 60u);
            ASSERT_TRUE(sample->values[1] && sample->values[1]->base);
        }
        // The last packet is compared because it is the newest, taken furthest after any edit made
        // before the call.
        const auto& last = std::get<synth_host::ProbeSnapshot>(s->packets[s->count - 1].result);
        const synth_host::PreciseBits& base = *last.values[1]->base;
        // The value arrives as either 64 or 32 bits. Both become a double, and widening a float is
        // exact, so equality with the expected float is a fair test.
        const auto* wide = std::get_if<synth_host::Bits64>(&base);
        const double stored = wide != nullptr ? std::bit_cast<double>(wide->bits)
                                              : std::bit_cast<float>(std::get<synth_host::Bits32>(base).bits);
        EXPECT_EQ(stored, static_cast<double>(sustain));
    };
    // Read from the owner's patch rather than written here, so the test does not depend on the
    // start-up sound's sustain.
    float initial = 0.0f;
    for (const synth::NodeSpec& node : owner.state().patch.nodes) {
        if (node.id.value == 5)
            initial =
                static_cast<float>(node.parameters.get(synth::ParameterId(synth::ParameterCode::Sustain))->widened());
    }
    sampled(initial);

    const synth_host::Session* rendering = &owner.current_session();
    const auto edited = startup_sound(owner, 0.25f);
    // Sent between two rounds of sampling without a new selection, so the second round shows that
    // the old one follows the edit.
    ASSERT_TRUE(std::holds_alternative<ResultWire::Admitted>(p.request(request_payload_of({RequestWire::Admit{
        ed::RevisionDto::from(owner.authoring_revision()), edited, edited, {}, ed::BindingsWire{}}}))));
    sampled(0.25f);
    EXPECT_EQ(&owner.current_session(), rendering);  // a mapping edit: the note plays on
}

}  // namespace
}  // namespace orrin::plugin
