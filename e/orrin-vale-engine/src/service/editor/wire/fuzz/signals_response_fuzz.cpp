// Any bytes read as a live-signal response give a snapshot or a refusal with
// one of the codec's texts, never a crash; an accepted snapshot encodes and
// reads back equal. The stand-in check does not pair bases with targets, so a
// value with only one of them decodes and is then refused by the encoder.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/service/editor/wire/codec/signals.hpp"
#include "signals_stand_in_check.hpp"

namespace {

bool has_unpaired_value(const orrin::synth_host::HostedObservationSnapshot& snapshot) {
    for (std::size_t i = 0; i < snapshot.count; ++i) {
        const auto* sample = std::get_if<orrin::synth_host::ProbeSnapshot>(&snapshot.packets[i].result);
        if (sample == nullptr) {
            continue;
        }
        for (const auto& value : sample->values) {
            if (value && value->base.has_value() != value->target.has_value()) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::service::editor;
    const auto snapshot =
        decode_signals_response(std::string_view(reinterpret_cast<const char*>(data), size), stand_in_check);
    if (!snapshot) {
        const auto text = snapshot.error().message();
        orrin::check(text == kInvalidTransportPayload || text == kInvalidObservationSelection ||
                         text == kInvalidHostedObservationSnapshot ||
                         text == "incoherent session status transport observation" ||
                         text == "invalid session revision transport version or kind" ||
                         text == "zero session revision identity" || text == "invalid session status transport version",
                     "signals response refusal has another text");
        return 0;
    }
    const auto bytes = encode_signals_response(*snapshot, stand_in_check);
    if (!bytes) {
        orrin::check(has_unpaired_value(*snapshot) && bytes.error().message() == kInvalidTransportPayload,
                     "accepted signals response does not encode");
        return 0;
    }
    const auto again = decode_signals_response(*bytes, stand_in_check);
    orrin::check(again.has_value() && *again == *snapshot, "encoded signals response does not read equal");
    return 0;
}
