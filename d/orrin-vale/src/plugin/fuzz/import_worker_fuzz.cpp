// Any file bytes through the import worker's stages after reading (decoding,
// the adoption into a session's identities, exposure against a host document
// and the candidate's own edit session), against a fixed baseline: factory
// sound 0 as both the host's document and the editor's session. A candidate
// carrying that baseline or a message, never a crash.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "orrin/plugin/view/coordinator/import/actions.hpp"
#include "orrin/plugin/view/coordinator/import/factory.hpp"
#include "orrin/service/editor/session/session.hpp"
#include "orrin/synth_host/state/initial/bindings.hpp"

using namespace orrin::plugin::coordinator::import;
namespace sd = orrin::sound_design;

namespace {

struct Fixed {
    std::shared_ptr<const orrin::synth_host::State> document;
    sd::EditSession session;
};

Fixed fixed_baseline() {
    auto preset = sd::decode_preset(factory_sound_file(0).value());
    if (!preset) std::abort();
    auto hosted = orrin::synth_host::initial_host_state(preset->sound().patch());
    if (!hosted) std::abort();
    return Fixed{std::make_shared<const orrin::synth_host::State>(hosted->state),
                 sd::EditSession::from_document(preset->sound(), orrin::service::editor::kHistoryLimitSteps,
                                                orrin::service::editor::kHistoryLimitBytes)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Baseline baseline{.document = {3, 1}, .history = 1, .session = 1, .connection = 1, .sound = {5, 1}};
    static const Fixed fixed = fixed_baseline();
    static const Stages stages = document_stages(fixed.document, fixed.session.begin(kImportLabel));
    const auto prepared = prepare_bytes(std::string_view(reinterpret_cast<const char*>(data), size), stages, baseline);
    if (prepared ? !(prepared->baseline == baseline) : prepared.error().empty()) std::abort();
    // A prepared candidate is always adopted and has its own session.
    if (prepared && (!prepared->adopted || !prepared->edits)) std::abort();
    return 0;
}
