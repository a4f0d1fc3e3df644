// The built module's editor connection as a host makes it: the processor and
// the controller loaded with dlopen, their connection points connected through
// the host's own points, and requests sent through the controller's private
// editor interface.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "editor_transport_fixture.hpp"
#include "orrin/plugin/testing/host_kit.hpp"
#include "orrin/service/editor/wire/codec/request.hpp"
#include "orrin/service/editor/wire/diagnostics/wire.hpp"
#include "orrin/service/editor/wire/exchange/exchange.hpp"
#include "orrin/testing/build_path.hpp"

namespace orrin::plugin::testing {
namespace {

namespace ed = service::editor;

const std::string kEditorModulePath =
    orrin::testing::build_path(ORRIN_PLUGIN_BUNDLE) + "/Contents/x86_64-linux/OrrinVale.so";
const unsigned char kProcessorClass[16] = {'B', 'r', 'e', 'n', 'i', 'k', 'O', 'r', 'r', 'i', 'V', 'S', 'T', '3', 0, 1};
const unsigned char kControllerClass[16] = {'B', 'r', 'e', 'n', 'i', 'k', 'O', 'r', 'r', 'i', 'C', 'T', 'R', '3', 0, 1};
const unsigned char kPrivateEditor[16] = {'B', 'r', 'e', 'n', 'i', 'k', 'O', 'V', 'E', 'D', 'I', 'T', 0, 0, 0, 1};

const char* class_id(const unsigned char (&uid)[16]) { return reinterpret_cast<const char*>(uid); }

// The controller's private editor interface, in the host's declarations.
class PrivateEditor : public host::FUnknown {
public:
    virtual host::tresult submit(const std::uint8_t* payload, std::uint32_t length, std::uint64_t* ticket) = 0;
    virtual host::tresult take(const std::uint64_t* ticket, std::uint8_t* buffer, std::uint32_t capacity,
                               std::int32_t* length) = 0;
    virtual host::tresult abandon(const std::uint64_t* ticket) = 0;
};

template <class I>
I* query(host::FUnknown* object, const char* iid) {
    void* obj = nullptr;
    EXPECT_EQ(object->queryInterface(iid, &obj), host::kResultOk);
    return static_cast<I*>(obj);
}

std::string take_answer(PrivateEditor* editor, const std::uint64_t (&ticket)[3]) {
    std::int32_t length = 0;
    EXPECT_EQ(editor->take(ticket, nullptr, 0, &length), host::kOutOfMemory);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(length));
    EXPECT_EQ(editor->take(ticket, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &length), host::kResultOk);
    return std::string(buffer.begin(), buffer.end());
}

TEST(ModuleEditorConnection, EachRequestKindIsAnsweredAlsoWhenTheHostDeliversTwice) {
    std::string error;
    std::optional<Module> module;
    module.emplace(*Module::open(kEditorModulePath, &error));
    ASSERT_TRUE(module->entry()) << error;
    auto* factory = static_cast<host::IPluginFactory2*>(module->factory());
    ASSERT_NE(factory, nullptr);

    const std::string snapshot = ed::write_request_payload({ed::RequestWire::Snapshot{}}).value();
    const std::string status = ed::write_request_payload({ed::RequestWire::Status{}}).value();
    const std::string diagnostics = ed::write_render_diagnostics_request(ed::diagnostics::Request{}).value();

    for (const int times : {1, 2}) {
        SCOPED_TRACE(times);
        HostApplication context;
        void* obj = nullptr;
        ASSERT_EQ(factory->createInstance(class_id(kProcessorClass), class_id(host::uid::IComponent), &obj),
                  host::kResultOk);
        auto* processor = static_cast<host::IComponent*>(obj);
        ASSERT_EQ(factory->createInstance(class_id(kControllerClass), class_id(host::uid::IEditController), &obj),
                  host::kResultOk);
        auto* controller = static_cast<host::IEditController*>(obj);
        ASSERT_EQ(processor->initialize(&context), host::kResultOk);
        ASSERT_EQ(controller->initialize(&context), host::kResultOk);

        auto* processor_point = query<host::IConnectionPoint>(processor, class_id(host::uid::IConnectionPoint));
        auto* controller_point = query<host::IConnectionPoint>(controller, class_id(host::uid::IConnectionPoint));
        // The host's points between the two, each message handed on `times` times.
        editor_fixture::FakePoint to_controller;
        editor_fixture::FakePoint to_processor;
        to_controller.repeat = times;
        to_processor.repeat = times;
        to_controller.deliver = [&](vst::IMessage* m) {
            controller_point->notify(editor_fixture::as_abi<host::IMessage>(m));
        };
        to_processor.deliver = [&](vst::IMessage* m) {
            processor_point->notify(editor_fixture::as_abi<host::IMessage>(m));
        };
        ASSERT_EQ(processor_point->connect(&to_controller), host::kResultOk);
        ASSERT_EQ(controller_point->connect(&to_processor), host::kResultOk);

        auto* editor = query<PrivateEditor>(controller, class_id(kPrivateEditor));
        ASSERT_NE(editor, nullptr);
        std::uint64_t number = 0;
        auto send = [&](const std::string& payload, std::uint64_t(&ticket)[3]) {
            ASSERT_EQ(editor->submit(reinterpret_cast<const std::uint8_t*>(payload.data()),
                                     static_cast<std::uint32_t>(payload.size()), ticket),
                      host::kResultOk);
            EXPECT_EQ(ticket[2], ++number);
        };

        std::uint64_t ticket[3] = {};
        send(snapshot, ticket);
        auto result = ed::decode_result_payload(take_answer(editor, ticket));
        ASSERT_TRUE(result) << result.error().message();
        const auto* held = std::get_if<ed::ResultWire::Snapshot>(&*result);
        ASSERT_NE(held, nullptr);
        EXPECT_TRUE(ed::check_snapshot_coherence(*held));

        send(status, ticket);
        result = ed::decode_result_payload(take_answer(editor, ticket));
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_TRUE(std::holds_alternative<ed::ResultWire::Status>(*result));

        send(diagnostics, ticket);
        const auto report = ed::decode_render_diagnostics(take_answer(editor, ticket));
        EXPECT_TRUE(report) << report.error().message();

        EXPECT_EQ(editor->release(), 2u);  // the controller point's reference remains
        EXPECT_EQ(controller_point->disconnect(&to_processor), host::kResultOk);
        EXPECT_EQ(processor_point->disconnect(&to_controller), host::kResultOk);
        EXPECT_EQ(to_controller.count(), 1u);
        EXPECT_EQ(to_processor.count(), 1u);
        EXPECT_EQ(processor_point->release(), 1u);
        EXPECT_EQ(controller_point->release(), 1u);
        EXPECT_EQ(controller->terminate(), host::kResultOk);
        EXPECT_EQ(processor->terminate(), host::kResultOk);
        EXPECT_EQ(controller->release(), 0u);
        EXPECT_EQ(processor->release(), 0u);
    }
    EXPECT_EQ(factory->release(), 0u);
}

}  // namespace
}  // namespace orrin::plugin::testing
