// Builds one block of host input from arbitrary bytes (events of any type,
// bus, offset and fields; parameter queues with points, null queues and
// failing reads) as the test host kit's lists, and runs it the way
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
#include "orrin/plugin/testing/host_kit.hpp"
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

namespace host = orrin::plugin::testing::host;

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

vst::Event plugin_event_of(Bytes& in) {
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

// The host's record of the same bytes (the kit keeps its own declarations).
host::Event event_of(Bytes& in) {
    static_assert(sizeof(host::Event) == sizeof(vst::Event));
    const vst::Event e = plugin_event_of(in);
    host::Event out;
    std::memcpy(static_cast<void*>(&out), &e, sizeof out);
    return out;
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
    plugin::testing::ScriptedEventList events;
    const std::size_t event_count = in.next() % 48;
    for (std::size_t i = 0; i < event_count; ++i) events.events.push_back(event_of(in));
    if (const std::uint8_t fault = in.next(); fault < event_count) events.fail_index = fault;
    plugin::testing::ScriptedParameterChanges changes;
    const std::size_t queue_count = in.next() % 8;
    for (std::size_t i = 0; i < queue_count; ++i) {
        const std::uint8_t selector = in.next();
        const std::uint32_t id = selector < 200 ? synth_host::host_parameter_id(selector * 5u) : 0x20000u + selector;
        std::vector<std::pair<std::int32_t, double>> points(in.next() % 6);
        for (auto& [offset, value] : points) {
            offset = static_cast<vst::int8>(in.next());
            value = value_of(in.next());
        }
        plugin::testing::ScriptedQueue& q = changes.add(id, std::move(points));
        const std::uint8_t fault = in.next();
        if (fault == 0xE1) q.fail_point = 0;
        if (fault == 0xE2) q.count_override = -1;
        if (fault == 0xE3) changes.null_index = static_cast<std::int32_t>(i);
    }

    auto* list = reinterpret_cast<vst::IEventList*>(static_cast<void*>(static_cast<host::IEventList*>(&events)));
    auto* queues =
        reinterpret_cast<vst::IParameterChanges*>(static_cast<void*>(static_cast<host::IParameterChanges*>(&changes)));
    const auto input = HostBlockInput::create(queues, list, nullptr);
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
