/*
 * Replaces the compiled program of a running instrument with a prepared one, without rebuilding
 * the instrument. Preparation builds overlay records, bindings and program handles for each side:
 * side 0 is the live instrument, side 1 its staging twin. Admission then compares all of this with
 * the instrument and changes nothing, so a refusal leaves it as it was. Installation swaps the
 * parts in, moves the storage credit and applies the control changes; it has no way to report an
 * error, so a condition that admission should have settled stops the program instead.
 */
#include "orrin/synth/modular/mapping/install/apply.hpp"

#include <bit>
#include <cmath>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/host/instrument/build.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/runtime/modular_voice.hpp"
#include "orrin/synth/modular/storage/plan.hpp"

namespace orrin::synth {

using Status = MappingContinuationStatus;

namespace {

// The answer for sizes that overflow or that a reservation does not cover.
constexpr Status kStorageLayout = static_cast<Status>(0);

// Scales bytes and allocations together and gives nullopt if either overflows. A size of 100 bytes
// in 2 allocations times 2 gives 200 bytes in 4.
std::optional<dsp::StorageSize> times(dsp::StorageSize size, std::uint64_t n) noexcept {
    dsp::StorageSize out;
    if (__builtin_mul_overflow(size.bytes, n, &out.bytes) ||
        __builtin_mul_overflow(size.allocations, n, &out.allocations)) {
        return std::nullopt;
    }
    return out;
}

// Both counts must be covered; spare bytes do not make up for missing allocations.
bool holds(const dsp::SynthesisReservation& r, dsp::StorageSize size) noexcept {
    return r.size().bytes >= size.bytes && r.size().allocations >= size.allocations;
}

bool sum_fits(dsp::StorageSize a, dsp::StorageSize b) noexcept {
    std::uint64_t x = 0;
    return !__builtin_add_overflow(a.bytes, b.bytes, &x) && !__builtin_add_overflow(a.allocations, b.allocations, &x);
}

bool empty(const dsp::SynthesisReservation& r) noexcept { return r.size().bytes == 0 && r.size().allocations == 0; }

}  // namespace

// The instrument's side of a mapping continuation (friend of the instrument).
struct MappingInstall {
    using Continuation = PreparedMappingContinuation;

    // Checks whatever install_side relies on for one side. Records and bindings lie side after
    // side, so voice v of a side is at side * voices + v.
    static bool side_accepts(const ModularInstrument& x, const Continuation& c, std::size_t side) noexcept {
        const std::uint64_t voices = x.voices_.size();
        // The first test keeps the subtraction in the second from wrapping below zero. With 8
        // voices and 16 records, side 1 passes because 8 is not greater than 8.
        if (voices > c.records.size() || side * voices > c.records.size() - voices) return false;
        const std::optional<compile::CompiledPatchHandle>& program = c.side_programs[side];
        // Compares identity, not content: the instrument must run the very program the plan
        // started from, and the handle to install must be the plan's target.
        if (!x.program_.same_block(c.plan.source) || !program || !program->same_block(c.plan.target)) return false;
        // The rate must match bit for bit, because the records were prepared for that rate.
        if (orrin::bit_cast<std::uint32_t>(x.sample_rate_) != orrin::bit_cast<std::uint32_t>(c.sample_rate))
            return false;
        if (c.side_voices[side] != voices) return false;
        const compile::CompiledPatch& target = *c.plan.target;
        const std::size_t nodes = target.nodes.size();
        // install_side leaves the value tables in place, so their shape must already fit the
        // target program, node by node and parameter by parameter.
        if (x.base_values_.size() != nodes || x.effective_values_.size() != nodes) return false;
        for (std::size_t i = 0; i < nodes; ++i) {
            const std::size_t count = target.nodes[i].planned.parameters.size();
            if (x.base_values_[i].size() != count || x.effective_values_[i].size() != count) return false;
        }
        if (c.bindings.size() != c.records.size()) return false;
        for (std::size_t v = 0; v < voices; ++v) {
            const auto& bindings = c.bindings[side * voices + v];
            // A null entry would otherwise be swapped into a sounding voice.
            if (bindings == nullptr || bindings->size() != nodes) return false;
        }
        const std::span<const MappingOverlaySet> sets(c.records.data() + side * voices, voices);
        return x.voices_.can_install_mapping(*c.plan.source, target, sets, c.nodes, x.recipe_.sample_rate,
                                             x.voices_.voice(0).resources.get());
    }

    static bool update_valid(const compile::CompiledPatch& target, const ControlUpdate& update) noexcept {
        const auto parameter = [&](const NodeParameterKey& key, double value, bool wide) {
            // A binary64 value is accepted only if the target program works at that width.
            // Parameters go by the target precision, macros below by the mapping precision.
            if (wide && target.document.target_precision != PrecisionLaw::Binary64) return false;
            const auto slot = parameter_slot(target, key);
            if (!slot || !std::isfinite(value)) return false;
            const auto rows =
                parameter_catalog::descriptors(parameter_catalog::key_of(target.nodes[slot->node].planned.kind));
            if (slot->parameter >= rows.size()) return false;
            const ParameterDescriptor& row = rows[slot->parameter];
            // Both ends are included, and the maximum is the declared one, not the one reduced for
            // a sample rate.
            return value >= double(row.minimum) && value <= double(row.maximum);
        };
        const auto macro = [&](std::uint32_t id, double value, bool wide) {
            if (wide && target.document.mapping_precision != PrecisionLaw::Binary64) return false;
            if (!std::isfinite(value) || value < 0.0 || value > 1.0) return false;
            for (const compile::ExecutableMacro& m : target.macros) {
                if (m.id == id) return true;
            }
            return false;
        };
        if (const auto* u = std::get_if<modular_update::Parameter>(&update)) return parameter(u->key, u->value, false);
        if (const auto* u = std::get_if<modular_update::Parameter64>(&update)) return parameter(u->key, u->value, true);
        if (const auto* u = std::get_if<modular_update::Macro>(&update)) return macro(u->id, u->value, false);
        if (const auto* u = std::get_if<modular_update::Macro64>(&update)) return macro(u->id, u->value, true);
        // Any other kind of update is refused, so installation sees just these four.
        return false;
    }

    // Merges the plan's base and target controls with the instrument's present state. Without
    // controls in the plan the answer is empty, and the instrument's global state is left alone.
    static std::optional<GlobalControlState> combined(const ModularInstrument& x, const Continuation& c) noexcept {
        if (!c.plan.controls) return std::nullopt;
        const auto& [base, target] = *c.plan.controls;
        return global_controls::merge(base, x.project_state(), target);
    }

    // Tests beforehand every transfer that install will make, since a transfer that fails there
    // stops the program.
    static Status credits(const ModularInstrument& x, const Continuation& c) noexcept {
        const bool claims = c.budget || c.mapping_claim || c.retired_claim || c.staged_retired_claim;
        // An instrument without storage accounting accepts a continuation that carries no claims
        // at all; a mix of the two is refused.
        if (!x.reservation_ || !x.budget_) {
            return !claims && !x.staged_reservation_ ? Status::Accepted : Status::IncompatibleRuntime;
        }
        const dsp::SynthesisBudget& budget = *x.budget_;
        // All claims must draw on the instrument's own budget. The retired claims must be empty
        // because they are to receive the outgoing storage.
        if (!c.budget || !c.budget->same_account(budget) || !c.mapping_claim || !c.retired_claim ||
            !c.staged_retired_claim || !c.mapping_claim->belongs_to(budget) || !c.retired_claim->belongs_to(budget) ||
            !c.staged_retired_claim->belongs_to(budget) || !empty(*c.retired_claim) ||
            !empty(*c.staged_retired_claim)) {
            return Status::IncompatibleRuntime;
        }
        const auto all_new = times(c.incoming, c.sides());
        if (!all_new) return kStorageLayout;
        // The claim must match exactly: incoming storage of 1000 bytes for two sides calls for
        // 2000, and a larger claim is refused as well.
        if (c.mapping_claim->size() != *all_new) return Status::IncompatibleRuntime;
        if (x.staged_) {
            if (!x.staged_reservation_ || !x.staged_reservation_->belongs_to(budget) || !c.with_twin) {
                return Status::IncompatibleRuntime;
            }
            // With a twin, the live and the staged reservation each give up one side's retiring
            // share and each take in one incoming share.
            if (!holds(*x.reservation_, c.retiring) || !holds(*x.staged_reservation_, c.retiring) ||
                !holds(*c.mapping_claim, c.incoming)) {
                return kStorageLayout;
            }
            // Tests the sum with the outgoing share still included. Installation moves that share
            // out first, so the real total cannot be larger.
            if (!sum_fits(x.reservation_->size(), c.incoming) || !sum_fits(x.staged_reservation_->size(), c.incoming)) {
                return kStorageLayout;
            }
            return Status::Accepted;
        }
        const auto all_retiring = times(c.retiring, c.sides());
        if (!all_retiring || !holds(*x.reservation_, *all_retiring)) return kStorageLayout;
        if (!sum_fits(x.reservation_->size(), c.mapping_claim->size())) return kStorageLayout;
        return Status::Accepted;
    }

    // Runs from the cheapest identity tests to the storage accounts and returns the first reason
    // for refusal. It reads the instrument and writes nothing, so it can also serve as a dry run.
    static Status admit(const ModularInstrument& x, const Continuation& c) noexcept {
        const std::uint64_t voices = x.voices_.size();
        // Uses the byte count of a storage size merely to multiply voices by sides with an
        // overflow test; 8 voices on 2 sides must give 16 records.
        const std::optional<dsp::StorageSize> expected = times(dsp::StorageSize{voices, 0}, c.sides());
        if (c.consumed || (x.staged_ != nullptr) != c.with_twin || !expected || c.records.size() != expected->bytes ||
            !side_accepts(x, c, 0)) {
            return Status::WrongSource;
        }
        if (x.staged_) {
            const StagedStorage& s = *x.staged_;
            // While a frame is open the twin holds the state needed to undo it, and an exchange
            // now would mix two programs.
            if (s.attempted() || s.pending() || !side_accepts(*s.twin_, c, 1)) return Status::IncompatibleRuntime;
        }
        const compile::CompiledPatch& target = *c.plan.target;
        for (const ControlUpdate& update : c.plan.updates) {
            if (!update_valid(target, update)) return Status::InvalidControls;
        }
        if (const auto state = combined(x, c)) {
            // The merged state's reference pitch must equal, bit for bit, the one the target's
            // tuning table was built with.
            const bool reference = orrin::bit_cast<std::uint64_t>(state->inherited_reference) ==
                                   orrin::bit_cast<std::uint64_t>(target.tuning_table.reference_hz);
            // The last test refuses a polyphonic mode on a mono voice bank and a mono mode on a
            // polyphonic one, since the bank is not rebuilt here.
            if (!global_controls::validate(*state) || !reference ||
                state->play_mode.is_polyphonic() == x.voices_.is_mono()) {
                return Status::InvalidControls;
            }
        }
        return credits(x, c);
    }

    static void install_side(ModularInstrument& x, const Continuation& c, std::size_t side) noexcept {
        const std::size_t voices = x.voices_.size();
        check((side + 1) * voices <= c.records.size() && (side + 1) * voices <= c.bindings.size(),
              "preflighted mapping voice");
        // Voices take over the mapping while the instrument still holds its old program, which is
        // exchanged at the end of this function.
        x.voices_.install_mapping(c.plan.target, std::span(c.records.data() + side * voices, voices), c.nodes);
        // The cable terms live in the bindings: the new program's replace the
        // old ones, which stay with the continuation.
        for (std::size_t v = 0; v < voices; ++v) std::swap(x.voices_.voice(v).bindings, c.bindings[side * voices + v]);
        check(c.side_programs[side].has_value(), "preflighted mapping host");
        // Swapping hands the old program to the continuation, so its release waits until the
        // continuation itself goes away.
        std::swap(x.program_, *c.side_programs[side]);
    }

    static void move(dsp::SynthesisReservation& from, dsp::SynthesisReservation& to, dsp::StorageSize size,
                     const char* message) noexcept {
        if (!dsp::SynthesisReservation::transfer(from, to, size.bytes, size.allocations)) stop(message);
    }

    static void install(ModularInstrument& x, const Continuation& c) noexcept {
        // Taken before anything is exchanged, so the merge sees the same instrument state that
        // admission validated.
        const std::optional<GlobalControlState> state = combined(x, c);
        install_side(x, c, 0);
        // The twin must follow in the same call, because later frames are saved into it and
        // restored from it.
        if (x.staged_) install_side(*x.staged_->twin_, c, 1);
        if (x.reservation_ && x.budget_) {
            check(c.mapping_claim.has_value(), "preflighted mapping claim");
            check(c.retired_claim.has_value(), "preflighted retired claim");
            if (x.staged_) {
                check(c.staged_retired_claim.has_value() && x.staged_reservation_.has_value(),
                      "preflighted staged credit");
                // The outgoing shares leave before the incoming ones arrive, so neither
                // reservation has to hold both at once.
                move(*x.reservation_, *c.retired_claim, c.retiring, "preflighted live credit");
                move(*x.staged_reservation_, *c.staged_retired_claim, c.retiring, "preflighted staged credit");
                move(*c.mapping_claim, *x.reservation_, c.incoming, "preflighted new live credit");
                move(*c.mapping_claim, *x.staged_reservation_, c.incoming, "preflighted new staged credit");
            } else {
                const auto all_retiring = times(c.retiring, c.sides());
                check(all_retiring.has_value(), "preflighted aggregate credit");
                move(*x.reservation_, *c.retired_claim, *all_retiring, "preflighted aggregate credit");
                // Without a twin a single reservation takes the whole claim.
                move(*c.mapping_claim, *x.reservation_, c.mapping_claim->size(), "preflighted incoming credit");
            }
        }
        // The updates address the target program's nodes and macros, so they have to come after
        // the exchange.
        for (const ControlUpdate& update : c.plan.updates) {
            check(x.apply_modular_update(update), "preflighted authored control update");
        }
        if (state) check(x.install_state(*state), "preflighted global-control state");
        // Every effective value under the new program's routes and depths.
        for (std::size_t node = 0; node < x.base_values_.size(); ++node) {
            // Comes last so that the effective values reflect the updates and the global state as
            // well as the new routes.
            for (std::size_t slot = 0; slot < x.base_values_[node].size(); ++slot) x.refresh(node, slot);
        }
        // From here on the continuation holds the old parts; admission refuses it if it is offered
        // again.
        c.consumed = true;
    }
};

MappingContinuationStatus ModularInstrument::check_mapping_continuation(const PreparedMappingContinuation& c) {
    return MappingInstall::admit(*this, c);
}

MappingContinuationStatus ModularInstrument::apply_mapping_continuation(const PreparedMappingContinuation& c) {
    // Admission is repeated here because the instrument may have changed since an earlier check.
    const Status answer = MappingInstall::admit(*this, c);
    if (answer != Status::Accepted) return answer;
    MappingInstall::install(*this, c);
    return Status::Accepted;
}

// Does the building ahead of time, so that applying the result mostly exchanges finished parts.
// The voice count, sample rate and twin flag must be those of the instrument it is meant for, or
// admission refuses it.
Result<PreparedMappingContinuation, SynthesisStorageError> prepare_mapping_continuation(MappingContinuation plan,
                                                                                        std::uint64_t voices,
                                                                                        float sample_rate,
                                                                                        bool with_twin) {
    // Refers to the patch itself, not to the handle in plan, because plan is moved away below
    // while the source is still needed.
    const compile::CompiledPatch& source = *plan.source;
    // The storage plan follows the source program, whose voices are the ones already running.
    const RuntimeStorageRecipe recipe = plan_runtime_storage(source, voices, voice_layout_of(source), sample_rate);
    ORRIN_TRY(recipe.status);
    PreparedMappingContinuation c(std::move(plan));
    c.with_twin = with_twin;
    c.sample_rate = sample_rate;
    c.retiring = recipe.mutable_share;
    // The bank the recipe plans: one voice for a mono layout.
    const std::uint64_t bank = std::holds_alternative<MonoVoiceLayout>(recipe.voice_layout) ? 1 : recipe.voice_count;
    // Nodes may run at a rate other than the instrument's, depending on the document's quality,
    // and the overlays are built for that rate.
    const float node_rate = static_cast<float>(voice_transport_rate(recipe.sample_rate, source.document.quality));
    const compile::CompiledPatchHandle& target = c.plan.target;
    c.nodes = mapping_nodes(source, *target);
    // One set of bindings is built and shared by all voices of all sides; each entry holds its own
    // reference to it.
    const std::shared_ptr<const GraphBindings> bindings = graph_bindings(*target);
    for (std::size_t side = 0; side < c.sides(); ++side) {
        c.side_programs[side] = target.share();
        c.side_voices[side] = bank;
        for (std::uint64_t v = 0; v < bank; ++v) {
            // Records and bindings grow in step, side by side and voice by voice, which is the
            // layout the index side * voices + v expects.
            c.records.push_back(overlay_set_for(recipe.voice_plan, node_rate, target, c.nodes));
            c.bindings.push_back(bindings);
        }
    }
    return c;
}

}  // namespace orrin::synth
