/*
 * Offers a VST 3 host two classes, the processor at index 0 and the edit controller at index 1,
 * and creates either one by its class id. A host reads the class count and infos, then passes an
 * id to create_instance, which builds the object and asks it for the wanted interface. The table's
 * functions ignore the factory pointer, so they share no state through it.
 */
#include "orrin/plugin/factory/factory.hpp"

#include <cstring>
#include <exception>
#include <span>

#include "orrin/plugin/controller/edit_controller.hpp"
#include "orrin/plugin/processor/processor.hpp"
#include "orrin/plugin/strings/text.hpp"

#ifndef ORRIN_PLUGIN_VENDOR_URL
#define ORRIN_PLUGIN_VENDOR_URL ""
#endif

namespace orrin::plugin {
namespace {

using F = FactoryObject;
// Has to agree with the index tests below, which take 0 as the processor and any other index as
// the controller.
constexpr vst::int32 kClassCount = 2;
constexpr char kProcessorCategory[] = "Audio Module Class";
constexpr char kControllerCategory[] = "Component Controller Class";
constexpr char kProcessorSubCategories[] = "Instrument|Synth";

// N is deduced from the array, so the writer gets the field's real size and a caller cannot pass a
// wrong one.
template <std::size_t N>
void put(std::string_view text, vst::char8 (&field)[N]) noexcept {
    write_char8(text, std::span<vst::char8>(field, N));
}

bool valid_index(vst::int32 index) noexcept { return index >= 0 && index < kClassCount; }

// A template because both class info structures have these fields. Callers check the index first,
// since any value but 0 would be described as the controller.
template <class Info>
void fill_common(vst::int32 index, Info& info) noexcept {
    const vst::Iid& cid = index == 0 ? kProcessorClassId : kControllerClassId;
    std::memcpy(info.cid, cid.bytes.data(), 16);
    info.cardinality = vst::kManyInstances;
    put(index == 0 ? kProcessorCategory : kControllerCategory, info.category);
    put(kPluginName, info.name);
}

vst::tresult get_factory_info(vst::IPluginFactory2*, vst::PFactoryInfo* info) {
    if (info == nullptr) return vst::kInvalidArgument;
    put(kVendor, info->vendor);
    put(ORRIN_PLUGIN_VENDOR_URL, info->url);
    std::memset(info->email, 0, sizeof info->email);
    info->flags = vst::kFactoryUnicode;
    return vst::kResultOk;
}

vst::int32 count_classes(vst::IPluginFactory2*) { return kClassCount; }

vst::tresult get_class_info(vst::IPluginFactory2*, vst::int32 index, vst::PClassInfo* info) {
    if (info == nullptr || !valid_index(index)) return vst::kInvalidArgument;
    fill_common(index, *info);
    return vst::kResultOk;
}

vst::tresult get_class_info2(vst::IPluginFactory2*, vst::int32 index, vst::PClassInfo2* info) {
    if (info == nullptr || !valid_index(index)) return vst::kInvalidArgument;
    fill_common(index, *info);
    info->classFlags = 0;
    put(index == 0 ? kProcessorSubCategories : "", info->subCategories);
    put(kVendor, info->vendor);
    put(kPluginVersion, info->version);
    put(kSdkVersion, info->sdkVersion);
    return vst::kResultOk;
}

// The object's own FUnknown, whatever class it is; null when construction
// failed (everything built so far is already dropped).
vst::FUnknown* construct(const vst::char8* cid) {
    if (vst::same_iid(cid, kControllerClassId)) {
        auto controller = controller::create_edit_controller();
        if (!controller) return nullptr;
        // The cast relies on the interface's table starting with the FUnknown slots, which
        // create_instance calls.
        return reinterpret_cast<vst::FUnknown*>(controller.value());
    }
    if (vst::same_iid(cid, kProcessorClassId)) {
        auto processor = create_default_processor();
        if (!processor) return nullptr;
        return reinterpret_cast<vst::FUnknown*>(processor_component(processor.value()));
    }
    return nullptr;
}

vst::tresult create_instance(vst::IPluginFactory2*, vst::FIDString cid, vst::FIDString iid, void** obj) {
    if (cid == nullptr || iid == nullptr || obj == nullptr) return vst::kInvalidArgument;
    *obj = nullptr;
    vst::FUnknown* made = nullptr;
    // An exception must not pass into the host, which calls through a plain function table.
    try {
        made = construct(cid);
    } catch (...) {
        return vst::kResultFalse;
    }
    // An unknown class id and a failed construction both end here.
    if (made == nullptr) return vst::kNoInterface;
    // The host ends up holding the only reference, or none: a refused query
    // destroys the object with the construction reference.
    const vst::tresult answer = made->vtbl->queryInterface(made, iid, obj);
    made->vtbl->release(made);
    return answer;
}

// The host calls by slot position, so the order of these entries is part of the binary interface.
constexpr vst::IPluginFactory2Vtbl kFactoryTable{
    F::unknown_slots<0>(), &get_factory_info, &count_classes, &get_class_info, &create_instance, &get_class_info2,
};

}  // namespace

const std::array<const void*, 1> FactoryTraits::kTables{&kFactoryTable};

vst::IPluginFactory2* create_plugin_factory() { return F::interface<0, vst::IPluginFactory2>(F::create()); }

}  // namespace orrin::plugin
