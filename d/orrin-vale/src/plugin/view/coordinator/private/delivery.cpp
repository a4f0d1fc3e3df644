// Private control values sent to the processor in fenced batches and
// confirmed by the next fenced snapshot.
#include <algorithm>

#include "orrin/plugin/view/coordinator/coordinator.hpp"

namespace orrin::plugin::coordinator {

using synth_host::HostTargetKind;

namespace {

ValueClass class_of(const synth_host::HostTarget& target) noexcept {
    switch (target.kind()) {
        case HostTargetKind::Parameter: return ValueClass::Parameter;
        case HostTargetKind::Macro: return ValueClass::Macro;
        case HostTargetKind::OutputEffect: return ValueClass::OutputEffect;
        case HostTargetKind::Global: return ValueClass::Global;
    }
    return ValueClass::Parameter;
}

bool fence_reached(const ed::FenceDto& observed, const ed::FenceDto& sent) noexcept {
    return observed.session == sent.session && observed.through >= sent.through;
}

}  // namespace

Result<PrivateDeliveryBatch, Error> build_delivery_batch(const Observation& observation, std::uint64_t connection,
                                                         std::span<const PrivateUpdate> values) {
    if (values.size() > kPendingValueLimit) return std::unexpected(Error(kInvalidBatch));
    PrivateDeliveryBatch made;
    made.entries.reserve(values.size());
    for (const PrivateUpdate& update : values) {
        const synth_host::HostTarget target = target_of(update);
        if (std::any_of(made.entries.begin(), made.entries.end(),
                        [&](const DeliveryEntry& e) { return e.target == target; }))
            return std::unexpected(Error(kInvalidBatch));
        if (target.kind() == HostTargetKind::Global && !synth_host::is_hot_global(target.global_id()))
            return std::unexpected(Error(kColdInBatch));
        made.entries.push_back(DeliveryEntry{target, class_of(target), update, std::nullopt});
    }
    made.connection = connection;
    made.sound = observation.sound;
    made.doc = observation.doc;
    made.session = observation.document.session;
    return made;
}

DeliveryCheck check_delivered_batch(const Observation& answer, std::uint64_t connection, PrivateDeliveryBatch& batch) {
    if (answer.sound != batch.sound || answer.doc != batch.doc || connection != batch.connection)
        return {true, false, false};
    if (!batch.delivered || !answer.fence) return {};
    if (!fence_reached(*answer.fence, *batch.delivered)) return {};
    return {true, false, false};
}

Status<Error> ViewCoordinator::apply_delivery_answer(controller::ControllerShared&, const ed::EditorResult& answer) {
    needs_snapshot = true;
    if (const auto* failure = std::get_if<ed::EditorFailure>(&answer)) {
        drop_private_work();
        if (failure->kind == ed::FailureKind::StaleHost) return std::unexpected(Error(kDocumentChanged));
        if (failure->kind == ed::FailureKind::Unsupported) return std::unexpected(Error(kUnsupportedRequest));
        return std::unexpected(ed::EditorSessionError::host_rejected(std::string(failure->text)).message());
    }
    const auto* accepted = std::get_if<ed::ResultWire::UnboundControlsFencedAccepted>(&answer);
    if (accepted == nullptr) {
        drop_private_work();
        return std::unexpected(Error(kMismatchedAnswer));
    }
    if (!batch) return {};
    if (accepted->fence.session != ed::RevisionDto::from(batch->session)) {
        drop_private_work();
        return {};
    }
    batch->delivered = accepted->fence;
    return {};
}

}  // namespace orrin::plugin::coordinator
