// Random sequences of host gestures (begin, perform, end) mixed with what a
// host may do meanwhile, also from inside its own beginEdit, performEdit and
// endEdit: write a parameter, reload the processor's state, swap or drop the
// component handler, refuse calls. Whatever happens, each handler sees every
// successful beginEdit closed by exactly one endEdit, in order per parameter,
// with no performEdit outside an open edit; after terminate nothing is open.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "host_fixtures.hpp"
#include "orrin/plugin/controller/edit_controller.hpp"
#include "orrin/plugin/controller/host_gestures.hpp"
#include "orrin/plugin/testing/host_abi.hpp"
#include "orrin/plugin/testing/host_kit.hpp"

namespace {

using namespace orrin;
using namespace orrin::plugin;
namespace host = orrin::plugin::testing::host;
using testing::HandlerCall;

constexpr std::uint32_t kSlots = 4;

// Which edits of one handler are open, checked at every call.
struct OpenEdits {
    std::map<std::uint32_t, bool> open;
    void on_call(const HandlerCall& call, host::tresult answer) {
        switch (call.kind) {
            case HandlerCall::Kind::begin_edit:
                if (open[call.id]) std::abort();  // a second beginEdit before its endEdit
                open[call.id] = answer == host::kResultOk;
                break;
            case HandlerCall::Kind::perform_edit:
                if (!open[call.id]) std::abort();
                break;
            case HandlerCall::Kind::end_edit:
                if (!open[call.id]) std::abort();  // an endEdit without its beginEdit
                open[call.id] = false;
                break;
            default: break;
        }
    }
    bool any_open() const {
        for (const auto& [id, is_open] : open) {
            if (is_open) return true;
        }
        return false;
    }
};

struct Run {
    vst::IEditController* raw = nullptr;
    host::IEditController* ec = nullptr;
    testing::RecordingHandler handlers[2];
    OpenEdits edits[2];
    std::vector<controller::GestureToken> tokens;
    // What a handler does from inside its next call: 0 nothing, 1 write a
    // parameter, 2 reload, 3 swap the handler, 4 drop it, 5 begin a gesture.
    std::uint8_t armed[2] = {0, 0};

    controller::ControllerShared& shared() const { return *controller::controller_shared(raw); }
    vst::IComponentHandler* handler(std::uint8_t which) {
        return reinterpret_cast<vst::IComponentHandler*>(static_cast<host::IComponentHandler*>(&handlers[which % 2]));
    }
    host::IComponentHandler* host_handler(std::uint8_t which) { return &handlers[which % 2]; }

    void reload() {
        std::string json;
        {
            auto model = shared().model.lock();
            if (!model) std::abort();
            auto written = (*model)->state.write_json();
            if (!written) std::abort();
            json = std::move(*written);
        }
        testing::MemoryStream stream(fuzz::framed(json));
        if (ec->setComponentState(&stream) != host::kResultOk) std::abort();
    }

    void host_action(std::uint8_t action, std::uint8_t arg) {
        switch (action) {
            case 1: ec->setParamNormalized(arg % kSlots, (arg % 17) / 16.0); break;
            case 2: reload(); break;
            case 3: ec->setComponentHandler(host_handler(arg)); break;
            case 4: ec->setComponentHandler(nullptr); break;
            case 5: {
                const auto target = binding_target(arg % kSlots);
                if (target) {
                    if (auto token = controller::begin_gesture(shared(), *target)) tokens.push_back(*token);
                }
                break;
            }
            default: break;
        }
    }

    std::optional<synth_host::HostTarget> binding_target(std::uint32_t slot) {
        auto model = shared().model.lock();
        if (!model) std::abort();
        const auto binding = (*model)->bank.binding(slot);
        if (!binding) return std::nullopt;
        return binding->target();
    }

    std::optional<double> plain_at(const controller::GestureToken& token, double position) {
        auto model = shared().model.lock();
        if (!model) std::abort();
        for (const auto& binding : (*model)->bank.iter()) {
            if (binding && binding->target() == token.target) return binding->plain_of_normalized(position);
        }
        return std::nullopt;
    }

    void step(std::uint8_t byte, std::uint8_t arg) {
        const std::uint8_t op = byte & 7;
        const std::uint8_t which = (byte >> 3) & 1;
        switch (op) {
            case 0: host_action(5, arg); break;
            case 1:
                if (!tokens.empty()) {
                    const auto& token = tokens[arg % tokens.size()];
                    // Now and then a value no domain admits.
                    const double plain =
                        (arg & 0x80) != 0 ? std::nan("") : plain_at(token, (arg % 33) / 32.0).value_or(0.0);
                    (void)controller::perform_gesture(shared(), token, plain);
                }
                break;
            case 2:
                if (!tokens.empty()) (void)controller::end_gesture(shared(), tokens[arg % tokens.size()]);
                break;
            case 3: host_action(1, arg); break;
            case 4: host_action(2, arg); break;
            case 5: host_action((arg & 1) != 0 ? 4 : 3, arg >> 1); break;
            case 6: handlers[which].answer = (arg & 1) != 0 ? host::kResultFalse : host::kResultOk; break;
            case 7: armed[which] = static_cast<std::uint8_t>(arg % 6); break;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto made = controller::create_edit_controller();
    if (!made) std::abort();
    Run run;
    run.raw = *made;
    run.ec = reinterpret_cast<host::IEditController*>(run.raw);
    if (run.ec->initialize(nullptr) != host::kResultOk) std::abort();
    for (std::uint8_t which = 0; which < 2; ++which) {
        run.handlers[which].during = [&run, which](const HandlerCall& call) {
            run.edits[which].on_call(call, run.handlers[which].answer);
            const std::uint8_t action = std::exchange(run.armed[which], 0);
            if (action != 0) run.host_action(action, static_cast<std::uint8_t>(call.id + which));
        };
    }
    run.ec->setComponentHandler(run.host_handler(0));
    for (std::size_t i = 0; i + 1 < size && i < 512; i += 2) run.step(data[i], data[i + 1]);
    run.ec->terminate();
    for (const OpenEdits& edits : run.edits) {
        if (edits.any_open()) std::abort();
    }
    if (run.shared().depth.load() != 0) std::abort();
    for (auto& handler : run.handlers) handler.during = nullptr;
    run.ec->release();
    return 0;
}
