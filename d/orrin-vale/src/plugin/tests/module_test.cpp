// The built module as a host meets it: loaded with dlopen from its bundle,
// asked for its factory and classes through the host's own declarations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "orrin/plugin/testing/host_kit.hpp"

namespace orrin::plugin::testing {
namespace {

const std::string kModulePath = std::string(ORRIN_PLUGIN_BUNDLE) + "/Contents/x86_64-linux/OrrinVale.so";

const unsigned char kProcessorCid[16] = {'B', 'r', 'e', 'n', 'i', 'k', 'O', 'r', 'r', 'i', 'V', 'S', 'T', '3', 0, 1};
const unsigned char kControllerCid[16] = {'B', 'r', 'e', 'n', 'i', 'k', 'O', 'r', 'r', 'i', 'C', 'T', 'R', '3', 0, 1};
const unsigned char kUnknownCid[16] = {'B', 'r', 'e', 'n', 'i', 'k', 'O', 'r', 'r', 'i', 'X', 'X', 'X', '3', 0, 1};

const char* as_id(const unsigned char (&uid)[16]) { return reinterpret_cast<const char*>(uid); }

template <std::size_t N>
void text(char (&field)[N], const char* value) {
    std::memset(field, 0, N);
    std::strncpy(field, value, N - 1);
}

class LoadedModule : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module_.emplace(*Module::open(kModulePath, &error));
        ASSERT_TRUE(module_->entry());
        factory = static_cast<host::IPluginFactory2*>(module_->factory());
        ASSERT_NE(factory, nullptr);
    }
    void TearDown() override {
        if (factory != nullptr) {
            EXPECT_EQ(factory->release(), 0u);
        }
        factory = nullptr;
        module_.reset();
    }
    // A processor and a controller, created and initialized as a host does.
    host::IComponent* make_processor() {
        void* obj = nullptr;
        EXPECT_EQ(factory->createInstance(as_id(kProcessorCid), as_id(host::uid::IComponent), &obj), host::kResultOk);
        return static_cast<host::IComponent*>(obj);
    }

    std::optional<Module> module_;
    host::IPluginFactory2* factory = nullptr;
};

TEST_F(LoadedModule, FactoryAndClassInfosByteForByte) {
    EXPECT_EQ(factory->countClasses(), 2);

    host::PFactoryInfo info;
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_EQ(factory->getFactoryInfo(&info), host::kResultOk);
    EXPECT_STREQ(info.vendor, "Brenik Software");
    EXPECT_EQ(info.flags, 16);
    const char zeros[128] = {};
    EXPECT_EQ(std::memcmp(info.email, zeros, sizeof zeros), 0);
    EXPECT_EQ(info.vendor[63], '\0');
    EXPECT_EQ(info.url[255], '\0');

    struct Expected {
        const unsigned char* cid;
        const char* category;
        const char* sub_categories;
    };
    const Expected classes[2] = {{kProcessorCid, "Audio Module Class", "Instrument|Synth"},
                                 {kControllerCid, "Component Controller Class", ""}};
    for (std::int32_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        host::PClassInfo want{};
        std::memcpy(want.cid, classes[index].cid, 16);
        want.cardinality = 0x7FFFFFFF;
        text(want.category, classes[index].category);
        text(want.name, "Orrin Vale");
        host::PClassInfo got;
        std::memset(&got, 0xAB, sizeof got);
        ASSERT_EQ(factory->getClassInfo(index, &got), host::kResultOk);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0);

        host::PClassInfo2 want2{};
        std::memcpy(want2.cid, classes[index].cid, 16);
        want2.cardinality = 0x7FFFFFFF;
        text(want2.category, classes[index].category);
        text(want2.name, "Orrin Vale");
        want2.classFlags = 0;
        text(want2.subCategories, classes[index].sub_categories);
        text(want2.vendor, "Brenik Software");
        text(want2.version, "0.1.7");
        text(want2.sdkVersion, "VST 3.8.1");
        host::PClassInfo2 got2;
        std::memset(&got2, 0xAB, sizeof got2);
        ASSERT_EQ(factory->getClassInfo2(index, &got2), host::kResultOk);
        EXPECT_EQ(std::memcmp(&got2, &want2, sizeof want2), 0);
    }
}

TEST_F(LoadedModule, EveryFactoryIsDistinctAndEachReleasesToZero) {
    auto* second = static_cast<host::IPluginFactory2*>(module_->factory());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(static_cast<void*>(second), static_cast<void*>(factory));
    EXPECT_EQ(second->addRef(), 2u);
    EXPECT_EQ(second->release(), 1u);
    EXPECT_EQ(second->release(), 0u);

    void* obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->queryInterface(as_id(host::uid::IPluginFactory3), &obj), host::kNoInterface);
    EXPECT_EQ(obj, nullptr);
    for (const auto* iid : {&host::uid::FUnknown, &host::uid::IPluginFactory, &host::uid::IPluginFactory2}) {
        ASSERT_EQ(factory->queryInterface(as_id(*iid), &obj), host::kResultOk);
        EXPECT_EQ(obj, static_cast<void*>(factory));
        EXPECT_EQ(factory->release(), 1u);
    }
}

// Every refused call leaves the result null and nothing alive (the sanitizer
// build's leak check sees what a refused construction kept).
TEST_F(LoadedModule, BadCallsAreRefusedWithNothingReturned) {
    struct Case {
        const char* what;
        const char* cid;
        const char* iid;
        bool with_result;
        host::tresult answer;
    };
    const Case cases[] = {
        {"null class", nullptr, as_id(host::uid::IComponent), true, host::kInvalidArgument},
        {"null interface", as_id(kProcessorCid), nullptr, true, host::kInvalidArgument},
        {"null result", as_id(kProcessorCid), as_id(host::uid::IComponent), false, host::kInvalidArgument},
        {"unknown class", as_id(kUnknownCid), as_id(host::uid::IComponent), true, host::kNoInterface},
        {"factory's id as class", as_id(host::uid::IPluginFactory), as_id(host::uid::FUnknown), true,
         host::kNoInterface},
        {"processor as controller", as_id(kProcessorCid), as_id(host::uid::IEditController), true, host::kNoInterface},
        {"controller as component", as_id(kControllerCid), as_id(host::uid::IComponent), true, host::kNoInterface},
        {"processor, unknown interface", as_id(kProcessorCid), as_id(kUnknownCid), true, host::kNoInterface},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* obj = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(factory->createInstance(c.cid, c.iid, c.with_result ? &obj : nullptr), c.answer);
        if (c.with_result && c.cid != nullptr && c.iid != nullptr) {
            EXPECT_EQ(obj, nullptr);
        } else {
            EXPECT_EQ(obj, reinterpret_cast<void*>(0x1)) << "nothing is written before the checks";
        }
    }

    host::PClassInfo info{};
    host::PClassInfo2 info2{};
    for (std::int32_t index : {-1, 2, 0x7FFFFFFF}) {
        EXPECT_EQ(factory->getClassInfo(index, &info), host::kInvalidArgument);
        EXPECT_EQ(factory->getClassInfo2(index, &info2), host::kInvalidArgument);
    }
    EXPECT_EQ(factory->getClassInfo(0, nullptr), host::kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo2(1, nullptr), host::kInvalidArgument);
    EXPECT_EQ(factory->getFactoryInfo(nullptr), host::kInvalidArgument);
}

TEST_F(LoadedModule, CreatedObjectsAreHeldOnlyByTheHost) {
    void* obj = nullptr;
    ASSERT_EQ(factory->createInstance(as_id(kControllerCid), as_id(host::uid::IEditController), &obj), host::kResultOk);
    auto* controller = static_cast<host::IEditController*>(obj);
    EXPECT_EQ(controller->release(), 0u);

    host::IComponent* processor = make_processor();
    ASSERT_NE(processor, nullptr);
    char controller_class[16] = {};
    ASSERT_EQ(processor->getControllerClassId(controller_class), host::kResultOk);
    EXPECT_EQ(std::memcmp(controller_class, kControllerCid, 16), 0);
    void* audio = nullptr;
    ASSERT_EQ(processor->queryInterface(as_id(host::uid::IAudioProcessor), &audio), host::kResultOk);
    EXPECT_EQ(static_cast<host::IAudioProcessor*>(audio)->release(), 1u);
    EXPECT_EQ(processor->release(), 0u);
}

}  // namespace
}  // namespace orrin::plugin::testing
