// Any bytes read as a request payload give a request that passed the version
// rule or the one refusal, never a crash; an accepted request written again
// reads back equal at its required version, and its sounds convert or fail with
// the patch decoder's error or the one refusal.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/service/editor/wire/codec/request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::service::editor;
    const auto envelope = read_request_payload(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!envelope) {
        orrin::check(envelope.error().message() == kInvalidTransportPayload, "request refusal has another text");
        return 0;
    }
    const auto bytes = write_request_payload(envelope->request);
    orrin::check(bytes.has_value(), "accepted request does not write");
    const auto again = read_request_payload(*bytes);
    orrin::check(again.has_value() && again->request == envelope->request, "written request does not read equal");
    orrin::check(again->version <= envelope->version, "written request needs a higher version than it was read at");
    const auto convert = [](const SoundWire& sound) {
        const auto converted = sound.into_sound(std::nullopt);
        orrin::check(converted.has_value() || converted.error().kind() == EditorSessionError::Kind::Authoring ||
                         converted.error().message() == kInvalidTransportPayload,
                     "sound conversion fails with another error");
    };
    if (const auto* admit = std::get_if<RequestWire::Admit>(&envelope->request.value)) {
        convert(admit->baseline);
        convert(admit->candidate);
    } else if (const auto* import = std::get_if<RequestWire::Import>(&envelope->request.value)) {
        convert(import->candidate);
    }
    return 0;
}
