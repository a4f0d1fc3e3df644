// Every identifier, slot and record layout, once from the plug-in's
// declarations and once from the host kit's, against the published values.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "orrin/plugin/interface/vst3.hpp"
#include "orrin/plugin/testing/host_abi.hpp"

namespace orrin::plugin {
namespace {

namespace host = testing::host;

// Writes 16 bytes as uppercase hex in four groups, the form the published strings in the table
// use. The bytes come out in memory order with no swapping, so an identifier with C0 00 00 00
// stored as 00 00 00 C0 would give a different string and fail. The pointer must lead to at least
// 16 readable bytes; there is no length to check.
std::string hex(const unsigned char* bytes) {
    std::string out;
    char digits[3];
    for (int i = 0; i < 16; ++i) {
        // A space goes in before bytes 4, 8 and 12 but not before byte 0 or after byte 15, so the
        // result has 32 digits and 3 spaces. One more space at either end would fail the exact
        // comparison below.
        if (i > 0 && i % 4 == 0) out += ' ';
        // The element type is unsigned char, so byte C0 is passed as 192 and prints as two digits.
        // A signed char would be widened to a negative int and print as FFFFFFC0, which does not
        // fit in digits.
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        out += digits;
    }
    return out;
}

// One interface identifier seen from three sides. The two identifiers are held by reference, so
// the rows compare the declared constants themselves and not copies of them.
struct IdentifierRow {
    const char* name;
    const vst::Iid& ours;
    const host::Uid& kit;
    const char* published;
};

// Both sides are checked against a literal, not just against each other: a wrong byte copied from
// one set of declarations to the other would keep the two equal and still differ from what other
// hosts ask for. For the same reason a new row needs its string from the reference, not from
// printing either constant.
TEST(InterfaceTables, IdentifiersHaveTheirPublishedBytesOnBothSides) {
    const IdentifierRow rows[] = {
        {"FUnknown", vst::iid::FUnknown, host::uid::FUnknown, "00000000 00000000 C0000000 00000046"},
        {"IPluginBase", vst::iid::IPluginBase, host::uid::IPluginBase, "22888DDB 156E45AE 8358B348 08190625"},
        {"IPluginFactory", vst::iid::IPluginFactory, host::uid::IPluginFactory, "7A4D811C 52114A1F AED9D2EE 0B43BF9F"},
        {"IPluginFactory2", vst::iid::IPluginFactory2, host::uid::IPluginFactory2,
         "0007B650 F24B4C0B A464EDB9 F00B2ABB"},
        {"IPluginFactory3", vst::iid::IPluginFactory3, host::uid::IPluginFactory3,
         "4555A2AB C1234E57 9B122910 36878931"},
        {"IComponent", vst::iid::IComponent, host::uid::IComponent, "E831FF31 F2D54301 928EBBEE 25697802"},
        {"IAudioProcessor", vst::iid::IAudioProcessor, host::uid::IAudioProcessor,
         "42043F99 B7DA453C A569E79D 9AAEC33D"},
        {"IProcessContextRequirements", vst::iid::IProcessContextRequirements, host::uid::IProcessContextRequirements,
         "2A654303 EF764E3D 95B5FE83 730EF6D0"},
        {"IConnectionPoint", vst::iid::IConnectionPoint, host::uid::IConnectionPoint,
         "70A4156F 6E6E4026 989148BF AA60D8D1"},
        {"IEditController", vst::iid::IEditController, host::uid::IEditController,
         "DCD7BBE3 7742448D A874AACC 979C759E"},
        {"IEditController2", vst::iid::IEditController2, host::uid::IEditController2,
         "7F4EFE59 F3204967 AC27A3AE AFB63038"},
        {"INoteExpressionController", vst::iid::INoteExpressionController, host::uid::INoteExpressionController,
         "B7F8F859 41234872 91169581 4F3721A3"},
        {"IMidiMapping", vst::iid::IMidiMapping, host::uid::IMidiMapping, "DF0FF9F7 49B74669 B63AB732 7ADBF5E5"},
        {"IUnitInfo", vst::iid::IUnitInfo, host::uid::IUnitInfo, "3D4BD6B5 913A4FD2 A886E768 A5EB92C1"},
        {"IPlugView", vst::iid::IPlugView, host::uid::IPlugView, "5BC32507 D06049EA A6151B52 2B755B29"},
        {"IPlugViewContentScaleSupport", vst::iid::IPlugViewContentScaleSupport,
         host::uid::IPlugViewContentScaleSupport, "65ED9690 8AC44525 8AADEF7A 72EA703F"},
        {"IPlugFrame", vst::iid::IPlugFrame, host::uid::IPlugFrame, "367FAF01 AFA94693 8D4DA2A0 ED0882A3"},
        {"IRunLoop", vst::iid::IRunLoop, host::uid::IRunLoop, "18C35366 97764F1A 9C5B8385 7A871389"},
        {"ITimerHandler", vst::iid::ITimerHandler, host::uid::ITimerHandler, "10BDD94F 41424774 821FAD8F ECA72CA9"},
        {"IEventHandler", vst::iid::IEventHandler, host::uid::IEventHandler, "561E65C9 13A0496F 813A2C35 654D7983"},
        {"IBStream", vst::iid::IBStream, host::uid::IBStream, "C3BF6EA2 30994752 9B6BF990 1EE33E9B"},
        {"IMessage", vst::iid::IMessage, host::uid::IMessage, "936F033B C6C047DB BB0882F8 13C1E613"},
        {"IAttributeList", vst::iid::IAttributeList, host::uid::IAttributeList, "1E5F0AEB CC7F4533 A2540114 73F8CBB0"},
        {"IHostApplication", vst::iid::IHostApplication, host::uid::IHostApplication,
         "58E595CC DB2D4969 8B6AAF8C 36A664E5"},
        {"IComponentHandler", vst::iid::IComponentHandler, host::uid::IComponentHandler,
         "93A0BEA3 0BD045DB 8E890B0C C1E46AC6"},
        {"IComponentHandler2", vst::iid::IComponentHandler2, host::uid::IComponentHandler2,
         "F040B4B3 A36045EC ABCDC045 B4D5A2CC"},
        {"IEventList", vst::iid::IEventList, host::uid::IEventList, "3A2C4214 346349FE B2C4F397 B9695A44"},
        {"IParameterChanges", vst::iid::IParameterChanges, host::uid::IParameterChanges,
         "A4779663 0BB64A56 B44384A8 466FEB9D"},
        {"IParamValueQueue", vst::iid::IParamValueQueue, host::uid::IParamValueQueue,
         "01263A18 ED074F6F 98C9D356 4686F9BA"},
        // "BrenikOVEDIT" then 00 00 00 01.
        {"private editor", vst::iid::PrivateEditor, host::uid::PrivateEditor, "4272656E 696B4F56 45444954 00000001"},
    };
    for (const IdentifierRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hex(row.ours.bytes.data()), row.published);
        EXPECT_EQ(hex(row.kit), row.published);
        // Calls the comparison helper with raw kit bytes and the plug-in's type. If the two lines
        // above pass and this one fails, the helper is the place to look and not the constants.
        EXPECT_TRUE(vst::same_iid(row.kit, row.ours));
    }
    // Distinct identifiers: a lookup can never answer one for another.
    for (const IdentifierRow& a : rows) {
        for (const IdentifierRow& b : rows) {
            // Rows are told apart by address. Skipping pairs with equal contents would also skip
            // the duplicates this loop looks for.
            if (&a != &b) {
                // Only the plug-in's constants are compared. If two of the kit's were equal, they
                // could not both match different strings above, so the test would still fail.
                EXPECT_FALSE(a.ours == b.ours) << a.name << " " << b.name;
            }
        }
    }
}

// Positions count table entries from 0, not bytes, with inherited methods first. The three
// FUnknown methods take 0 to 2, so an interface that extends it directly starts its own methods at
// 3. A caller in another binary reaches a method by this number alone, never by its name.
struct SlotRow {
    const char* name;
    std::size_t ours;
    std::size_t kit;
    std::size_t published;
};

// Builds a row from the plug-in's table type and the kit's class. SLOT(IComponentVtbl, IComponent,
// setActive, 11) gets the name IComponent::setActive, the position of setActive in
// vst::IComponentVtbl, the position behind &host::IComponent::setActive and the number 11. One
// method argument serves both lookups, so the table member and the kit's virtual function must be
// spelled alike. The namespaces are added here, so the arguments are written without them.
#define SLOT(ours_table, kit_class, method, published)                    \
    SlotRow {                                                             \
#kit_class "::" #method, ORRIN_VST_SLOT(vst::ours_table, method), \
            host::virtual_slot(&host::kit_class::method), published       \
    }

// A method in the wrong place can still compile, and the caller then runs another function with
// arguments meant for the first. The numbers belong to an interface and not to a method name:
// setState is entry 12 of IComponent but 6 of IEditController. Inherited methods count too:
// getClassInfo2 is 7 because the four methods of the older factory fill 3 to 6, and
// getControllerClassId is 5 because initialize and terminate come before it.
TEST(InterfaceTables, EverySlotSitsWhereTheReferenceDeclaresIt) {
    const SlotRow rows[] = {
        // FUnknown, through one table of each side.
        {"FUnknown::queryInterface", ORRIN_VST_SLOT(vst::FUnknownVtbl, queryInterface),
         host::virtual_slot(&host::FUnknown::queryInterface), 0},
        {"FUnknown::addRef", ORRIN_VST_SLOT(vst::FUnknownVtbl, addRef), host::virtual_slot(&host::FUnknown::addRef), 1},
        {"FUnknown::release", ORRIN_VST_SLOT(vst::FUnknownVtbl, release), host::virtual_slot(&host::FUnknown::release),
         2},
        SLOT(IPluginFactory2Vtbl, IPluginFactory2, getFactoryInfo, 3),
        SLOT(IPluginFactory2Vtbl, IPluginFactory2, countClasses, 4),
        SLOT(IPluginFactory2Vtbl, IPluginFactory2, getClassInfo, 5),
        SLOT(IPluginFactory2Vtbl, IPluginFactory2, createInstance, 6),
        SLOT(IPluginFactory2Vtbl, IPluginFactory2, getClassInfo2, 7),
        SLOT(IComponentVtbl, IComponent, initialize, 3),
        SLOT(IComponentVtbl, IComponent, terminate, 4),
        SLOT(IComponentVtbl, IComponent, getControllerClassId, 5),
        SLOT(IComponentVtbl, IComponent, setIoMode, 6),
        SLOT(IComponentVtbl, IComponent, getBusCount, 7),
        SLOT(IComponentVtbl, IComponent, getBusInfo, 8),
        SLOT(IComponentVtbl, IComponent, getRoutingInfo, 9),
        SLOT(IComponentVtbl, IComponent, activateBus, 10),
        SLOT(IComponentVtbl, IComponent, setActive, 11),
        SLOT(IComponentVtbl, IComponent, setState, 12),
        SLOT(IComponentVtbl, IComponent, getState, 13),
        SLOT(IAudioProcessorVtbl, IAudioProcessor, setBusArrangements, 3),
        SLOT(IAudioProcessorVtbl, IAudioProcessor, getBusArrangement, 4),
        SLOT(IAudioProcessorVtbl, IAudioProcessor, canProcessSampleSize, 5),
        SLOT(IAudioProcessorVtbl, IAudioProcessor, getLatencySamples, 6),
        SLOT(IAudioProcessorVtbl, IAudioProcessor, setupProcessing, 7),
        SLOT(IAudioProcessorVtbl, IAudioProcessor, setProcessing, 8),
        SLOT(IAudioProcessorVtbl, IAudioProcessor, process, 9),
        SLOT(IAudioProcessorVtbl, IAudioProcessor, getTailSamples, 10),
        SLOT(IProcessContextRequirementsVtbl, IProcessContextRequirements, getProcessContextRequirements, 3),
        SLOT(IConnectionPointVtbl, IConnectionPoint, connect, 3),
        SLOT(IConnectionPointVtbl, IConnectionPoint, disconnect, 4),
        SLOT(IConnectionPointVtbl, IConnectionPoint, notify, 5),
        SLOT(IEditControllerVtbl, IEditController, initialize, 3),
        SLOT(IEditControllerVtbl, IEditController, terminate, 4),
        SLOT(IEditControllerVtbl, IEditController, setComponentState, 5),
        SLOT(IEditControllerVtbl, IEditController, setState, 6),
        SLOT(IEditControllerVtbl, IEditController, getState, 7),
        SLOT(IEditControllerVtbl, IEditController, getParameterCount, 8),
        SLOT(IEditControllerVtbl, IEditController, getParameterInfo, 9),
        SLOT(IEditControllerVtbl, IEditController, getParamStringByValue, 10),
        SLOT(IEditControllerVtbl, IEditController, getParamValueByString, 11),
        SLOT(IEditControllerVtbl, IEditController, normalizedParamToPlain, 12),
        SLOT(IEditControllerVtbl, IEditController, plainParamToNormalized, 13),
        SLOT(IEditControllerVtbl, IEditController, getParamNormalized, 14),
        SLOT(IEditControllerVtbl, IEditController, setParamNormalized, 15),
        SLOT(IEditControllerVtbl, IEditController, setComponentHandler, 16),
        SLOT(IEditControllerVtbl, IEditController, createView, 17),
        SLOT(INoteExpressionControllerVtbl, INoteExpressionController, getNoteExpressionCount, 3),
        SLOT(INoteExpressionControllerVtbl, INoteExpressionController, getNoteExpressionInfo, 4),
        SLOT(INoteExpressionControllerVtbl, INoteExpressionController, getNoteExpressionStringByValue, 5),
        SLOT(INoteExpressionControllerVtbl, INoteExpressionController, getNoteExpressionValueByString, 6),
        SLOT(IMidiMappingVtbl, IMidiMapping, getMidiControllerAssignment, 3),
        SLOT(IUnitInfoVtbl, IUnitInfo, getUnitCount, 3),
        SLOT(IUnitInfoVtbl, IUnitInfo, getUnitInfo, 4),
        SLOT(IUnitInfoVtbl, IUnitInfo, getProgramListCount, 5),
        SLOT(IUnitInfoVtbl, IUnitInfo, getProgramListInfo, 6),
        SLOT(IUnitInfoVtbl, IUnitInfo, getProgramName, 7),
        SLOT(IUnitInfoVtbl, IUnitInfo, getProgramInfo, 8),
        SLOT(IUnitInfoVtbl, IUnitInfo, hasProgramPitchNames, 9),
        SLOT(IUnitInfoVtbl, IUnitInfo, getProgramPitchName, 10),
        SLOT(IUnitInfoVtbl, IUnitInfo, getSelectedUnit, 11),
        SLOT(IUnitInfoVtbl, IUnitInfo, selectUnit, 12),
        SLOT(IUnitInfoVtbl, IUnitInfo, getUnitByBus, 13),
        SLOT(IUnitInfoVtbl, IUnitInfo, setUnitProgramData, 14),
        SLOT(IPrivateEditorVtbl, IPrivateEditor, submitRequest, 3),
        SLOT(IPrivateEditorVtbl, IPrivateEditor, takeResponse, 4),
        SLOT(IPrivateEditorVtbl, IPrivateEditor, abandonRequest, 5),
        SLOT(IPlugViewVtbl, IPlugView, isPlatformTypeSupported, 3),
        SLOT(IPlugViewVtbl, IPlugView, attached, 4),
        SLOT(IPlugViewVtbl, IPlugView, removed, 5),
        SLOT(IPlugViewVtbl, IPlugView, onWheel, 6),
        SLOT(IPlugViewVtbl, IPlugView, onKeyDown, 7),
        SLOT(IPlugViewVtbl, IPlugView, onKeyUp, 8),
        SLOT(IPlugViewVtbl, IPlugView, getSize, 9),
        SLOT(IPlugViewVtbl, IPlugView, onSize, 10),
        SLOT(IPlugViewVtbl, IPlugView, onFocus, 11),
        SLOT(IPlugViewVtbl, IPlugView, setFrame, 12),
        SLOT(IPlugViewVtbl, IPlugView, canResize, 13),
        SLOT(IPlugViewVtbl, IPlugView, checkSizeConstraint, 14),
        SLOT(IPlugViewContentScaleSupportVtbl, IPlugViewContentScaleSupport, setContentScaleFactor, 3),
        SLOT(ITimerHandlerVtbl, ITimerHandler, onTimer, 3),
        SLOT(IEventHandlerVtbl, IEventHandler, onFDIsSet, 3),
        // Host interfaces.
        SLOT(IBStreamVtbl, IBStream, read, 3),
        SLOT(IBStreamVtbl, IBStream, write, 4),
        SLOT(IBStreamVtbl, IBStream, seek, 5),
        SLOT(IBStreamVtbl, IBStream, tell, 6),
        SLOT(IMessageVtbl, IMessage, getMessageID, 3),
        SLOT(IMessageVtbl, IMessage, setMessageID, 4),
        SLOT(IMessageVtbl, IMessage, getAttributes, 5),
        SLOT(IAttributeListVtbl, IAttributeList, setInt, 3),
        SLOT(IAttributeListVtbl, IAttributeList, getInt, 4),
        SLOT(IAttributeListVtbl, IAttributeList, setFloat, 5),
        SLOT(IAttributeListVtbl, IAttributeList, getFloat, 6),
        SLOT(IAttributeListVtbl, IAttributeList, setString, 7),
        SLOT(IAttributeListVtbl, IAttributeList, getString, 8),
        SLOT(IAttributeListVtbl, IAttributeList, setBinary, 9),
        SLOT(IAttributeListVtbl, IAttributeList, getBinary, 10),
        SLOT(IHostApplicationVtbl, IHostApplication, getName, 3),
        SLOT(IHostApplicationVtbl, IHostApplication, createInstance, 4),
        SLOT(IComponentHandlerVtbl, IComponentHandler, beginEdit, 3),
        SLOT(IComponentHandlerVtbl, IComponentHandler, performEdit, 4),
        SLOT(IComponentHandlerVtbl, IComponentHandler, endEdit, 5),
        SLOT(IComponentHandlerVtbl, IComponentHandler, restartComponent, 6),
        SLOT(IComponentHandler2Vtbl, IComponentHandler2, setDirty, 3),
        SLOT(IComponentHandler2Vtbl, IComponentHandler2, requestOpenEditor, 4),
        SLOT(IComponentHandler2Vtbl, IComponentHandler2, startGroupEdit, 5),
        SLOT(IComponentHandler2Vtbl, IComponentHandler2, finishGroupEdit, 6),
        SLOT(IPlugFrameVtbl, IPlugFrame, resizeView, 3),
        // The reference lists the run loop's methods in this order, not as the
        // plug-in's overview names them.
        SLOT(IRunLoopVtbl, IRunLoop, registerEventHandler, 3),
        SLOT(IRunLoopVtbl, IRunLoop, unregisterEventHandler, 4),
        SLOT(IRunLoopVtbl, IRunLoop, registerTimer, 5),
        SLOT(IRunLoopVtbl, IRunLoop, unregisterTimer, 6),
        SLOT(IEventListVtbl, IEventList, getEventCount, 3),
        SLOT(IEventListVtbl, IEventList, getEvent, 4),
        SLOT(IEventListVtbl, IEventList, addEvent, 5),
        SLOT(IParameterChangesVtbl, IParameterChanges, getParameterCount, 3),
        SLOT(IParameterChangesVtbl, IParameterChanges, getParameterData, 4),
        SLOT(IParameterChangesVtbl, IParameterChanges, addParameterData, 5),
        SLOT(IParamValueQueueVtbl, IParamValueQueue, getParameterId, 3),
        SLOT(IParamValueQueueVtbl, IParamValueQueue, getPointCount, 4),
        SLOT(IParamValueQueueVtbl, IParamValueQueue, getPoint, 5),
        SLOT(IParamValueQueueVtbl, IParamValueQueue, addPoint, 6),
    };
    // Swapping two methods shows up as two failing rows. If setActive and setState changed places,
    // the first would report 12 against 11 and the second 11 against 12.
    for (const SlotRow& row : rows) {
        EXPECT_EQ(row.ours, row.published) << row.name << " (plug-in)";
        EXPECT_EQ(row.kit, row.published) << row.name << " (kit)";
    }
}
#undef SLOT

// Shared by sizes and offsets: the three numbers are a sizeof in a SIZE row and a byte offset in a
// FIELD row, so one loop can check both.
struct LayoutRow {
    const char* name;
    std::size_t ours;
    std::size_t kit;
    std::size_t published;
};

// The record must have the same name in both namespaces. The total also covers padding at the end,
// which no field offset shows; it sets the step from one element to the next when records lie in
// an array.
#define SIZE(record, published) \
    LayoutRow { #record, sizeof(vst::record), sizeof(host::record), published }
// Neighbouring string literals join, so FIELD(BusInfo, name, 12) is reported as BusInfo.name.
// offsetof is only guaranteed for standard-layout types, so giving one of these records a virtual
// function would put its rows outside that guarantee.
#define FIELD(record, field, published) \
    LayoutRow { #record "." #field, offsetof(vst::record, field), offsetof(host::record, field), published }

// Records cross the binary interface as plain memory, and each side reads a field at the offset
// its own declaration gives. Offset rows are needed next to size rows because two fields of the
// same width can trade places and leave the size as it was: inputs and outputs of ProcessData
// could be swapped within the same 80 bytes.
TEST(InterfaceTables, RecordsHaveThePublishedSizesAndReadOffsets) {
    // ParameterInfo shows how the numbers add up: 4 bytes, three strings of 256 bytes from 4, 260
    // and 516, stepCount at 772, an 8-byte default at 776, then 4 bytes each at 784 and 788, 792
    // in all. Padding counts too. ProcessSetup has its block size at 8 and its sample rate at 16,
    // because an 8-byte value is aligned to 8 here, which leaves 12 to 15 unused. ProcessData
    // steps from numOutputs at 16 to a pointer at 24 in the same way, so its numbers hold for
    // 64-bit pointers.
    const LayoutRow rows[] = {
        SIZE(ViewRect, 16),
        FIELD(ViewRect, bottom, 12),
        SIZE(PFactoryInfo, 452),
        FIELD(PFactoryInfo, url, 64),
        FIELD(PFactoryInfo, email, 320),
        FIELD(PFactoryInfo, flags, 448),
        SIZE(PClassInfo, 116),
        FIELD(PClassInfo, cardinality, 16),
        FIELD(PClassInfo, category, 20),
        FIELD(PClassInfo, name, 52),
        SIZE(PClassInfo2, 440),
        FIELD(PClassInfo2, classFlags, 116),
        FIELD(PClassInfo2, subCategories, 120),
        FIELD(PClassInfo2, vendor, 248),
        FIELD(PClassInfo2, version, 312),
        FIELD(PClassInfo2, sdkVersion, 376),
        SIZE(BusInfo, 276),
        FIELD(BusInfo, channelCount, 8),
        FIELD(BusInfo, name, 12),
        FIELD(BusInfo, busType, 268),
        FIELD(BusInfo, flags, 272),
        SIZE(RoutingInfo, 12),
        SIZE(ParameterInfo, 792),
        FIELD(ParameterInfo, title, 4),
        FIELD(ParameterInfo, shortTitle, 260),
        FIELD(ParameterInfo, units, 516),
        FIELD(ParameterInfo, stepCount, 772),
        FIELD(ParameterInfo, defaultNormalizedValue, 776),
        FIELD(ParameterInfo, unitId, 784),
        FIELD(ParameterInfo, flags, 788),
        SIZE(UnitInfo, 268),
        FIELD(UnitInfo, name, 8),
        FIELD(UnitInfo, programListId, 264),
        SIZE(ProgramListInfo, 264),
        FIELD(ProgramListInfo, programCount, 260),
        SIZE(NoteExpressionTypeInfo, 816),
        FIELD(NoteExpressionTypeInfo, title, 4),
        FIELD(NoteExpressionTypeInfo, units, 516),
        FIELD(NoteExpressionTypeInfo, unitId, 772),
        FIELD(NoteExpressionTypeInfo, valueDesc, 776),
        FIELD(NoteExpressionTypeInfo, associatedParameterId, 808),
        FIELD(NoteExpressionTypeInfo, flags, 812),
        SIZE(ProcessSetup, 24),
        FIELD(ProcessSetup, symbolicSampleSize, 4),
        FIELD(ProcessSetup, maxSamplesPerBlock, 8),
        FIELD(ProcessSetup, sampleRate, 16),
        SIZE(AudioBusBuffers, 24),
        FIELD(AudioBusBuffers, silenceFlags, 8),
        FIELD(AudioBusBuffers, channelBuffers32, 16),
        SIZE(ProcessData, 80),
        FIELD(ProcessData, symbolicSampleSize, 4),
        FIELD(ProcessData, numSamples, 8),
        FIELD(ProcessData, numInputs, 12),
        FIELD(ProcessData, numOutputs, 16),
        FIELD(ProcessData, inputs, 24),
        FIELD(ProcessData, outputs, 32),
        FIELD(ProcessData, inputParameterChanges, 40),
        FIELD(ProcessData, outputParameterChanges, 48),
        FIELD(ProcessData, inputEvents, 56),
        FIELD(ProcessData, outputEvents, 64),
        FIELD(ProcessData, processContext, 72),
        SIZE(ProcessContext, 112),
        FIELD(ProcessContext, sampleRate, 8),
        FIELD(ProcessContext, projectTimeMusic, 40),
        FIELD(ProcessContext, tempo, 72),
        FIELD(ProcessContext, timeSigNumerator, 80),
        FIELD(ProcessContext, samplesToNextClock, 104),
        SIZE(Event, 48),
        FIELD(Event, sampleOffset, 4),
        FIELD(Event, ppqPosition, 8),
        FIELD(Event, flags, 16),
        FIELD(Event, type, 18),
    };
    for (const LayoutRow& row : rows) {
        EXPECT_EQ(row.ours, row.published) << row.name << " (plug-in)";
        EXPECT_EQ(row.kit, row.published) << row.name << " (kit)";
    }
    // The union members of an event, from the payload start (the kit writes
    // them by these offsets).
    const LayoutRow members[] = {
        {"noteOn.tuning", offsetof(vst::NoteOnEvent, tuning), 4, 4},
        {"noteOn.velocity", offsetof(vst::NoteOnEvent, velocity), 8, 8},
        {"noteOn.noteId", offsetof(vst::NoteOnEvent, noteId), 16, 16},
        {"noteOff.noteId", offsetof(vst::NoteOffEvent, noteId), 8, 8},
        {"polyPressure.pressure", offsetof(vst::PolyPressureEvent, pressure), 4, 4},
        {"polyPressure.noteId", offsetof(vst::PolyPressureEvent, noteId), 8, 8},
        {"noteExpressionValue.noteId", offsetof(vst::NoteExpressionValueEvent, noteId), 4, 4},
        {"noteExpressionValue.value", offsetof(vst::NoteExpressionValueEvent, value), 8, 8},
        {"data.bytes", offsetof(vst::DataEvent, bytes), 8, 8},
        {"midiCCOut.controlNumber", offsetof(vst::LegacyMIDICCOutEvent, controlNumber), 0, 0},
        {"union", offsetof(vst::Event, noteOn), offsetof(host::Event, payload), 24},
    };
    // Offsets here count from the start of the payload, which the last row puts at byte 24:
    // noteOn.velocity at 8 is byte 32 of the event and noteOn.noteId at 16 is byte 40, inside the
    // 48 checked above. Apart from the union row, the kit column holds a plain number and not an
    // offsetof, so the plug-in column is the one computed from a struct.
    for (const LayoutRow& row : members) {
        EXPECT_EQ(row.ours, row.published) << row.name << " (plug-in)";
        EXPECT_EQ(row.kit, row.published) << row.name << " (kit)";
    }
}
#undef SIZE
#undef FIELD

// A result code crosses to the other side as a bare number, so the names have to stand for these
// values and not just differ from one another. On Windows the interface uses COM values instead,
// where kNoInterface is E_NOINTERFACE, so these expectations do not carry over to it.
TEST(InterfaceTables, ResultCodesAndWidthsAreTheLinuxOnes) {
    EXPECT_EQ(vst::kNoInterface, -1);
    EXPECT_EQ(vst::kResultOk, 0);
    // Success and true share 0, so a caller can't tell them apart, while false is 1. Code that
    // takes any nonzero result as an error would therefore take a plain no for one too.
    EXPECT_EQ(vst::kResultTrue, 0);
    EXPECT_EQ(vst::kResultFalse, 1);
    EXPECT_EQ(vst::kInvalidArgument, 2);
    EXPECT_EQ(vst::kNotImplemented, 3);
    EXPECT_EQ(vst::kOutOfMemory, 6);
    // The kit has constants of its own. The plug-in's were compared with literals above, so
    // equality here ties the kit's to -1 and 6 as well.
    EXPECT_EQ(host::kNoInterface, vst::kNoInterface);
    EXPECT_EQ(host::kOutOfMemory, vst::kOutOfMemory);
    // Checked at compile time, so a wrong width stops this test program from building. The widths
    // fit the tables above: String128 is 128 units of 2 bytes, the 256 that each string takes in
    // ParameterInfo, and a TUID has the 16 bytes that hex() reads.
    static_assert(sizeof(vst::TBool) == 1 && sizeof(vst::TChar) == 2 && sizeof(vst::ParamID) == 4 &&
                  sizeof(vst::ParamValue) == 8 && sizeof(vst::String128) == 256 && sizeof(vst::TUID) == 16);
}

}  // namespace
}  // namespace orrin::plugin
