// Host documents from the processor taken into the controller's parameter
// model, seen from a recording host.
#include <gtest/gtest.h>

#include <bit>
#include <functional>

#include "controller_fixture.hpp"
#include "orrin/plugin/controller/host_gestures.hpp"
#include "orrin/plugin/controller/services.hpp"
#include "orrin/plugin/controller/views.hpp"
#include "orrin/synth_host/state/checks.hpp"

namespace orrin::plugin::controller {
namespace {

using testing::HandlerCall;
using Kind = HandlerCall::Kind;
namespace ed = service::editor;

// Both revisions follow from session: 7 gives 7 and 107. Another session number therefore changes
// both, while the same number makes an answer from the same session.
ed::ResultWire::Snapshot document_answer(const synth_host::State& state, std::uint64_t session) {
    const auto text = state.write_json();
    EXPECT_TRUE(text);
    return {ed::DocumentWire{*text,
                             {1, synth_host::RevisionKind::Session, 3, session},
                             {1, synth_host::RevisionKind::Authoring, 3, session + 100}},
            {},
            std::nullopt};
}

// Each test starts with base adopted under session 7, so a further adoption under 7 is no change
// of session. The calls this causes are cleared. handler is declared before held and so is
// destroyed after the controller that was given its address.
struct Adoption : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(held.ec->initialize(nullptr), host::kResultOk);
        ASSERT_EQ(held.ec->setComponentHandler(&handler), host::kResultOk);
        base = held.state();
        ASSERT_TRUE(adopt_document(shared(), document_answer(base, 7)));
        handler.calls.clear();
    }
    ControllerShared& shared() { return held.shared(); }

    testing::RecordingHandler handler;
    HeldController held;
    synth_host::State base;
};

TEST_F(Adoption, TheHostIsToldWhatChanged) {
    const auto bound = held.slot_of(synth_host::BindingLaw::Kind::ModuleParameter);
    ASSERT_TRUE(bound);
    struct Case {
        const char* name;
        std::function<void(synth_host::State&)> change;
        // The restart flags are bits: dropping a binding expects 20, which is 16 + 4, so it
        // includes the 4 expected for a changed value.
        std::int32_t flags;  // 0: no restart
    };
    const Case cases[] = {
        {"nothing", [](synth_host::State&) {}, 0},
        {"a value", [&](synth_host::State& s) { s.normalized_bits[*bound] = std::bit_cast<std::uint64_t>(0.125); }, 4},
        {"a binding", [&](synth_host::State& s) { s.bindings[*bound].reset(); }, 20},
        {"the latency", [](synth_host::State& s) { limiter_effects(s); }, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts base back first, so each case differs from the adopted document by its own change
        // only and not by that of the case before.
        ASSERT_TRUE(adopt_document(shared(), document_answer(base, 7)));
        handler.calls.clear();
        synth_host::State next = base;
        c.change(next);
        // Makes sure that a failing adoption below is not caused by a state that was invalid to
        // begin with.
        ASSERT_TRUE(synth_host::validate_host_state(next));
        const std::uint64_t generation = shared().model_generation.load();
        const auto adopted = adopt_document(shared(), document_answer(next, 7));
        ASSERT_TRUE(adopted) << adopted.error();
        // The generation rises by one even for the case that changes nothing, although the host is
        // then told nothing.
        EXPECT_EQ(shared().model_generation.load(), generation + 1);
        EXPECT_EQ(held.state(), next);
        std::vector<HandlerCall> expected;
        // All flags of one adoption arrive in a single restart call.
        if (c.flags != 0) expected.push_back({Kind::restart, 0, 0.0, c.flags});
        EXPECT_EQ(handler.calls, expected);
    }

    // A document that cannot be prepared changes nothing.
    handler.calls.clear();
    const std::uint64_t generation = shared().model_generation.load();
    auto broken = document_answer(base, 7);
    broken.document.state = "{}";
    EXPECT_FALSE(adopt_document(shared(), broken));
    EXPECT_EQ(shared().model_generation.load(), generation);
    EXPECT_TRUE(handler.calls.empty());
    // Results without a document are no documents.
    EXPECT_TRUE(adopt_document(shared(), ed::ResultWire::Status{}));
    EXPECT_EQ(shared().model_generation.load(), generation);
}

// An open gesture survives a new document of its own session. A document of session 8 ends it
// towards the host with end_edit, and the old token is refused as stale from then on.
TEST_F(Adoption, ADocumentOfAnotherSessionEndsOpenGestures) {
    const auto target = held.binding(0).target();
    auto token = begin_gesture(shared(), target);
    ASSERT_TRUE(token);
    handler.calls.clear();
    const std::uint64_t before = model_fingerprint(shared());
    ASSERT_TRUE(adopt_document(shared(), document_answer(base, 7)));
    EXPECT_TRUE(handler.calls.empty());
    // The fingerprint changes although the same state was adopted again, so it does not stand for
    // the content alone.
    EXPECT_NE(model_fingerprint(shared()), before);
    EXPECT_EQ(held.shared().model.lock().value()->gestures.size(), 1u);

    ASSERT_TRUE(adopt_document(shared(), document_answer(base, 8)));
    EXPECT_EQ(handler.calls, (std::vector<HandlerCall>{{Kind::end_edit, 0}}));
    EXPECT_EQ(perform_gesture(shared(), *token, held.binding(0).plain_of_normalized(0.5)).error(), GestureError::Stale);

    // The dirty mark reaches the host's second handler interface.
    handler.calls.clear();
    mark_dirty(shared());
    EXPECT_EQ(handler.calls, (std::vector<HandlerCall>{{Kind::set_dirty, 0, 0.0, 1}}));
}

}  // namespace
}  // namespace orrin::plugin::controller
