// Any parameter id, normalized value and 0..200 typed UTF-16 units through the
// edit controller's text and value methods: each answers one of its codes and
// writes a value only when it accepts. A value's text, typed back, reads as a
// value whose text is the same (for laws that convert on the way back: the
// same plain value within the law's precision).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "orrin/plugin/controller/edit_controller.hpp"
#include "orrin/plugin/strings/text.hpp"

namespace {

using namespace orrin::plugin;
using orrin::synth_host::BindingLaw;

// One controller serves all inputs and is not released between them, which keeps the plain shared
// pointer usable for the whole run.
struct Fixture {
    vst::IEditController* ec = nullptr;
    controller::ControllerShared* shared = nullptr;
    // The first slot of each law kind, and a vacant one.
    std::vector<std::uint32_t> slots;
};

const Fixture& fixture() {
    static const Fixture f = [] {
        Fixture made;
        auto controller = controller::create_edit_controller();
        if (!controller) std::abort();
        made.ec = *controller;
        made.shared = controller::controller_shared(made.ec).get();
        auto model = made.shared->model.lock();
        // A kind that no binding uses adds no slot, so the list may be shorter than five. The
        // vacant slot is added regardless, which keeps the list non-empty for the modulo that
        // picks from it.
        for (BindingLaw::Kind kind : {BindingLaw::Kind::ModuleParameter, BindingLaw::Kind::Macro,
                                      BindingLaw::Kind::Global, BindingLaw::Kind::OutputEffect}) {
            for (const auto& binding : (*model)->bank.iter()) {
                if (binding && binding->law().kind() == kind) {
                    made.slots.push_back(binding->slot());
                    break;
                }
            }
        }
        made.slots.push_back(1023);
        return made;
    }();
    return f;
}

bool known_code(vst::tresult r) { return r == vst::kResultOk || r == vst::kResultFalse || r == vst::kInvalidArgument; }

// Empty means the controller refused the id or value. An accepted call must also leave text that
// converts to UTF-8.
std::optional<std::string> text_of(vst::IEditController* ec, vst::ParamID id, double v) {
    vst::String128 out;
    const vst::tresult r = ec->vtbl->getParamStringByValue(ec, id, v, out);
    if (!known_code(r)) std::abort();
    if (r != vst::kResultOk) return std::nullopt;
    auto utf8 = read_tchar(out);
    if (!utf8) std::abort();
    return utf8;
}

// The units are taken by value so that the terminator can be added to a copy. They may contain
// zeros of their own, in which case the terminated string ends earlier.
std::optional<double> value_of(vst::IEditController* ec, vst::ParamID id, std::vector<vst::TChar> units) {
    units.push_back(0);
    double out = -42.0;
    const vst::tresult r = ec->vtbl->getParamValueByString(ec, id, units.data(), &out);
    if (!known_code(r)) std::abort();
    if (r != vst::kResultOk) {
        // The output starts at -42.0, and comparing bit patterns catches a refused call that
        // stored anything else there, a NaN included.
        if (std::bit_cast<std::uint64_t>(out) != std::bit_cast<std::uint64_t>(-42.0)) std::abort();
        return std::nullopt;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Fixture& f = fixture();
    // The layout is one selector byte, eight bytes of value, one length byte, then the UTF-16
    // units. The raw id overlaps the first four bytes of the value, so the two vary together.
    if (size < 10) return 0;
    const std::uint8_t selector = data[0];
    double value = 0.0;
    std::memcpy(&value, data + 1, sizeof value);
    std::uint32_t raw_id = 0;
    std::memcpy(&raw_id, data + 1, sizeof raw_id);
    // The last bound keeps the copy inside the input: with size 15 and a length byte of 200, (15 -
    // 10) / 2 = 2 units are read and the odd byte is left over.
    const std::size_t count = std::min<std::size_t>({data[9], 200, (size - 10) / 2});
    std::vector<vst::TChar> units(count);
    if (count > 0) std::memcpy(units.data(), data + 10, count * 2);

    vst::ParamID id = 0;
    switch (selector % 5) {
        // The selector is a multiple of 5 here, so it is divided first: with five slots, selector
        // % 5 would pick index 0 each time, while 15 / 5 = 3 reaches index 3.
        case 0: id = f.slots[(selector / 5) % f.slots.size()]; break;
        case 1: id = 0x10000 + selector % 80; break;
        case 2: id = 0x11000 + selector % 16; break;
        case 3: id = raw_id % 1024; break;
        default: id = raw_id; break;
    }
    vst::IEditController* ec = f.ec;

    // Every method answers, whatever it is given.
    text_of(ec, id, value);
    value_of(ec, id, units);
    ec->vtbl->normalizedParamToPlain(ec, id, value);
    ec->vtbl->plainParamToNormalized(ec, id, value);
    ec->vtbl->getParamNormalized(ec, id);
    vst::ParameterInfo info;
    // This method takes an index, not an id, so the raw bits are passed as a signed number that
    // may be negative or far out of range.
    if (!known_code(ec->vtbl->getParameterInfo(ec, static_cast<vst::int32>(raw_id), &info))) std::abort();

    // value -> text -> value for a value in 0..=1.
    if (!std::isfinite(value)) return 0;
    // The sign and whole part are dropped: -2.25 becomes 0.25, and 1.0 becomes 0.0.
    const double v = std::fabs(std::fmod(value, 1.0));
    const auto text = text_of(ec, id, v);
    // The ranges match the selector cases: 1024 slots, 0x50 = 80 ids and 0x10 = 16 ids. Text must
    // exist for exactly these, the vacant slot included.
    const bool parameter = id < 1024 || (id >= 0x10000 && id < 0x10050) || (id >= 0x11000 && id < 0x11010);
    if (parameter != text.has_value()) std::abort();
    if (!text) return 0;
    std::vector<vst::TChar> typed;
    for (char c : *text) {
        if (static_cast<unsigned char>(c) >= 0x80) break;  // a unit's non-ASCII tail
        typed.push_back(static_cast<vst::TChar>(c));
    }
    const auto back = value_of(ec, id, typed);
    if (!back) std::abort();
    std::optional<orrin::synth_host::LiveBinding> binding;
    if (id < 1024) {
        auto model = f.shared->model.lock();
        if (const auto* b = (*model)->bank.binding(id); b != nullptr && b->law().kind() != BindingLaw::Kind::Macro) {
            // The binding is copied so that the model lock ends with this block, before the
            // controller is called again below.
            binding = *b;
        }
    }
    if (!binding) {
        if (text_of(ec, id, *back) != text) std::abort();
        return 0;
    }
    const double typed_plain = binding->plain_of_normalized(v);
    const double read_plain = binding->plain_of_normalized(*back);
    // The tolerance is relative above 1 and absolute below it: at Binary32 precision a plain value
    // of 440 may be off by 0.0044, one of 0.2 by 0.00001.
    const double tolerance = binding->law().precision() == orrin::synth::MapPrecision::Binary32 ? 1e-5 : 1e-12;
    // The comparison is negated so that a NaN on either side, which makes it false, also aborts.
    if (!(std::fabs(read_plain - typed_plain) <= tolerance * std::max(1.0, std::fabs(typed_plain)))) std::abort();
    return 0;
}
