// The run loop as the view reaches it, and the callback object the host
// calls, met through the kit's C++ interface classes as a host meets them.
#include "orrin/plugin/view/run_loop.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "orrin/plugin/testing/host_abi.hpp"
#include "orrin/plugin/testing/host_kit.hpp"

namespace orrin::plugin::view {
namespace {

namespace host = testing::host;

template <class Ours, class Theirs>
Ours* as_ours(Theirs* p) {
    return reinterpret_cast<Ours*>(static_cast<void*>(p));
}

// Counts its calls and its own end; `during` runs inside each call.
class CountingCallback final : public RunLoopCallback {
public:
    explicit CountingCallback(int* destroyed) : destroyed_(destroyed) {}
    ~CountingCallback() override { ++*destroyed_; }
    void invoke(std::optional<vst::FileDescriptor> fd) override {
        calls.push_back(fd);
        if (during) during();
    }
    std::vector<std::optional<vst::FileDescriptor>> calls;
    std::function<void()> during;

private:
    int* destroyed_;
};

// A frame that claims to have a run loop and hands out none.
class NullLoopFrame final : public host::IPlugFrame {
public:
    host::tresult queryInterface(const char*, void** obj) override {
        *obj = nullptr;
        return host::kResultOk;
    }
    std::uint32_t addRef() override { return 1; }
    std::uint32_t release() override { return 1; }
    host::tresult resizeView(host::IPlugView*, host::ViewRect*) override { return host::kResultOk; }
};

struct HostFaces {
    host::ITimerHandler* timer;
    host::IEventHandler* event;
};
HostFaces host_faces(const RunLoopFaces& faces) {
    return {reinterpret_cast<host::ITimerHandler*>(faces.timer), reinterpret_cast<host::IEventHandler*>(faces.event)};
}

TEST(RunLoop, TakenFromAFrameThatHasOne) {
    EXPECT_EQ(acquire_run_loop(nullptr), nullptr);
    testing::TestPlugFrame without(nullptr);
    EXPECT_EQ(acquire_run_loop(as_ours<vst::IPlugFrame>(static_cast<host::IPlugFrame*>(&without))), nullptr);
    NullLoopFrame null_loop;
    EXPECT_EQ(acquire_run_loop(as_ours<vst::IPlugFrame>(static_cast<host::IPlugFrame*>(&null_loop))), nullptr);

    testing::TestRunLoop loop;
    testing::TestPlugFrame frame(&loop);
    SharedRunLoop held = acquire_run_loop(as_ours<vst::IPlugFrame>(static_cast<host::IPlugFrame*>(&frame)));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(static_cast<void*>(held.get()), static_cast<void*>(static_cast<host::IRunLoop*>(&loop)));
    EXPECT_EQ(loop.references(), 2);
    SharedRunLoop copy = held;  // holders share the one interface reference
    EXPECT_EQ(loop.references(), 2);
    held.reset();
    EXPECT_EQ(loop.references(), 2);
    copy.reset();
    EXPECT_EQ(loop.references(), 1);
}

TEST(RunLoopHandler, EitherFaceAnswersByIdentifierOverOneCount) {
    int destroyed = 0;
    const HostFaces faces = host_faces(RunLoopHandler::create(std::make_shared<CountingCallback>(&destroyed)));
    // One reference per returned face.
    EXPECT_EQ(faces.timer->addRef(), 3u);
    EXPECT_EQ(faces.event->release(), 2u);

    struct Answer {
        const host::Uid& iid;
        void* face;
    };
    const Answer answers[] = {
        {host::uid::FUnknown, faces.timer},
        {host::uid::ITimerHandler, faces.timer},
        {host::uid::IEventHandler, faces.event},
    };
    host::FUnknown* asked[] = {faces.timer, faces.event};
    for (host::FUnknown* face : asked) {
        for (const Answer& a : answers) {
            void* out = nullptr;
            ASSERT_EQ(face->queryInterface(host::bytes(a.iid), &out), host::kResultOk);
            EXPECT_EQ(out, a.face);
            EXPECT_EQ(static_cast<host::FUnknown*>(out)->release(), 2u);  // the query added one
        }
        void* out = &destroyed;
        EXPECT_EQ(face->queryInterface(host::bytes(host::uid::IRunLoop), &out), host::kNoInterface);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(face->queryInterface(nullptr, &out), host::kInvalidArgument);
        EXPECT_EQ(face->queryInterface(host::bytes(host::uid::FUnknown), nullptr), host::kInvalidArgument);
    }
    EXPECT_EQ(faces.timer->addRef(), 3u);
    EXPECT_EQ(faces.timer->release(), 2u);

    // Releasing one face keeps the object; the other still calls through.
    EXPECT_EQ(faces.timer->release(), 1u);
    EXPECT_EQ(destroyed, 0);
    faces.event->onFDIsSet(4);
    EXPECT_EQ(faces.event->release(), 0u);
    EXPECT_EQ(destroyed, 1);
}

TEST(RunLoopHandler, TheHostsCallsReachTheCallbackWithTheirArgument) {
    int destroyed = 0;
    auto callback = std::make_shared<CountingCallback>(&destroyed);
    const RunLoopFaces made = RunLoopHandler::create(callback);
    const HostFaces faces = host_faces(made);
    EXPECT_EQ(callback.use_count(), 2);  // the test's and the object's

    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    {
        testing::TestRunLoop loop;
        ASSERT_EQ(loop.registerTimer(faces.timer, 30), host::kResultOk);
        ASSERT_EQ(loop.registerEventHandler(faces.event, pipe_ends[0]), host::kResultOk);
        EXPECT_EQ(loop.set_clock(60), 2u);
        EXPECT_EQ(loop.poll(0), 0u);
        ASSERT_EQ(::write(pipe_ends[1], "x", 1), 1);
        EXPECT_EQ(loop.poll(1000), 1u);
        // What the callback throws stays in the plug-in.
        callback->during = [] { throw std::runtime_error("tick failed"); };
        EXPECT_EQ(loop.set_clock(90), 1u);
        callback->during = nullptr;
        ASSERT_EQ(loop.unregisterTimer(faces.timer), host::kResultOk);
        ASSERT_EQ(loop.unregisterEventHandler(faces.event), host::kResultOk);
    }
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    const std::vector<std::optional<vst::FileDescriptor>> expected{std::nullopt, std::nullopt, pipe_ends[0],
                                                                   std::nullopt};
    EXPECT_EQ(callback->calls, expected);
    EXPECT_EQ(callback.use_count(), 2);  // each call gave its own reference back

    faces.timer->release();
    faces.event->release();
    EXPECT_EQ(callback.use_count(), 1);
    EXPECT_EQ(destroyed, 0);
    callback.reset();
    EXPECT_EQ(destroyed, 1);
}

// A view closing from inside a tick: the host's faces and the view's own
// reference all go during the call, which still completes on a live callback.
TEST(RunLoopHandler, ACallThatEndsEveryOtherOwnershipCompletes) {
    for (const bool timer : {true, false}) {
        int destroyed = 0;
        auto view_reference = std::make_shared<CountingCallback>(&destroyed);
        CountingCallback* callback = view_reference.get();
        const HostFaces faces = host_faces(RunLoopHandler::create(view_reference));
        bool alive_after = false;
        callback->during = [&] {
            faces.timer->release();
            faces.event->release();  // the object goes here
            view_reference.reset();
            alive_after = destroyed == 0;
            callback->calls.clear();  // the callback's memory is still its own
        };
        if (timer) {
            faces.timer->onTimer();
        } else {
            faces.event->onFDIsSet(9);
        }
        EXPECT_TRUE(alive_after) << timer;
        EXPECT_EQ(destroyed, 1) << timer;
    }
}

}  // namespace
}  // namespace orrin::plugin::view
