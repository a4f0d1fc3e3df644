// The plug-in factory: the object a host gets from GetPluginFactory, telling
// the two classes (processor at index 0, edit controller at index 1) and
// creating them. It holds nothing but its count.
#pragma once

#include <array>

#include "orrin/plugin/interface/object.hpp"
#include "orrin/plugin/interface/vst3.hpp"

namespace orrin::plugin {

// The audio processor's class: "BrenikOrriVST3" then 00 01.
inline constexpr vst::Iid kProcessorClassId = vst::Iid::text("BrenikOrriVS", 0x54330001);

inline constexpr char kVendor[] = "Brenik Software";
inline constexpr char kPluginName[] = "Orrin Vale";
inline constexpr char kPluginVersion[] = "0.1.7";
inline constexpr char kSdkVersion[] = "VST 3.8.1";

struct FactoryData {};

struct FactoryTraits {
    using Data = FactoryData;
    static constexpr std::size_t kTableCount = 1;
    static constexpr std::array<Answer, 3> kAnswers{{
        {vst::iid::FUnknown, 0},
        {vst::iid::IPluginFactory, 0},
        {vst::iid::IPluginFactory2, 0},
    }};
    static const std::array<const void*, 1> kTables;
};
using FactoryObject = Object<FactoryTraits>;

// A new factory with count 1, owned by the caller.
vst::IPluginFactory2* create_plugin_factory();

}  // namespace orrin::plugin
