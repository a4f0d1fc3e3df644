/*
 * Replaces the controller's model with the document an editor result carries, then tells the host
 * what changed. Parsing and preparing work on a copied program handle with the model unlocked; a
 * second lock compares old and new, swaps the state in and raises model_generation. Gestures are
 * ended and the host is called only after that lock is gone. Each failure returns before the swap,
 * so the old model then stays in place.
 */
#include <bit>
#include <cstring>

#include "orrin/plugin/controller/services.hpp"
#include "orrin/synth_host/runtime/live/binding_law.hpp"
#include "orrin/synth_host/state/checks.hpp"

namespace orrin::plugin::controller {
namespace {

using service::editor::DocumentWire;
using service::editor::ResultWire;

// The pointer leads into the result, so it is valid only as long as the result is. Null stands for
// an answer without a document.
const DocumentWire* document_of(const EditorResult& result) noexcept {
    if (const auto* r = std::get_if<ResultWire::Snapshot>(&result)) return &r->document;
    if (const auto* r = std::get_if<ResultWire::SnapshotFenced>(&result)) return &r->document;
    if (const auto* r = std::get_if<ResultWire::Admitted>(&result)) return &r->document;
    if (const auto* r = std::get_if<ResultWire::Reserved>(&result)) return &r->document;
    return nullptr;
}

template <std::size_t N>
bool bit_equal(const std::array<double, N>& a, const std::array<double, N>& b) noexcept {
    // Compares bits, not numbers: 0.0 and -0.0 differ, while a NaN equals the same NaN.
    return std::memcmp(a.data(), b.data(), sizeof(double) * N) == 0;
}

// What the host is told of a slot: its title, law, units, steps and default.
bool same_presentation(const synth_host::LiveBinding& a, const synth_host::LiveBinding& b) noexcept {
    // Converting 0.0 and 1.0 yields both ends of the range: 0 to 10 against 0 to 20 agrees at the
    // first and differs at the second.
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    const auto& la = a.law();
    const auto& lb = b.law();
    return a.title() == b.title() && la.kind() == lb.kind() && la.precision() == lb.precision() &&
           synth_host::parameter_unit_label(la) == synth_host::parameter_unit_label(lb) &&
           la.step_count() == lb.step_count() && bits(la.default_normalized()) == bits(lb.default_normalized()) &&
           bits(la.denormalize(0.0)) == bits(lb.denormalize(0.0)) &&
           bits(la.denormalize(1.0)) == bits(lb.denormalize(1.0));
}

// Equal stored bindings are not enough: titles and ranges come from the resolved ones, so those
// are compared slot by slot too. The size test keeps the loop inside both lists.
bool same_parameters(const ControllerModel& old, const synth_host::PreparedState& next) {
    if (old.state.bindings != next.state.bindings || old.state.retired_bindings != next.state.retired_bindings)
        return false;
    const auto a = old.bank.iter();
    const auto b = next.bindings.iter();
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].has_value() != b[i].has_value()) return false;
        if (a[i] && !same_presentation(*a[i], *b[i])) return false;
    }
    return true;
}

}  // namespace

Status<std::string> adopt_document(ControllerShared& shared, const EditorResult& result) {
    const DocumentWire* document = document_of(result);
    if (document == nullptr) return {};
    std::optional<synth_host::CompiledPatchHandle> program;
    {
        // Held just long enough to copy the handle, so the parameter calls are not blocked while
        // the document is parsed and prepared.
        auto model = shared.model.lock();
        if (!model) return fail(std::string("controller model lock poisoned"));
        program = (*model)->program;
    }
    auto parsed = synth_host::parse_host_state(document->state);
    if (!parsed) return fail(parsed.error().message());
    auto prepared = synth_host::prepare_host_state(std::move(parsed).value(), &program->get(), &shared.budget);
    // The copy has served its purpose; dropping it keeps this function from holding the old
    // program alive past the swap.
    program.reset();
    if (!prepared) return fail(prepared.error().message());
    const auto latency = synth_host::host_state_output_latency(prepared->state);
    if (!latency) return fail(std::string("invalid output effect latency"));
    const DocumentIdentity identity{document->revision.owner, document->revision.number};

    std::vector<ActiveGesture> taken;
    bool titles_changed = false;
    bool values_changed = false;
    bool latency_changed = false;
    {
        auto model = shared.model.lock();
        if (!model) return fail(std::string("controller model lock poisoned"));
        ControllerModel& m = **model;
        // The first document is not a change of identity, as there is none to compare with.
        const bool identity_changed = m.document_identity && *m.document_identity != identity;
        // The comparisons have to come before adopt, which replaces the old side of them.
        titles_changed = !same_parameters(m, *prepared);
        const synth_host::State& next = prepared->state;
        values_changed = m.state.normalized_bits != next.normalized_bits ||
                         !bit_equal(m.state.channels.values(), next.channels.values()) ||
                         !bit_equal(m.state.pedals.values(), next.pedals.values());
        const auto old_latency = synth_host::host_state_output_latency(m.state);
        if (!old_latency) return fail(std::string("invalid output effect latency"));
        latency_changed = *old_latency != *latency;
        // Gestures are cut short when the document or its parameters changed. If only values moved
        // they stay open.
        if (identity_changed || titles_changed) taken = m.gestures.take_active_gestures();
        const std::size_t slots = std::min(m.state.normalized_bits.size(), next.normalized_bits.size());
        for (std::size_t slot = 0; slot < slots; ++slot) {
            // Slots whose bits differ are marked as written, just as set_param_normalized marks a
            // host's own write. The shorter list sets the limit.
            if (m.state.normalized_bits[slot] != next.normalized_bits[slot])
                m.gestures.mark_host_write(static_cast<std::uint16_t>(slot));
        }
        m.document_identity = identity;
        m.adopt(std::move(prepared).value());
        // Raised under the lock, so the new number and the new model appear together.
        shared.model_generation.fetch_add(1);
    }
    end_gestures(shared.depth, std::move(taken));
    std::int32_t flags = latency_changed ? kLatencyChanged : 0;
    if (titles_changed) {
        // New titles may come with new values, so both are announced; the value comparison matters
        // only when titles are unchanged.
        flags += kParamValuesChanged + kParamTitlesChanged;
    } else if (values_changed) {
        flags += kParamValuesChanged;
    }
    if (flags == 0) return {};
    // The handler is copied out and both locks are gone before the call: hosts commonly answer a
    // restart by reading parameters again, which takes the model lock.
    HandlerRef handler;
    if (auto slot = shared.handler.lock()) handler = **slot;
    if (handler) {
        // Marks the host call as a callback for its duration, so a gesture started from inside it
        // is refused.
        const DepthRaise calling(shared.depth);
        handler.restart_component(flags);
    }
    return {};
}

}  // namespace orrin::plugin::controller
