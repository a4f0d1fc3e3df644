/*
 * Checks how host events, parameter queues and the process context are read into the plug-in's
 * block input, and which error each malformed input gives. The kit's scripted lists play the host:
 * a test sets their fail, null and count overrides to make them misbehave, and their call counters
 * show whether the host was asked at all. Errors are compared by message text. The reads meant for
 * the audio thread run inside an AllocationGuard, with the expectations on their results kept
 * outside it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "orrin/plugin/component/input/block_input.hpp"
#include "orrin/plugin/testing/host_kit.hpp"
#include "orrin/synth_host/automation/events.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::plugin {
namespace {

namespace host = testing::host;
using K = synth_host::HostEventKind;

// The kit's host lists, seen through the plug-in's declarations.
vst::IEventList* ours(testing::ScriptedEventList& list) {
    // The inner static_cast moves to the interface's own base subobject, which the host ABI
    // pointer must address. The step through void* then changes only the type, so both
    // declarations must have the same binary layout.
    return reinterpret_cast<vst::IEventList*>(static_cast<void*>(static_cast<host::IEventList*>(&list)));
}
vst::IParameterChanges* ours(testing::ScriptedParameterChanges& changes) {
    return reinterpret_cast<vst::IParameterChanges*>(
        static_cast<void*>(static_cast<host::IParameterChanges*>(&changes)));
}
vst::IParamValueQueue* ours(testing::ScriptedQueue& queue) {
    return reinterpret_cast<vst::IParamValueQueue*>(static_cast<void*>(static_cast<host::IParamValueQueue*>(&queue)));
}

// A null argument stands for something the host did not supply. Creation has to succeed here, so
// tests of refused counts call create directly.
HostBlockInput input_of(testing::ScriptedEventList* events, testing::ScriptedParameterChanges* changes = nullptr,
                        const host::ProcessContext* context = nullptr) {
    return HostBlockInput::create(changes != nullptr ? ours(*changes) : nullptr,
                                  events != nullptr ? ours(*events) : nullptr,
                                  reinterpret_cast<const vst::ProcessContext*>(context))
        .value();
}

// Success gives the empty string, so one comparison checks both that a read passed and, if it did
// not, why.
template <class R>
std::string error_of(const R& result) {
    return result ? std::string() : std::string(synth_host::message(result.error()));
}

host::Event on_bus(host::Event e, std::int32_t bus) {
    e.busIndex = bus;
    return e;
}

TEST(HostBlockInput, EventsReadOneAtATime) {
    struct Case {
        const char* name;
        host::Event event;
        std::string_view error;
        K kind = K::PassedOver;
        float second = 0.0f;
    };
    // Built as a data event and then given another type, to show that this type too is passed over
    // without an error.
    host::Event chord = testing::data_event(0, nullptr, 0);
    chord.type = 6;
    // Tuning maps 0..1 linearly to -120..120 with 0.5 at zero, so 0.25 would give -60. The volume
    // value 7.0 is no error because that expression is passed over before its value matters. As a
    // float, -1e-300 would round to -0.0, which the timbre case accepts, so its refusal needs a
    // range check on the double.
    const Case cases[] = {
        {"bus 1", on_bus(testing::note_on(0, 0, 60, 0.5f), 1), "SDK note event read failed"},
        {"negative offset", testing::note_on(-1, 0, 60, 0.5f), "SDK note event read failed"},
        {"channel 16", testing::note_on(0, 16, 60, 0.5f), "invalid SDK note address"},
        {"channel -1", testing::note_off(0, -1, 60), "invalid SDK note address"},
        {"pitch 128 off", testing::note_off(0, 0, 128), "invalid SDK note address"},
        {"pitch 128 pressure", testing::poly_pressure(0, 0, 128, 0.5f), "invalid SDK pressure address"},
        {"note on", testing::note_on(0, 15, 127, 0.5f), "", K::NoteOn, 0.5f},
        {"volume passed over", testing::note_expression(0, 0, 4, 7.0), "", K::PassedOver},
        {"tuning 1.0", testing::note_expression(0, 2, 4, 1.0), "", K::NoteExpression, 120.0f},
        {"tuning 0.0", testing::note_expression(0, 2, 4, 0.0), "", K::NoteExpression, -120.0f},
        {"tuning 0.5", testing::note_expression(0, 2, 4, 0.5), "", K::NoteExpression, 0.0f},
        {"tuning 1.0000001", testing::note_expression(0, 2, 4, 1.0000001), "invalid SDK note expression value"},
        {"pressure NaN", testing::note_expression(0, 100000, 4, std::nan("")), "invalid SDK note expression value"},
        {"modulation -1e-300", testing::note_expression(0, 100001, 4, -1e-300), "invalid SDK note expression value"},
        {"timbre -0.0", testing::note_expression(0, 5, 4, -0.0), "", K::NoteExpression, -0.0f},
        {"legacy controller", testing::legacy_controller(0, 123), "", K::PassedOver},
        {"data", testing::data_event(0, nullptr, 0), "", K::PassedOver},
        {"chord", chord, "", K::PassedOver},
    };
    for (const Case& c : cases) {
        testing::ScriptedEventList events({c.event});
        const auto read = input_of(&events).read_sdk_event(0);
        EXPECT_EQ(error_of(read), c.error) << c.name;
        // A refused read holds no event to compare.
        if (!read) continue;
        EXPECT_EQ(read->kind, c.kind) << c.name;
        // The sign is compared on its own because -0.0 == 0.0 holds, so the next line would not
        // notice a lost sign.
        EXPECT_EQ(std::signbit(read->second), std::signbit(c.second)) << c.name;
        EXPECT_EQ(read->second, c.second) << c.name;
    }
    // Whole events are compared here, including the fields a kind does not use. The note
    // expression finds its note by id 9 alone and leaves channel and pitch at 0. The pressure 0.75
    // lands in the field that carries the tuning of a note-on, while second stays 0.
    testing::ScriptedEventList events({testing::note_on(17, 3, 64, 0.5f, 9, 25.0f),
                                       testing::note_expression(2, 100001, 9, 0.25),
                                       testing::poly_pressure(4, 2, 61, 0.75f, 43)});
    const HostBlockInput input = input_of(&events);
    EXPECT_EQ(input.read_sdk_event(0).value(),
              (HostNoteEvent{17, K::NoteOn, 3, 64, 9, 25.0f, ExpressionIndex::Tuning, 0.5f}));
    EXPECT_EQ(input.read_sdk_event(1).value(),
              (HostNoteEvent{2, K::NoteExpression, 0, 0, 9, 0.0f, ExpressionIndex::Modulation, 0.25f}));
    EXPECT_EQ(input.read_sdk_event(2).value(),
              (HostNoteEvent{4, K::PolyPressure, 2, 61, 43, 0.75f, ExpressionIndex::Tuning, 0.0f}));

    // A host that refuses an index below its own count, and an index past it.
    events.fail_index = 1;
    // The input was created before fail_index was set, so this refusal shows that each read goes
    // to the host's list and not to a copy.
    EXPECT_EQ(error_of(input.read_sdk_event(1)), "SDK note event read failed");
    EXPECT_EQ(error_of(input.read_sdk_event(3)), "SDK event index overflow");
    // No list: the count is 0, so index 0 overflows.
    EXPECT_EQ(error_of(input_of(nullptr).read_sdk_event(0)), "SDK event index overflow");
}

TEST(HostBlockInput, QueuesAndPoints) {
    testing::ScriptedParameterChanges changes;
    testing::ScriptedQueue& queue = changes.add(0x11002, {{0, 0.25}, {5, 2.0}});
    changes.add(9, {});
    // The second queue still counts but is handed out as null, which must read differently from an
    // index past the count.
    changes.null_index = 1;
    const HostBlockInput input = input_of(nullptr, &changes);
    EXPECT_EQ(input.read_queue_parameter_id(0).value(), 0x11002u);
    EXPECT_EQ(input.read_queue_point_count(0).value(), 2u);
    // The value comes unchecked; its range is the runtime's check.
    EXPECT_EQ(input.read_automation_point(0, 1).value(), (AutomationPoint{5, 2.0}));
    EXPECT_EQ(error_of(input.read_queue_point_count(1)), "null SDK parameter queue");
    EXPECT_EQ(error_of(input.read_queue_parameter_id(2)), "queue index outside SDK block");

    // Reset so that the zero expected below proves that an oversized point index is refused
    // without asking the host.
    queue.get_calls = 0;
    EXPECT_EQ(error_of(input.read_automation_point(0, std::uint64_t{1} << 31)), "SDK point index overflow");
    // Queue 7 does not exist either; the point index is checked first and decides the error.
    EXPECT_EQ(error_of(input.read_automation_point(7, std::uint64_t{1} << 31)), "SDK point index overflow");
    EXPECT_EQ(queue.get_calls, 0u);
    // 2^31 - 1 is the largest index that fits the host's signed 32-bit argument, so it is passed
    // on.
    EXPECT_TRUE(input.read_automation_point(0, (std::uint64_t{1} << 31) - 1).error() ==
                HostInputError::PointReadFailed);  // asked of the host, which has no such point
    queue.fail_point = 0;
    EXPECT_EQ(error_of(input.read_automation_point(0, 0)), "SDK automation point read failed");
    queue.fail_point.reset();
    // The host now answers this read with success, but a negative offset is reported like a failed
    // read.
    queue.points[0].first = -3;
    EXPECT_EQ(error_of(input.read_automation_point(0, 0)), "SDK automation point read failed");
    queue.count_override = -2;
    EXPECT_EQ(error_of(input.read_queue_point_count(0)), "negative SDK point count");

    // The runtime's check reads through the same operations.
    queue.count_override.reset();
    queue.points = {{0, 0.25}, {5, 1.0}};
    // Removes the queue that null_index turned into null; index 1 is now past the end, so the
    // block is well formed.
    changes.queues.pop_back();
    testing::ScriptedEventList events(
        {testing::note_on(0, 0, 60, 0.5f, 3), testing::note_expression(2, 5, 3, 0.5), testing::note_off(5, 0, 60, 3)});
    const HostBlockInput block = input_of(&events, &changes);
    bool passed = false;
    {
        // The guard covers only the check. The result is kept in a bool because a failing
        // expectation builds its message on the heap.
        orrin::testing::AllocationGuard guard;
        passed = synth_host::check_host_input(block, 5).has_value();
    }
    EXPECT_TRUE(passed);
    // The limit is inclusive: the point and the note-off at offset 5 passed above, and a point at
    // 6 is refused.
    queue.points.push_back({6, 1.0});
    EXPECT_EQ(error_of(synth_host::check_host_input(input_of(nullptr, &changes), 5)), "invalid automation point");
}

TEST(HostBlockInput, ContextAndCounts) {
    host::ProcessContext context = testing::process_context(true, std::nullopt, 96.0);
    context.projectTimeMusic = 12.5;
    HostBlockInput input = input_of(nullptr, nullptr, &context);
    EXPECT_EQ(input.musical_position_state(), 0u);
    EXPECT_EQ(input.project_time(), 12.5);  // copied though not valid
    EXPECT_EQ(input.tempo_valid(), 1u);
    EXPECT_EQ(input.tempo(), 96.0);
    EXPECT_EQ(input.playing(), 1u);
    // The context is overwritten in place, so the input is created again before its new values are
    // checked.
    context = testing::process_context(false, 3.0, std::nullopt);
    input = input_of(nullptr, nullptr, &context);
    EXPECT_EQ(input.musical_position_state(), 1u);
    EXPECT_EQ(input.project_time(), 3.0);
    EXPECT_EQ(input.tempo_valid(), 0u);
    EXPECT_EQ(input.playing(), 0u);
    input = input_of(nullptr, nullptr, nullptr);
    // A missing context has a state of its own, distinct from 0, which means a context without a
    // valid musical position.
    EXPECT_EQ(input.musical_position_state(), HostBlockInput::kNoContext);
    EXPECT_EQ(input.tempo_valid(), 0u);

    testing::ScriptedEventList events({testing::note_on(0, 0, 1, 0.5f), testing::note_on(0, 0, 2, 0.5f)});
    testing::ScriptedParameterChanges changes;
    EXPECT_EQ(input_of(&events, &changes).event_count(), 2u);
    changes.count_override = -5;
    EXPECT_EQ(error_of(HostBlockInput::create(ours(changes), ours(events), nullptr)), "negative SDK queue count");
    changes.count_override.reset();
    // The queue count is valid again, so only the event count is at fault; create reports it with
    // the same queue count message.
    events.count_override = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(error_of(HostBlockInput::create(ours(changes), ours(events), nullptr)), "negative SDK queue count");
}

// The block readers run on the audio thread: none of them allocates.
TEST(BlockReaders, AllOffScanAndQueueFetch) {
    testing::ScriptedEventList bus1({on_bus(testing::legacy_controller(0, 123), 1)});
    testing::ScriptedEventList bus0({testing::legacy_controller(0, 123)});
    testing::ScriptedEventList other({testing::legacy_controller(0, 121)});
    // Index 0 refused, index 1 past the events: every fetch fails.
    testing::ScriptedEventList failing({testing::legacy_controller(0, 120)});
    failing.fail_index = 0;
    failing.count_override = 2;
    // The scan has to get past a note, a controller that does not count and a matching controller
    // on another bus. Only index 3 answers, hence the four fetches expected below.
    testing::ScriptedEventList mixed({testing::note_on(0, 0, 1, 0.5f), testing::legacy_controller(1, 121),
                                      on_bus(testing::legacy_controller(1, 120), 2),
                                      testing::legacy_controller(2, 120)});
    testing::ScriptedParameterChanges changes;
    testing::ScriptedQueue& queue = changes.add(3, {});
    changes.add(4, {});
    changes.null_index = 1;
    // The event count is read here, outside the guard, and stored in the view as an unsigned
    // number.
    auto view = [](testing::ScriptedEventList& e) {
        return ProcessBlockView{ours(e), static_cast<std::uint64_t>(e.getEventCount()), nullptr, 0};
    };
    const ProcessBlockView views[] = {view(bus1), view(bus0), view(other), view(failing), view(mixed)};
    // Claims one queue without a changes object, so index 0 passes the range check and the missing
    // object is what gets reported.
    const ProcessBlockView none{nullptr, 0, nullptr, 1};
    const ProcessBlockView empty{nullptr, 0, nullptr, 0};
    const ProcessBlockView present{nullptr, 0, ours(changes), 2};
    // Plain arrays take the results, so storing them under the guard needs no heap.
    bool answers[5];
    HostInputError errors[4];
    vst::IParamValueQueue* fetched = nullptr;
    {
        orrin::testing::AllocationGuard guard;
        for (int i = 0; i < 5; ++i) answers[i] = block_has_all_off_controller(views[i]);
        errors[0] = sdk_parameter_queue(empty, 0).error();
        errors[1] = sdk_parameter_queue(present, 1).error();
        errors[2] = sdk_parameter_queue(none, 0).error();
        errors[3] = sdk_parameter_queue(present, 2).error();
        fetched = sdk_parameter_queue(present, 0).value();
    }
    EXPECT_FALSE(answers[0]);
    EXPECT_TRUE(answers[1]);
    EXPECT_FALSE(answers[2]);
    EXPECT_FALSE(answers[3]);
    // A refused fetch does not end the scan: index 1 is still asked for after index 0 failed.
    EXPECT_EQ(failing.get_calls, 2u);
    EXPECT_TRUE(answers[4]);
    EXPECT_EQ(mixed.get_calls, 4u);
    EXPECT_EQ(synth_host::message(errors[0]), "queue index outside SDK block");  // before the absent changes
    EXPECT_EQ(synth_host::message(errors[1]), "null SDK parameter queue");
    EXPECT_EQ(synth_host::message(errors[2]), "missing SDK parameter changes");
    EXPECT_EQ(synth_host::message(errors[3]), "queue index outside SDK block");
    // The fetched pointer is the host's own queue, not a wrapper around it.
    EXPECT_EQ(fetched, ours(queue));
    // The block with the bus-1 controller then fails when read.
    EXPECT_EQ(error_of(input_of(&bus1).read_sdk_event(0)), "SDK note event read failed");
    EXPECT_TRUE(input_of(&bus0).holds_all_notes_off());
}

}  // namespace
}  // namespace orrin::plugin
