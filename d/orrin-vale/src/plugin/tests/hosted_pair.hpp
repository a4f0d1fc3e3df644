// A real processor and edit controller paired through their connection
// points, as a host connects them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "editor_transport_fixture.hpp"
#include "orrin/plugin/controller/edit_controller.hpp"
#include "orrin/plugin/testing/host_kit.hpp"
#include "processor_fixture.hpp"

namespace orrin::plugin::editor_fixture {

using processor_testing::ProcessorHost;

// Processor and controller connected to each other's connection points, as a
// host connects them, with the kit's host application as both contexts.
struct HostedPair {
    testing::HostApplication app;
    ProcessorHost processor;
    host::IEditController* edit = nullptr;
    controller::ControllerShared* shared = nullptr;
    host::IConnectionPoint* controller_point = nullptr;
    host::IConnectionPoint* processor_point = static_cast<host::IConnectionPoint*>(processor.table(3));

    HostedPair() {
        auto made = controller::create_edit_controller();
        EXPECT_TRUE(made);
        edit = as_abi<host::IEditController>(*made);
        shared = controller::controller_shared(*made).get();
        controller_point = static_cast<host::IConnectionPoint*>(query(host::uid::IConnectionPoint));
    }
    void* query(const unsigned char (&iid)[16]) {
        void* obj = nullptr;
        EXPECT_EQ(edit->queryInterface(reinterpret_cast<const char*>(iid), &obj), host::kResultOk);
        return obj;
    }
    void connect() {
        auto* context = static_cast<host::FUnknown*>(static_cast<host::IHostApplication*>(&app));
        ASSERT_EQ(processor.component->initialize(context), host::kResultOk);
        ASSERT_EQ(edit->initialize(context), host::kResultOk);
        ASSERT_EQ(processor_point->connect(controller_point), host::kResultOk);
        ASSERT_EQ(controller_point->connect(processor_point), host::kResultOk);
    }
    ~HostedPair() {
        controller_point->disconnect(processor_point);
        processor_point->disconnect(controller_point);
        edit->terminate();
        processor.component->terminate();
        controller_point->release();
        EXPECT_EQ(edit->release(), 0u);
    }
};

// The gesture calls a handler recorded (begin, perform, end), in order.
inline std::vector<testing::HandlerCall> gesture_calls(const testing::RecordingHandler& handler) {
    using Kind = testing::HandlerCall::Kind;
    std::vector<testing::HandlerCall> edits;
    for (const testing::HandlerCall& call : handler.calls)
        if (call.kind == Kind::begin_edit || call.kind == Kind::perform_edit || call.kind == Kind::end_edit)
            edits.push_back(call);
    return edits;
}

// One gesture on parameter `id`: a begin, performs only, an end.
inline void expect_one_gesture(const std::vector<testing::HandlerCall>& edits, std::uint32_t id) {
    using Kind = testing::HandlerCall::Kind;
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits.front().kind, Kind::begin_edit);
    EXPECT_EQ(edits.back().kind, Kind::end_edit);
    for (std::size_t k = 0; k < edits.size(); ++k) {
        EXPECT_EQ(edits[k].id, id);
        if (k > 0 && k + 1 < edits.size()) {
            EXPECT_EQ(edits[k].kind, Kind::perform_edit);
        }
    }
}

}  // namespace orrin::plugin::editor_fixture
