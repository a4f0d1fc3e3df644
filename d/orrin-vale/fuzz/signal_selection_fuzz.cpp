// Any bytes as a catalog and a plug-in host's selection, taken over, then
// corrected, turned into probe slots and shown: nothing stops, the slots hold
// at most eight taps and every tap names what the catalog has.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/vale/views/panels/signals/live_signals.hpp"

namespace {

using namespace orrin;
namespace views = vale::views;

void require(bool holds) {
    if (!holds) std::abort();
}

// A forward cursor that gives 0 past the end, so a short input still fills the whole catalog and
// selection.
class Bytes {
public:
    explicit Bytes(std::span<const std::uint8_t> data) : data_(data) {}
    std::uint8_t next() { return at_ < data_.size() ? data_[at_++] : 0; }
    bool done() const { return at_ >= data_.size(); }

private:
    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
};

synth::NodeKind kind_of(std::uint8_t code, std::uint8_t count) {
    // The remainder keeps the cast within the known kinds.
    const auto kind_code = static_cast<synth::NodeKindCode>(code % synth::kNodeKindCount);
    const synth::NodeKindLayout& layout = synth::node_kind_layout(kind_code);
    synth::NodeKind::Settings settings;
    for (const synth::NodeSettingField& field : layout.fields) {
        if (field.slot == synth::NodeSettingSlot::Count) {
            // Gives 1 up to the layout's maximum: a byte of 9 with a maximum of 8 gives 2. The
            // inner max keeps a maximum of 0 from becoming a division by zero. Kinds without a
            // count field leave the setting at its default.
            settings.count = static_cast<std::uint8_t>(1 + count % std::max<std::uint8_t>(layout.count_maximum, 1));
        }
    }
    return synth::NodeKind::with(kind_code, settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in({data, size});
    views::SignalCatalog catalog{in.next(), {}};
    // Up to 11 modules with ids from 0 to 15, so ids can repeat and some stay unused.
    const std::size_t modules = in.next() % 12;
    for (std::size_t i = 0; i < modules; ++i)
        catalog.modules.push_back({in.next() % 16u, kind_of(in.next(), in.next())});

    views::HostSelection host;
    host.mode = in.next() % 2;
    // Drawn from the same 0 to 15 as the catalog's ids, so the host may name a module that exists
    // or one that does not.
    host.module = in.next() % 16u;
    host.track = in.next();
    host.voice.kind = static_cast<vale::workbench::VoiceChoice::Kind>(in.next() % 3);
    host.voice.slot = in.next();
    // Up to 39 outputs, well past the eight that may be kept, so the takeover has to cut the list.
    const std::size_t outputs = in.next() % 40;
    for (std::size_t i = 0; i < outputs; ++i) host.outputs.push_back(in.next());
    while (!in.done() && host.watched.size() < 64) {
        // Bytes that name no parameter are dropped, but they are consumed all the same, so the
        // loop still reaches the end of the input.
        const auto parameter = synth::ParameterId::from_bytes(in.next(), in.next());
        if (parameter) host.watched.push_back({in.next() % 16u, *parameter});
    }

    vale::workbench::SignalSelection selection;
    views::take_host_selection(selection, host, catalog);
    // The limits must hold straight after the takeover, before the correction gets a chance to
    // shorten anything.
    require(selection.watched.size() <= vale::workbench::kMaxSignals);
    require(!selection.outputs || selection.outputs->size() <= vale::workbench::kMaxSignals);
    views::correct_selection(selection, catalog);
    const auto slots = vale::workbench::selection_slots(selection, true);
    if (slots) {
        for (const synth::ProbeRow& row : slots->slots) {
            // An empty row names no module, so there is nothing to look up.
            if (row.kind == synth::ProbeRow::Kind::Empty) continue;
            // A parameter row carries its module inside the parameter, an output row in its own
            // node field.
            const std::uint32_t id =
                row.kind == synth::ProbeRow::Kind::Parameter ? row.parameter.node.value : row.node.value;
            const views::SignalModule* module = catalog.find(id);
            require(module != nullptr);
            // Comes after the null check because it reads the module's kind; a port is an index,
            // so it must be below the output count.
            if (row.kind == synth::ProbeRow::Kind::NodeOutput) require(row.port < module->kind.outputs().size());
        }
    }
    views::SignalsObservation observation;
    observation.status.kind = static_cast<views::ObservationStatus>(host.track % 8);
    // The observation repeats the requested slots and catalog identity, so the two agree and only
    // the status and the host's mode vary.
    observation.slots = slots;
    observation.catalog = catalog.identity;
    const views::SignalsDisplay display =
        views::live_signals_display({slots, observation, nullptr, catalog.identity, false, host.mode == 1});
    // Either nothing is shown or what is shown has a frame to draw.
    require(display.shown == nullptr || display.shown->frame.has_value());
    return 0;
}
