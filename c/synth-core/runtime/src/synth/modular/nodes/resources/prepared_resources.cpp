/*
 * Turns resource slots into prepared resources, one result per slot, and draws the storage for
 * each bound geometry from a single parent reservation. A failed slot is recorded in its own
 * result and does not keep the other slots from being prepared.
 */
#include "orrin/synth/modular/nodes/resources/prepared_resources.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/compile/storage/copies/words.hpp"

namespace orrin::synth {
namespace {

std::optional<dsp::SynthesisReservation> split_share(std::optional<dsp::SynthesisReservation>& parent,
                                                     dsp::StorageSize size) {
    auto share = dsp::split(parent, size.bytes, size.allocations);
    if (!share) stop("consumed resource layout split");
    return std::move(*share);
}

PreparedResource bind(const RateBinding& binding, std::optional<dsp::SynthesisReservation>& parent) {
    // The handle's block and the geometry's buffer are charged apart. Both shares leave parent
    // before the binding is tried, and a parent too small for them stops instead of giving a
    // Failed result.
    auto handle_share = split_share(parent, MixtureGeometryHandle::block_size());
    auto geometry_share = split_share(parent, dsp::StorageSize::of_buffer(binding.expected_bytes));
    auto geometry = bind_rate_geometry(binding, std::move(geometry_share));
    PreparedResource out;
    if (!geometry) {
        // The binding has returned its own share already.
        handle_share.reset();
        out.state = PreparedResource::State::Failed;
        out.error = geometry.error();
        return out;
    }
    out.state = PreparedResource::State::Ready;
    // The handle share goes in with the geometry, so the block is paid for by the share cut for it
    // above.
    out.geometry.emplace(std::move(handle_share), std::move(*geometry));
    return out;
}

}  // namespace

std::vector<PreparedResource> plan_node_resources(std::span<const ResourceSlot> slots, std::size_t count,
                                                  std::optional<dsp::SynthesisReservation>& parent) {
    check(count <= kNodeResourceSlots && count <= slots.size(), "at most 16 node resource slots");
    // The lambda holds parent by reference, so it shrinks with each binding and must cover all of
    // them together.
    return compile::produce_exact(count, [&](std::size_t i) {
        const ResourceSlot& slot = slots[i];
        if (const auto* binding = std::get_if<RateBinding>(&slot)) return bind(*binding, parent);
        // A slot that holds neither a binding nor an error yields this default result unchanged.
        PreparedResource out;
        if (const auto* error = std::get_if<ReconstructionPreparationError>(&slot)) {
            out.state = PreparedResource::State::Failed;
            out.error = *error;
        }
        return out;
    });
}

std::vector<PreparedResource> prepared_resources(std::size_t n, std::span<const PreparedResource> source) {
    return compile::copy_prefix(n, source);
}

}  // namespace orrin::synth
