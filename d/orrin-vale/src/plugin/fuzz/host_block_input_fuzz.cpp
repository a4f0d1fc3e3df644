// Builds one block of host input from arbitrary bytes (events of any type,
// bus, offset and fields; parameter queues with points, null queues and
// failing reads) as host lists on the interface layer, and runs it the way
// the block render does: check, rehearse on a copy, and apply only when both
// pass. A rehearsed block must apply without failure; a refused one leaves
// the real table as it was. The block is run twice so that held notes meet
// their own ids again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "orrin/plugin/component/input/block_input.hpp"
#include "orrin/synth_host/notes/entry/held_notes.hpp"

namespace {

using namespace orrin;
using namespace orrin::plugin;

struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t next() { return at < size ? data[at++] : 0; }
};

struct Events {
    vst::IEventList iface;
    std::vector<vst::Event> events;
    std::vector<vst::tresult> results;
};

struct Queue {
    vst::IParamValueQueue iface;
    vst::ParamID id = 0;
    std::vector<std::pair<vst::int32, double>> points;
    vst::tresult result = vst::kResultOk;
    vst::int32 count = 0;
};

struct Changes {
    vst::IParameterChanges iface;
    std::vector<Queue*> queues;
};

const vst::IEventListVtbl kEvents = {
    {nullptr, nullptr, nullptr},
    [](vst::IEventList* self) { return static_cast<vst::int32>(reinterpret_cast<Events*>(self)->events.size()); },
    [](vst::IEventList* self, vst::int32 index, vst::Event* e) {
        auto* f = reinterpret_cast<Events*>(self);
        const auto i = static_cast<std::size_t>(index);
        if (index < 0 || i >= f->events.size()) return vst::kInvalidArgument;
        if (f->results[i] != vst::kResultOk) return f->results[i];
        *e = f->events[i];
        return vst::kResultOk;
    },
    nullptr,
};

const vst::IParamValueQueueVtbl kQueue = {
    {nullptr, nullptr, nullptr},
    [](vst::IParamValueQueue* self) { return reinterpret_cast<Queue*>(self)->id; },
    [](vst::IParamValueQueue* self) { return reinterpret_cast<Queue*>(self)->count; },
    [](vst::IParamValueQueue* self, vst::int32 index, vst::int32* offset, vst::ParamValue* value) {
        auto* q = reinterpret_cast<Queue*>(self);
        if (q->result != vst::kResultOk) return q->result;
        if (index < 0 || static_cast<std::size_t>(index) >= q->points.size()) return vst::kInvalidArgument;
        *offset = q->points[static_cast<std::size_t>(index)].first;
        *value = q->points[static_cast<std::size_t>(index)].second;
        return vst::kResultOk;
    },
    nullptr,
};

const vst::IParameterChangesVtbl kChanges = {
    {nullptr, nullptr, nullptr},
    [](vst::IParameterChanges* self) {
        return static_cast<vst::int32>(reinterpret_cast<Changes*>(self)->queues.size());
    },
    [](vst::IParameterChanges* self, vst::int32 index) -> vst::IParamValueQueue* {
        auto* c = reinterpret_cast<Changes*>(self);
        if (index < 0 || static_cast<std::size_t>(index) >= c->queues.size()) return nullptr;
        Queue* q = c->queues[static_cast<std::size_t>(index)];
        return q != nullptr ? &q->iface : nullptr;
    },
    nullptr,
};

constexpr vst::uint16 kTypes[] = {vst::kNoteOnEvent,
                                  vst::kNoteOffEvent,
                                  vst::kDataEvent,
                                  vst::kPolyPressureEvent,
                                  vst::kNoteExpressionValueEvent,
                                  vst::kChordEvent,
                                  vst::kLegacyMIDICCOutEvent};
constexpr vst::NoteExpressionTypeID kExpressionTypes[] = {0, 2, 5, 100000, 100001};

// A float from one byte: mostly 0..1 in 1/100 steps, with the edges beyond.
double value_of(std::uint8_t b) {
    switch (b) {
        case 250: return -0.0;
        case 251: return 1.0000001;
        case 252: return -1e-300;
        case 253: return std::numeric_limits<double>::quiet_NaN();
        case 254: return std::numeric_limits<double>::infinity();
        case 255: return 1e4;
        default: return b / 200.0;
    }
}

vst::Event event_of(Bytes& in) {
    vst::Event e;
    std::memset(&e, 0, sizeof e);
    const std::uint8_t selector = in.next();
    e.type = kTypes[selector % std::size(kTypes)];
    e.busIndex = (selector & 0x80) != 0 ? 1 : 0;
    e.sampleOffset = static_cast<vst::int8>(in.next());
    const auto channel = static_cast<vst::int16>(in.next() % 18);
    const auto pitch = static_cast<vst::int16>(in.next());
    const vst::int32 id = static_cast<vst::int32>(in.next() % 8) - 1;
    const double v = value_of(in.next());
    const double w = value_of(in.next());
    switch (e.type) {
        case vst::kNoteOnEvent:
            e.noteOn = {channel, pitch, static_cast<float>((v - 0.5) * 2500.0), static_cast<float>(w), 0, id};
            break;
        case vst::kNoteOffEvent: e.noteOff = {channel, pitch, 0.0f, id, 0.0f}; break;
        case vst::kPolyPressureEvent: e.polyPressure = {channel, pitch, static_cast<float>(v), id}; break;
        case vst::kNoteExpressionValueEvent:
            e.noteExpressionValue = {kExpressionTypes[static_cast<std::size_t>(pitch) % std::size(kExpressionTypes)],
                                     id, v};
            break;
        case vst::kLegacyMIDICCOutEvent: e.midiCCOut = {static_cast<vst::uint8>(118 + pitch % 8), 0, 0, 0}; break;
        default: break;
    }
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using synth_host::HeldHostNotes;
    static auto real = std::make_unique<HeldHostNotes>();
    static auto before = std::make_unique<HeldHostNotes>();
    static auto scratch = std::make_unique<HeldHostNotes>();
    *real = HeldHostNotes::prepared(synth_host::ChannelControls(), synth_host::Damper());

    Bytes in{data, size};
    const std::uint64_t frames = in.next();
    Events events{{&kEvents}, {}, {}};
    const std::size_t event_count = in.next() % 48;
    for (std::size_t i = 0; i < event_count; ++i) {
        events.events.push_back(event_of(in));
        events.results.push_back(in.next() == 0xEE ? vst::kResultFalse : vst::kResultOk);
    }
    std::vector<Queue> queues(in.next() % 8);
    Changes changes{{&kChanges}, {}};
    for (Queue& q : queues) {
        q.iface.vtbl = &kQueue;
        const std::uint8_t selector = in.next();
        q.id = selector < 200 ? synth_host::host_parameter_id(selector * 5u) : 0x20000u + selector;
        const std::size_t points = in.next() % 6;
        for (std::size_t p = 0; p < points; ++p) {
            q.points.emplace_back(static_cast<vst::int8>(in.next()), value_of(in.next()));
        }
        q.count = static_cast<vst::int32>(q.points.size());
        const std::uint8_t fault = in.next();
        if (fault == 0xE1) q.result = vst::kResultFalse;
        if (fault == 0xE2) q.count = -1;
        changes.queues.push_back(fault == 0xE3 ? nullptr : &q);
    }

    const auto input = HostBlockInput::create(&changes.iface, &events.iface, nullptr);
    if (!input) std::abort();  // the fakes never report a negative count
    (void)input->holds_all_notes_off();
    for (int pass = 0; pass < 2; ++pass) {
        *before = *real;
        const bool passed =
            synth_host::check_host_input(*input, frames) && synth_host::rehearse_block(*real, *input, *scratch);
        if (!passed) {
            if (!(*before == *real)) std::abort();
            return 0;
        }
        for (std::uint64_t i = 0; i < input->event_count(); ++i) {
            const auto event = input->read_event(i);
            if (!event || !real->apply(*event, [](const synth::EngineCommand&) {})) std::abort();
        }
        if (!(*real == *scratch)) std::abort();  // the rehearsal predicted the table
    }
    return 0;
}
