// The host kit, called as the plug-in calls a host: through the plug-in's own
// table declarations, so that these tests also prove those tables against a
// C++ host's objects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "orrin/plugin/interface/vst3.hpp"
#include "orrin/plugin/testing/host_kit.hpp"
#include "orrin/testing/build_path.hpp"
#include "sample_object.hpp"

namespace orrin::plugin {
namespace {

namespace host = testing::host;
using testing::MemoryStream;
using testing::StreamFaults;

// The caller first converts to the exact host interface with static_cast, since an object with
// several bases may hold that interface at an offset. The step through void* then keeps this
// address unchanged and only changes the declarations it is read by. The result adds no reference
// and lives no longer than the object.
template <class Ours, class Theirs>
Ours* as_ours(Theirs* p) {
    return reinterpret_cast<Ours*>(static_cast<void*>(p));
}

struct ReadResult {
    vst::tresult result;
    vst::int32 count;
};

// The count starts at zero through the empty initializer, so a stream that returns without writing
// it reads as having given nothing. Result and count come back together because an empty read and
// a refused read differ only in the result.
ReadResult read(vst::IBStream* s, void* buffer, vst::int32 n) {
    ReadResult r{};
    r.result = s->vtbl->read(s, buffer, n, &r.count);
    return r;
}

TEST(HostKitStream, ReadsAndWritesWithInjectedFaults) {
    const std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5, 6, 7, 8};
    char buffer[16];
    {
        // Eight bytes at no more than 3 a call come as 3, 3 and 2. The next call still succeeds as
        // a call but gives 0, which is how a reader learns of the end.
        StreamFaults faults;
        faults.read_chunk = 3;
        MemoryStream kit(bytes, faults);
        auto* s = as_ours<vst::IBStream>(static_cast<host::IBStream*>(&kit));
        EXPECT_EQ(read(s, buffer, 8).count, 3);  // short reads
        EXPECT_EQ(read(s, buffer, 8).count, 3);
        EXPECT_EQ(read(s, buffer, 8).count, 2);
        EXPECT_EQ(read(s, buffer, 8).count, 0);  // at the end
        vst::int64 position = 0;
        EXPECT_EQ(s->vtbl->tell(s, &position), vst::kResultOk);
        EXPECT_EQ(position, 8);
        // Mode 0 counts from the start of the stream, so offset 2 is the third byte, whose value
        // is 3. Reading it after the end was reached shows that a seek really moves the read
        // position.
        EXPECT_EQ(s->vtbl->seek(s, 2, 0, &position), vst::kResultOk);
        EXPECT_EQ(read(s, buffer, 1).count, 1);
        EXPECT_EQ(buffer[0], 3);
    }
    {
        StreamFaults faults;
        // The fault numbers are call indexes counted from 0. Call 0 is therefore an ordinary read,
        // call 1 succeeds with no bytes, call 2 is refused and call 3 claims 3 bytes for a request
        // of 2. The order of the reads below has to match.
        faults.zero_read_at = 1;
        faults.false_read_at = 2;
        faults.over_read_at = 3;
        MemoryStream kit(bytes, faults);
        auto* s = as_ours<vst::IBStream>(static_cast<host::IBStream*>(&kit));
        EXPECT_EQ(read(s, buffer, 2).count, 2);
        const ReadResult zero = read(s, buffer, 2);
        EXPECT_EQ(zero.result, vst::kResultOk);
        EXPECT_EQ(zero.count, 0);
        EXPECT_EQ(read(s, buffer, 2).result, vst::kResultFalse);
        EXPECT_EQ(read(s, buffer, 2).count, 3);  // more than asked
        // Refused and empty reads count as calls too; otherwise the indexes above would slip after
        // the first fault.
        EXPECT_EQ(kit.read_calls(), 4u);
    }
    {
        // The limit of 5 is a total over all calls while the chunk of 2 holds for each one. The
        // writes accept 2, 2 and 1 bytes, and the fourth is refused with a count of 0. Each call
        // passes the data from where the one before stopped.
        StreamFaults faults;
        faults.write_chunk = 2;
        faults.refuse_writes_after = 5;
        MemoryStream kit({}, faults);
        auto* s = as_ours<vst::IBStream>(static_cast<host::IBStream*>(&kit));
        char data[] = "abcdefgh";
        // Starting at -1 makes a count that the stream forgot to write show up in the comparison.
        vst::int32 written = -1;
        EXPECT_EQ(s->vtbl->write(s, data, 8, &written), vst::kResultOk);
        EXPECT_EQ(written, 2);
        EXPECT_EQ(s->vtbl->write(s, data + 2, 6, &written), vst::kResultOk);
        EXPECT_EQ(s->vtbl->write(s, data + 4, 4, &written), vst::kResultOk);
        EXPECT_EQ(written, 1);  // up to the refusal point
        EXPECT_EQ(s->vtbl->write(s, data + 5, 3, &written), vst::kResultFalse);
        EXPECT_EQ(written, 0);
        // What the stream keeps is exactly the sum of the accepted counts: five bytes, without
        // anything from the refused call.
        EXPECT_EQ(kit.bytes(), (std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 'e'}));
    }
}

TEST(HostKitMessages, CreateInstanceMakesMessagesWithAttributeLists) {
    testing::HostApplication app;
    auto* a = as_ours<vst::IHostApplication>(static_cast<host::IHostApplication*>(&app));
    vst::String128 name;
    EXPECT_EQ(a->vtbl->getName(a, name), vst::kResultOk);
    EXPECT_EQ(std::u16string(name), u"Orrin test host");

    vst::TUID cid;
    vst::TUID iid;
    // The table takes ids as plain 16-byte arrays, which cannot be assigned, so the bytes are
    // copied in. The class id and the interface id are the same here because a message is asked
    // for by its own interface.
    std::memcpy(cid, vst::iid::IMessage.bytes.data(), 16);
    std::memcpy(iid, vst::iid::IMessage.bytes.data(), 16);
    void* made = nullptr;
    ASSERT_EQ(a->vtbl->createInstance(a, cid, iid, &made), vst::kResultOk);
    auto* message = static_cast<vst::IMessage*>(made);
    EXPECT_EQ(message->vtbl->getMessageID(message), nullptr);
    message->vtbl->setMessageID(message, "brenik.orrin-vale.editor.v1");
    EXPECT_STREQ(message->vtbl->getMessageID(message), "brenik.orrin-vale.editor.v1");
    // The list is borrowed from the message: it is not released here, and both live counts still
    // reach zero once the message alone is released. It must not be used after that.
    vst::IAttributeList* list = message->vtbl->getAttributes(message);
    ASSERT_NE(list, nullptr);
    const std::uint8_t payload[] = {9, 8, 7};
    EXPECT_EQ(list->vtbl->setBinary(list, "payload", payload, 3), vst::kResultOk);
    const void* data = nullptr;
    vst::uint32 size = 0;
    EXPECT_EQ(list->vtbl->getBinary(list, "payload", &data, &size), vst::kResultOk);
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(data, payload, 3), 0);
    // A key that was never set is answered with a plain false result, not with an empty value.
    EXPECT_EQ(list->vtbl->getBinary(list, "other", &data, &size), vst::kResultFalse);
    vst::int64 number = 0;
    EXPECT_EQ(list->vtbl->setInt(list, "n", -4), vst::kResultOk);
    EXPECT_EQ(list->vtbl->getInt(list, "n", &number), vst::kResultOk);
    EXPECT_EQ(number, -4);
    // The live counts are static and shared by every message and list in the process, so an object
    // leaked anywhere before this point would make these numbers wrong.
    EXPECT_EQ(testing::Message::live(), 1);
    EXPECT_EQ(vst::release(message), 0u);
    EXPECT_EQ(testing::Message::live(), 0);
    EXPECT_EQ(testing::AttributeList::live(), 0);

    // Other classes are not made; a refusing host makes nothing.
    std::memcpy(cid, vst::iid::IBStream.bytes.data(), 16);
    // The pointer starts out as something other than null, so the check below proves that a failed
    // creation clears it instead of leaving the old value.
    made = &app;
    EXPECT_EQ(a->vtbl->createInstance(a, cid, iid, &made), vst::kNoInterface);
    EXPECT_EQ(made, nullptr);
    testing::HostApplicationFaults refuse;
    refuse.refuse_create = true;
    testing::HostApplication refusing(refuse);
    auto* r = as_ours<vst::IHostApplication>(static_cast<host::IHostApplication*>(&refusing));
    std::memcpy(cid, vst::iid::IMessage.bytes.data(), 16);
    EXPECT_EQ(r->vtbl->createInstance(r, cid, iid, &made), vst::kResultFalse);
    // In this variant the creation succeeds and only the attribute list is absent. It lets a test
    // reach the path where a caller holds a valid message but gets null from getAttributes.
    testing::HostApplicationFaults no_list;
    no_list.null_attributes = true;
    testing::HostApplication bare(no_list);
    auto* b = as_ours<vst::IHostApplication>(static_cast<host::IHostApplication*>(&bare));
    ASSERT_EQ(b->vtbl->createInstance(b, cid, iid, &made), vst::kResultOk);
    message = static_cast<vst::IMessage*>(made);
    EXPECT_EQ(message->vtbl->getAttributes(message), nullptr);
    vst::release(message);
    EXPECT_EQ(testing::AttributeList::live(), 0);
}

TEST(HostKitBlockInput, ScriptedEventsAndQueuesReadThroughThePluginsRecords) {
    testing::ScriptedEventList events(
        {testing::note_on(3, 1, 60, 0.5f, 42, 12.5f), testing::poly_pressure(4, 2, 61, 0.25f, 43),
         testing::note_expression(5, vst::kTuningTypeID, 42, 0.75), testing::legacy_controller(6, 123)});
    // Only reading event 1 fails; the count stays 4 and events 2 and 3 keep their indexes. A
    // reader can therefore skip one bad event and go on.
    events.fail_index = 1;
    auto* list = as_ours<vst::IEventList>(static_cast<host::IEventList*>(&events));
    ASSERT_EQ(list->vtbl->getEventCount(list), 4);
    vst::Event e{};
    ASSERT_EQ(list->vtbl->getEvent(list, 0, &e), vst::kResultOk);
    EXPECT_EQ(e.type, vst::kNoteOnEvent);
    EXPECT_EQ(e.sampleOffset, 3);
    EXPECT_EQ(e.noteOn.channel, 1);
    EXPECT_EQ(e.noteOn.pitch, 60);
    // The scripted values such as 0.5, 12.5 and 0.25 are exact in binary, so comparing floats for
    // equality is sound here. A value like 0.1 would differ between float and double.
    EXPECT_EQ(e.noteOn.velocity, 0.5f);
    EXPECT_EQ(e.noteOn.tuning, 12.5f);
    EXPECT_EQ(e.noteOn.noteId, 42);
    EXPECT_EQ(list->vtbl->getEvent(list, 1, &e), vst::kResultFalse);
    ASSERT_EQ(list->vtbl->getEvent(list, 2, &e), vst::kResultOk);
    EXPECT_EQ(e.noteExpressionValue.typeId, vst::kTuningTypeID);
    EXPECT_EQ(e.noteExpressionValue.noteId, 42);
    EXPECT_EQ(e.noteExpressionValue.value, 0.75);
    ASSERT_EQ(list->vtbl->getEvent(list, 3, &e), vst::kResultOk);
    EXPECT_EQ(e.type, vst::kLegacyMIDICCOutEvent);
    EXPECT_EQ(e.midiCCOut.controlNumber, 123);
    // The override changes only the reported number, not the four events held, so a reader can be
    // given a count that no real list has.
    events.count_override = -1;
    EXPECT_EQ(list->vtbl->getEventCount(list), -1);

    testing::ScriptedParameterChanges changes;
    // The fault is set on the queue that add returns, so it belongs to parameter 7 alone: its
    // point 0 reads normally and its point 1 is refused.
    changes.add(7, {{0, 0.25}, {16, 1.0}}).fail_point = 1;
    changes.add(9, {});
    // The count still includes the queue that comes back as null. A reader that trusts the count
    // has to check each pointer as well.
    changes.null_index = 1;
    auto* c = as_ours<vst::IParameterChanges>(static_cast<host::IParameterChanges*>(&changes));
    ASSERT_EQ(c->vtbl->getParameterCount(c), 2);
    vst::IParamValueQueue* q = c->vtbl->getParameterData(c, 0);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->vtbl->getParameterId(q), 7u);
    EXPECT_EQ(q->vtbl->getPointCount(q), 2);
    vst::int32 offset = -1;
    vst::ParamValue value = -1;
    EXPECT_EQ(q->vtbl->getPoint(q, 0, &offset, &value), vst::kResultOk);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(value, 0.25);
    EXPECT_EQ(q->vtbl->getPoint(q, 1, &offset, &value), vst::kResultFalse);
    EXPECT_EQ(c->vtbl->getParameterData(c, 1), nullptr);

    host::ProcessContext kit_context = testing::process_context(true, 2.5, 120.0);
    // This is a plain record without a table, so the cast checks field layout: every field read
    // here must have the same offset and size in both declarations.
    const auto& context = *as_ours<vst::ProcessContext>(&kit_context);
    EXPECT_EQ(context.state, vst::kPlaying | vst::kProjectTimeMusicValid | vst::kTempoValid);
    EXPECT_EQ(context.projectTimeMusic, 2.5);
    EXPECT_EQ(context.tempo, 120.0);
    // A position or tempo that is not given leaves its validity flag unset, and not playing leaves
    // out the third one, so the whole state is 0.
    host::ProcessContext stopped = testing::process_context(false, std::nullopt, std::nullopt);
    EXPECT_EQ(as_ours<vst::ProcessContext>(&stopped)->state, 0u);
}

TEST(HostKitHandler, RecordsEditsThroughBothInterfaces) {
    testing::RecordingHandler handler;
    auto* h = as_ours<vst::IComponentHandler>(static_cast<host::IComponentHandler*>(&handler));
    EXPECT_EQ(h->vtbl->beginEdit(h, 5), vst::kResultOk);
    EXPECT_EQ(h->vtbl->performEdit(h, 5, 0.5), vst::kResultOk);
    EXPECT_EQ(h->vtbl->endEdit(h, 5), vst::kResultOk);
    EXPECT_EQ(h->vtbl->restartComponent(h, 1), vst::kResultOk);
    void* second = nullptr;
    // A successful query adds a reference, which the release below gives back. The reference count
    // of 1 at the end shows that the pair balances.
    ASSERT_EQ(vst::query(h, vst::iid::IComponentHandler2, &second), vst::kResultOk);
    auto* h2 = static_cast<vst::IComponentHandler2*>(second);
    // The answer is changed between calls to show that it is read at call time, and that a call
    // answered with a failure is recorded all the same.
    handler.answer = vst::kResultFalse;
    EXPECT_EQ(h2->vtbl->setDirty(h2, 1), vst::kResultFalse);
    vst::release(h2);
    using Kind = testing::HandlerCall::Kind;
    // The fields are kind, parameter id, value and a last integer, which carries the restart flags
    // or the dirty state. Fields left out take their defaults, so the id of the two last calls is
    // 0.
    const std::vector<testing::HandlerCall> expected{{Kind::begin_edit, 5},
                                                     {Kind::perform_edit, 5, 0.5},
                                                     {Kind::end_edit, 5},
                                                     {Kind::restart, 0, 0.0, 1},
                                                     {Kind::set_dirty, 0, 0.0, 1}};
    EXPECT_EQ(handler.calls, expected);
    EXPECT_EQ(handler.references(), 1);
    handler.second_interface = false;
    EXPECT_EQ(vst::query(h, vst::iid::IComponentHandler2, &second), vst::kNoInterface);
}

TEST(HostKitRunLoop, FiresTimersOnItsClockAndReadableDescriptors) {
    testing::TestRunLoop loop;
    testing::TestPlugFrame frame(&loop);
    auto* f = as_ours<vst::IPlugFrame>(static_cast<host::IPlugFrame*>(&frame));
    void* found = nullptr;
    // The run loop is reached only by asking the frame for it, as a plug-in does. The pointer
    // found holds a reference of its own until the release near the end.
    ASSERT_EQ(vst::query(f, vst::iid::IRunLoop, &found), vst::kResultOk);
    auto* run_loop = static_cast<vst::IRunLoop*>(found);

    std::atomic<int> destroyed{0};
    // Both handler interfaces belong to one object with one count. Taking an interface pointer
    // adds no reference, so the count of 3 below is the creation plus the two registrations.
    auto* block = sample::Object::create(&destroyed);
    auto* timer = sample::Object::interface<0, vst::ITimerHandler>(block);
    auto* handler = sample::Object::interface<1, vst::IEventHandler>(block);
    ASSERT_EQ(run_loop->vtbl->registerTimer(run_loop, timer, 30), vst::kResultOk);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(run_loop->vtbl->registerEventHandler(run_loop, handler, fds[0]), vst::kResultOk);
    EXPECT_EQ(block->count.load(), 3);  // the loop holds both

    // Time moves only when the test sets it, and the return value is the number of timer calls
    // made. A 30 ms timer is not due at 29 and fires once at 30; a jump over several periods fires
    // once for each.
    EXPECT_EQ(loop.set_clock(29), 0u);
    EXPECT_EQ(loop.set_clock(30), 1u);
    EXPECT_EQ(loop.set_clock(95), 2u);  // 60 and 90
    EXPECT_EQ(block->data.timer_calls, 3);
    // Nothing is in the pipe yet, so no handler runs. After one byte is written the read end is
    // readable and exactly one does.
    EXPECT_EQ(loop.poll(0), 0u);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_EQ(loop.poll(1000), 1u);
    EXPECT_EQ(block->data.last_fd, fds[0]);

    EXPECT_EQ(run_loop->vtbl->unregisterTimer(run_loop, timer), vst::kResultOk);
    // Removing a timer twice is an error and not a silent success, so a plug-in that loses track
    // of its registrations is noticed.
    EXPECT_EQ(run_loop->vtbl->unregisterTimer(run_loop, timer), vst::kInvalidArgument);
    EXPECT_EQ(run_loop->vtbl->unregisterEventHandler(run_loop, handler), vst::kResultOk);
    // The clock jumps from 95 to 1000, where a timer still registered would be due many times
    // over; 0 proves the removal.
    EXPECT_EQ(loop.set_clock(1000), 0u);
    // A refused registration must not keep a reference. The count of 1 below is the one from
    // creation.
    loop.answer = vst::kResultFalse;
    EXPECT_EQ(run_loop->vtbl->registerTimer(run_loop, timer, 16), vst::kResultFalse);
    EXPECT_EQ(block->count.load(), 1);
    // This drops the last reference and destroys the object, whichever of its interfaces it goes
    // through. Neither handler pointer nor the block may be used after it.
    vst::release(timer);
    EXPECT_EQ(destroyed.load(), 1);
    vst::release(run_loop);
    EXPECT_EQ(loop.references(), 1);
    ::close(fds[0]);
    ::close(fds[1]);

    testing::TestPlugFrame bare(nullptr);
    auto* b = as_ours<vst::IPlugFrame>(static_cast<host::IPlugFrame*>(&bare));
    // Here too the pointer is set beforehand, to show that a refused query writes null.
    found = &bare;
    EXPECT_EQ(vst::query(b, vst::iid::IRunLoop, &found), vst::kNoInterface);
    EXPECT_EQ(found, nullptr);
}

TEST(HostKitModule, LoadsAModuleAndCallsItsEntryPoints) {
    std::string error;
    {
        auto module = testing::Module::open(orrin::testing::build_path(ORRIN_PLUGIN_FIXTURE_MODULE), &error);
        ASSERT_TRUE(module.has_value()) << error;
        // The function lives in the loaded module, so the pointer is good only while the module
        // stays open. Its result reads 1000 after one entry and 1001 after the exit, which tells
        // the two calls apart and shows each ran once.
        auto calls = reinterpret_cast<std::int64_t (*)()>(module->symbol("FixtureCalls"));
        ASSERT_NE(calls, nullptr);
        EXPECT_TRUE(module->entry());
        EXPECT_EQ(module->factory(), nullptr);
        EXPECT_EQ(calls(), 1000);
        EXPECT_TRUE(module->exit());
        EXPECT_EQ(calls(), 1001);
    }
    // A module that cannot be opened gives an empty result and a message, not an exception or a
    // half-open module.
    EXPECT_FALSE(testing::Module::open("/nonexistent/module.so", &error).has_value());
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace orrin::plugin
