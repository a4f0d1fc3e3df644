// Arbitrary snapshot text through the live-signal codec with the observation
// check; an accepted snapshot's packets go into one history, which never holds
// more than 256 packets nor packets of two streams.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orrin/service/editor/session/asynchronous/observation.hpp"
#include "orrin/service/editor/wire/codec/signals.hpp"

namespace {

orrin::service::editor::ObservationHistory& history() {
    static orrin::service::editor::ObservationHistory kept;
    return kept;
}

orrin::Status<orrin::service::editor::EditorSessionError> checked(
    const orrin::synth_host::HostedObservationSnapshot& snapshot) {
    return orrin::service::editor::check_hosted_observation(snapshot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::service::editor;
    auto snapshot = decode_signals_response(std::string_view(reinterpret_cast<const char*>(data), size), checked);
    if (!snapshot) return 0;
    for (std::size_t i = 0; i < snapshot->count; ++i) {
        (void)history().push(snapshot->packets[i]);
        const auto packets = history().packets();
        if (packets.size() > kObservationHistoryPackets) std::abort();
        for (const auto& p : packets)
            if (!(p.tag == packets.front().tag) || !(p.selection.probe == packets.front().selection.probe))
                std::abort();
    }
    return 0;
}
