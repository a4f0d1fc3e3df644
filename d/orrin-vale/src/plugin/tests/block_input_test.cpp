#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "orrin/plugin/component/input/block_input.hpp"
#include "orrin/synth_host/automation/events.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::plugin {
namespace {

// Host lists on the interface layer, answering from vectors filled before
// the block; reading them allocates nothing.
struct FakeEvents {
    vst::IEventList iface;
    std::vector<vst::Event> events;
    std::vector<vst::tresult> results;   // per index; kResultOk when short
    std::optional<vst::int32> reported;  // the count answered; events.size() when none
    int fetches = 0;

    FakeEvents();
    vst::IEventList* list() { return &iface; }
};

FakeEvents& events_of(vst::IEventList* self) { return *reinterpret_cast<FakeEvents*>(self); }

const vst::IEventListVtbl kEventsTable = {
    {nullptr, nullptr, nullptr},
    [](vst::IEventList* self) {
        FakeEvents& f = events_of(self);
        return f.reported.value_or(static_cast<vst::int32>(f.events.size()));
    },
    [](vst::IEventList* self, vst::int32 index, vst::Event* e) {
        FakeEvents& f = events_of(self);
        ++f.fetches;
        const auto i = static_cast<std::size_t>(index);
        if (i < f.results.size() && f.results[i] != vst::kResultOk) return f.results[i];
        if (index < 0 || i >= f.events.size()) return vst::kInvalidArgument;
        *e = f.events[i];
        return vst::kResultOk;
    },
    nullptr,
};

FakeEvents::FakeEvents() : iface{&kEventsTable} {}

struct FakeQueue {
    vst::IParamValueQueue iface;
    vst::ParamID id = 0;
    std::vector<std::pair<vst::int32, double>> points;
    vst::tresult point_result = vst::kResultOk;
    std::optional<vst::int32> reported;
    int fetches = 0;

    FakeQueue();
};

FakeQueue& queue_of(vst::IParamValueQueue* self) { return *reinterpret_cast<FakeQueue*>(self); }

const vst::IParamValueQueueVtbl kQueueTable = {
    {nullptr, nullptr, nullptr},
    [](vst::IParamValueQueue* self) { return queue_of(self).id; },
    [](vst::IParamValueQueue* self) {
        FakeQueue& q = queue_of(self);
        return q.reported.value_or(static_cast<vst::int32>(q.points.size()));
    },
    [](vst::IParamValueQueue* self, vst::int32 index, vst::int32* offset, vst::ParamValue* value) {
        FakeQueue& q = queue_of(self);
        ++q.fetches;
        if (q.point_result != vst::kResultOk) return q.point_result;
        if (index < 0 || static_cast<std::size_t>(index) >= q.points.size()) return vst::kInvalidArgument;
        *offset = q.points[static_cast<std::size_t>(index)].first;
        *value = q.points[static_cast<std::size_t>(index)].second;
        return vst::kResultOk;
    },
    nullptr,
};

FakeQueue::FakeQueue() : iface{&kQueueTable} {}

struct FakeChanges {
    vst::IParameterChanges iface;
    std::vector<FakeQueue*> queues;  // a null entry answers no queue
    std::optional<vst::int32> reported;

    FakeChanges();
    vst::IParameterChanges* changes() { return &iface; }
};

const vst::IParameterChangesVtbl kChangesTable = {
    {nullptr, nullptr, nullptr},
    [](vst::IParameterChanges* self) {
        auto& c = *reinterpret_cast<FakeChanges*>(self);
        return c.reported.value_or(static_cast<vst::int32>(c.queues.size()));
    },
    [](vst::IParameterChanges* self, vst::int32 index) -> vst::IParamValueQueue* {
        auto& c = *reinterpret_cast<FakeChanges*>(self);
        if (index < 0 || static_cast<std::size_t>(index) >= c.queues.size()) return nullptr;
        FakeQueue* q = c.queues[static_cast<std::size_t>(index)];
        return q != nullptr ? &q->iface : nullptr;
    },
    nullptr,
};

FakeChanges::FakeChanges() : iface{&kChangesTable} {}

vst::Event host_event(vst::uint16 type, vst::int32 bus = 0, vst::int32 offset = 0) {
    vst::Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.busIndex = bus;
    e.sampleOffset = offset;
    return e;
}

vst::Event note_on(vst::int16 channel, vst::int16 pitch) {
    vst::Event e = host_event(vst::kNoteOnEvent);
    e.noteOn = {channel, pitch, 25.0f, 0.5f, 0, 9};
    return e;
}

vst::Event expression(vst::NoteExpressionTypeID type, double value) {
    vst::Event e = host_event(vst::kNoteExpressionValueEvent);
    e.noteExpressionValue = {type, 4, value};
    return e;
}

vst::Event controller(vst::uint8 number, vst::int32 bus = 0) {
    vst::Event e = host_event(vst::kLegacyMIDICCOutEvent, bus);
    e.midiCCOut = {number, 0, 0, 0};
    return e;
}

HostBlockInput input_of(FakeEvents* events, FakeChanges* changes = nullptr) {
    return HostBlockInput::create(changes != nullptr ? changes->changes() : nullptr,
                                  events != nullptr ? events->list() : nullptr, nullptr)
        .value();
}

std::string error_of(const auto& result) {
    return result ? std::string() : std::string(synth_host::message(result.error()));
}

TEST(HostBlockInput, EventsReadOneAtATime) {
    struct Case {
        const char* name;
        vst::Event event;
        std::string_view error;
        synth_host::HostEventKind kind = synth_host::HostEventKind::PassedOver;
        float second = 0.0f;
    };
    using K = synth_host::HostEventKind;
    vst::Event pressure = host_event(vst::kPolyPressureEvent);
    pressure.polyPressure = {0, 128, 0.5f, 1};
    vst::Event late = note_on(0, 60);
    late.sampleOffset = -1;
    const Case cases[] = {
        {"bus 1", host_event(vst::kDataEvent, 1), "SDK note event read failed"},
        {"negative offset", late, "SDK note event read failed"},
        {"channel 16", note_on(16, 60), "invalid SDK note address"},
        {"channel -1", note_on(-1, 60), "invalid SDK note address"},
        {"pitch 128 pressure", pressure, "invalid SDK pressure address"},
        {"note on", note_on(15, 127), "", K::NoteOn, 0.5f},
        {"volume passed over", expression(0, 7.0), "", K::PassedOver},
        {"tuning 1.0", expression(vst::kTuningTypeID, 1.0), "", K::NoteExpression, 120.0f},
        {"tuning 0.0", expression(vst::kTuningTypeID, 0.0), "", K::NoteExpression, -120.0f},
        {"tuning 0.5", expression(vst::kTuningTypeID, 0.5), "", K::NoteExpression, 0.0f},
        {"tuning 1.0000001", expression(vst::kTuningTypeID, 1.0000001), "invalid SDK note expression value"},
        {"pressure NaN", expression(100000, std::nan("")), "invalid SDK note expression value"},
        {"modulation -1e-300", expression(100001, -1e-300), "invalid SDK note expression value"},
        {"timbre -0.0", expression(vst::kBrightnessTypeID, -0.0), "", K::NoteExpression, -0.0f},
        {"legacy controller", controller(123), "", K::PassedOver},
        {"data", host_event(vst::kDataEvent), "", K::PassedOver},
    };
    for (const Case& c : cases) {
        FakeEvents events;
        events.events = {c.event};
        const HostBlockInput input = input_of(&events);
        const auto read = input.read_sdk_event(0);
        EXPECT_EQ(error_of(read), c.error) << c.name;
        if (!read) continue;
        EXPECT_EQ(read->kind, c.kind) << c.name;
        EXPECT_EQ(std::signbit(read->second), std::signbit(c.second)) << c.name;
        EXPECT_EQ(read->second, c.second) << c.name;
    }
    FakeEvents events;
    events.events = {note_on(3, 64)};
    events.events[0].sampleOffset = 17;
    const auto read = input_of(&events).read_sdk_event(0).value();
    EXPECT_EQ(read,
              (HostNoteEvent{17, synth_host::HostEventKind::NoteOn, 3, 64, 9, 25.0f, ExpressionIndex::Tuning, 0.5f}));

    // A host that refuses an index below its own count, and an index past it.
    events.results = {vst::kResultFalse};
    EXPECT_EQ(error_of(input_of(&events).read_sdk_event(0)), "SDK note event read failed");
    EXPECT_EQ(error_of(input_of(&events).read_sdk_event(1)), "SDK event index overflow");
    // No list: the count is 0, so index 0 overflows.
    EXPECT_EQ(error_of(input_of(nullptr).read_sdk_event(0)), "SDK event index overflow");
}

TEST(HostBlockInput, QueuesAndPoints) {
    FakeQueue queue;
    queue.id = 0x11002;
    queue.points = {{0, 0.25}, {5, 2.0}};
    FakeChanges changes;
    changes.queues = {&queue, nullptr};
    const HostBlockInput input = input_of(nullptr, &changes);
    EXPECT_EQ(input.read_queue_parameter_id(0).value(), 0x11002u);
    EXPECT_EQ(input.read_queue_point_count(0).value(), 2u);
    // The value comes unchecked; its range is the runtime's check.
    EXPECT_EQ(input.read_automation_point(0, 1).value(), (AutomationPoint{5, 2.0}));
    EXPECT_EQ(error_of(input.read_queue_point_count(1)), "null SDK parameter queue");
    EXPECT_EQ(error_of(input.read_queue_parameter_id(2)), "queue index outside SDK block");

    queue.fetches = 0;
    EXPECT_EQ(error_of(input.read_automation_point(0, std::uint64_t{1} << 31)), "SDK point index overflow");
    EXPECT_EQ(error_of(input.read_automation_point(7, std::uint64_t{1} << 31)), "SDK point index overflow");
    EXPECT_EQ(queue.fetches, 0);
    queue.point_result = vst::kResultFalse;
    EXPECT_EQ(error_of(input.read_automation_point(0, 0)), "SDK automation point read failed");
    queue.point_result = vst::kResultOk;
    queue.points[0].first = -3;
    EXPECT_EQ(error_of(input.read_automation_point(0, 0)), "SDK automation point read failed");
    queue.reported = -2;
    EXPECT_EQ(error_of(input.read_queue_point_count(0)), "negative SDK point count");

    // The runtime's check reads through the same operations.
    queue.reported.reset();
    queue.points = {{0, 0.25}, {5, 1.0}};
    changes.queues = {&queue};
    EXPECT_TRUE(synth_host::check_host_input(input_of(nullptr, &changes), 5));
}

TEST(HostBlockInput, ContextAndCounts) {
    vst::ProcessContext context{};
    context.state = vst::kPlaying | vst::kTempoValid;
    context.projectTimeMusic = 12.5;
    context.tempo = 96.0;
    auto input = HostBlockInput::create(nullptr, nullptr, &context).value();
    EXPECT_EQ(input.musical_position_state(), 0u);
    EXPECT_EQ(input.project_time(), 12.5);  // copied though not valid
    EXPECT_EQ(input.tempo_valid(), 1u);
    EXPECT_EQ(input.tempo(), 96.0);
    EXPECT_EQ(input.playing(), 1u);
    context.state = vst::kProjectTimeMusicValid;
    input = HostBlockInput::create(nullptr, nullptr, &context).value();
    EXPECT_EQ(input.musical_position_state(), 1u);
    EXPECT_EQ(input.tempo_valid(), 0u);
    EXPECT_EQ(input.playing(), 0u);
    input = HostBlockInput::create(nullptr, nullptr, nullptr).value();
    EXPECT_EQ(input.musical_position_state(), HostBlockInput::kNoContext);
    EXPECT_EQ(input.tempo_valid(), 0u);

    FakeEvents events;
    events.events = {note_on(0, 1), note_on(0, 2)};
    FakeChanges changes;
    EXPECT_EQ(HostBlockInput::create(changes.changes(), events.list(), nullptr).value().event_count(), 2u);
    changes.reported = -5;
    EXPECT_EQ(error_of(HostBlockInput::create(changes.changes(), events.list(), nullptr)), "negative SDK queue count");
    changes.reported.reset();
    events.reported = std::numeric_limits<vst::int32>::min();
    EXPECT_EQ(error_of(HostBlockInput::create(changes.changes(), events.list(), nullptr)), "negative SDK queue count");
}

// The block readers run on the audio thread: none of them allocates.
TEST(BlockReaders, AllOffScanAndQueueFetch) {
    FakeEvents bus1, bus0, other, failing, mixed;
    bus1.events = {controller(123, 1)};
    bus0.events = {controller(123)};
    other.events = {controller(121)};
    failing.events = {controller(120), controller(123)};
    failing.results = {vst::kResultFalse, vst::kInvalidArgument};
    mixed.events = {note_on(0, 1), controller(121), controller(120)};
    FakeQueue queue;
    FakeChanges changes;
    changes.queues = {&queue, nullptr};
    const ProcessBlockView none{nullptr, 0, nullptr, 1};
    const ProcessBlockView empty{nullptr, 0, nullptr, 0};
    const ProcessBlockView present{nullptr, 0, changes.changes(), 2};
    auto view = [](FakeEvents& e) { return ProcessBlockView{e.list(), e.events.size(), nullptr, 0}; };
    bool answers[5];
    std::string_view errors[4];
    vst::IParamValueQueue* fetched = nullptr;
    {
        testing::AllocationGuard guard;
        answers[0] = block_has_all_off_controller(view(bus1));
        answers[1] = block_has_all_off_controller(view(bus0));
        answers[2] = block_has_all_off_controller(view(other));
        answers[3] = block_has_all_off_controller(view(failing));
        answers[4] = block_has_all_off_controller(view(mixed));
        errors[0] = synth_host::message(sdk_parameter_queue(empty, 0).error());
        errors[1] = synth_host::message(sdk_parameter_queue(present, 1).error());
        errors[2] = synth_host::message(sdk_parameter_queue(none, 0).error());
        errors[3] = synth_host::message(sdk_parameter_queue(present, 2).error());
        fetched = sdk_parameter_queue(present, 0).value();
    }
    EXPECT_FALSE(answers[0]);
    EXPECT_TRUE(answers[1]);
    EXPECT_FALSE(answers[2]);
    EXPECT_FALSE(answers[3]);
    EXPECT_EQ(failing.fetches, 2);
    EXPECT_TRUE(answers[4]);
    EXPECT_EQ(errors[0], "queue index outside SDK block");  // checked before the absent changes
    EXPECT_EQ(errors[1], "null SDK parameter queue");
    EXPECT_EQ(errors[2], "missing SDK parameter changes");
    EXPECT_EQ(errors[3], "queue index outside SDK block");
    EXPECT_EQ(fetched, &queue.iface);
    // The block with the bus-1 controller then fails when read.
    EXPECT_EQ(error_of(input_of(&bus1).read_sdk_event(0)), "SDK note event read failed");
}

}  // namespace
}  // namespace orrin::plugin
