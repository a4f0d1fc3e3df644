// Arbitrary result payloads answered to a prepared Admit, Import and Reserve:
// never a crash, and a document is installed only when its receipt passed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "orrin/service/editor/session/session.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace editor = orrin::service::editor;

namespace {

// Aborts rather than asserting, so a broken expectation stops the fuzzer even in builds that
// define NDEBUG.
void require(bool holds) {
    if (!holds) std::abort();
}

// With lfo false this is the sound every session starts from; with true it gains node 50, so an
// Admit or Import has a candidate that differs from the basis.
orrin::synth::Patch fuzz_patch(bool lfo) {
    orrin::synth::Patch patch = orrin::synth::presets::warm_poly();
    if (lfo) {
        orrin::synth::NodeSpec node;
        node.id = orrin::synth::NodeId{50};
        node.kind = orrin::synth::NodeKind::lfo(orrin::synth::LfoShape::Sine);
        patch.nodes.push_back(node);
    }
    return patch;
}

// Compiled once, on the first call, and kept for the process; each run opens its session from this
// same snapshot.
const editor::HostSnapshot& start() {
    static const editor::HostSnapshot snapshot = [] {
        auto program = orrin::synth::compile::compile_patch(fuzz_patch(false), nullptr, nullptr);
        require(program.has_value());
        auto state = orrin::synth_host::initial_host_state(std::move(program).value());
        require(state.has_value());
        const orrin::synth_host::SessionRevision session{7, 1};
        return editor::HostSnapshot{state->state, session, {9, 1}, {session, session, session}};
    }();
    return snapshot;
}

// Kind 0 is an Admit, 1 an Import and 2 a Reserve. Each call opens its own session, so an
// installed document or a pending edit cannot reach the next kind.
void answer(int kind, const editor::ResultWire& result) {
    auto session =
        editor::EditorSession::open(start(), nullptr, editor::kHistoryLimitSteps, editor::kHistoryLimitBytes, nullptr);
    require(session.has_value());
    auto transaction = session->edits().begin("fuzz");
    // Has to be set before the transaction is moved from below; a Reserve brings no new patch,
    // only this raised node reservation.
    if (kind == 2) transaction.reservations().node = 300;
    auto edit = kind == 2 ? std::move(transaction).replace_sound(nullptr, std::nullopt)
                          : std::move(transaction).replace_patch(fuzz_patch(true));
    require(edit.has_value());
    auto ticket =
        kind == 1 ? session->prepare_import(session->document(), std::move(edit).value(), {},
                                            orrin::synth_host::NewTargetPolicy::Automatic)
                  : session->prepare_transaction(session->document(), std::move(edit).value(), editor::BindingsWire{});
    require(ticket.has_value());
    const editor::RequestTicket identity{1, 2, 1};
    // No transport is involved: the sender returns a fixed ticket, and the same ticket accompanies
    // the result below, so the answer matches the request recorded as sent.
    auto sent = editor::transfer_prepared_edit(*session, *ticket, [&](const editor::RequestWire&) {
        return orrin::Result<editor::RequestTicket, editor::EditorSessionError>(identity);
    });
    require(sent.has_value());
    // A copy, because accept_result may replace the session's document.
    const auto before = session->document().authoring;
    auto accepted = session->accept_result(*ticket, identity, result);
    // A refusal must leave the authoring revision untouched.
    if (!accepted) {
        require(session->document().authoring == before);
        return;
    }
    // A passed receipt follows the expected authoring revision, or keeps it
    // for a reservation that reserved nothing new.
    require(session->document().authoring.owner == before.owner);
    // The start number is 1, so an accepted Admit or Import must end at 2, and a Reserve at 1 or
    // 2.
    require(session->document().authoring.number == before.number + 1 ||
            (kind == 2 && session->document().authoring.number == before.number));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto envelope = editor::read_result_payload(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!envelope) return 0;
    // The same result answers all three kinds, so replies that do not suit the request are
    // exercised too.
    for (int kind = 0; kind < 3; ++kind) answer(kind, envelope->result);
    return 0;
}
