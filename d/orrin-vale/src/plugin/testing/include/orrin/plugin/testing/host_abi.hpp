// The VST3 interfaces as a C++ host declares them: abstract classes whose
// virtual tables the compiler lays out, identifiers spelled as bytes, and the
// records with their own size checks. Kept apart from the plug-in's header so
// that a wrong slot, byte or offset on one side cannot cancel out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orrin::plugin::testing::host {

using tresult = std::int32_t;
// This is the one negative code here. The other failures are positive, so a test for "less than
// zero" would miss them.
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
// A refusal is 1, not 0, so `if (result)` takes it for success. Compare with kResultOk instead.
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kOutOfMemory = 6;

using TChar = char16_t;
using TBool = std::uint8_t;

// Identifiers, byte by byte as they travel.
using Uid = unsigned char[16];
namespace uid {
// Each constant shares its name with the class it identifies, which works because they sit in the
// nested namespace: uid::FUnknown is sixteen bytes, host::FUnknown is a type.
inline constexpr Uid FUnknown = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
inline constexpr Uid IPluginBase = {0x22, 0x88, 0x8D, 0xDB, 0x15, 0x6E, 0x45, 0xAE,
                                    0x83, 0x58, 0xB3, 0x48, 0x08, 0x19, 0x06, 0x25};
inline constexpr Uid IPluginFactory = {0x7A, 0x4D, 0x81, 0x1C, 0x52, 0x11, 0x4A, 0x1F,
                                       0xAE, 0xD9, 0xD2, 0xEE, 0x0B, 0x43, 0xBF, 0x9F};
inline constexpr Uid IPluginFactory2 = {0x00, 0x07, 0xB6, 0x50, 0xF2, 0x4B, 0x4C, 0x0B,
                                        0xA4, 0x64, 0xED, 0xB9, 0xF0, 0x0B, 0x2A, 0xBB};
inline constexpr Uid IPluginFactory3 = {0x45, 0x55, 0xA2, 0xAB, 0xC1, 0x23, 0x4E, 0x57,
                                        0x9B, 0x12, 0x29, 0x10, 0x36, 0x87, 0x89, 0x31};
inline constexpr Uid IComponent = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                   0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
inline constexpr Uid IAudioProcessor = {0x42, 0x04, 0x3F, 0x99, 0xB7, 0xDA, 0x45, 0x3C,
                                        0xA5, 0x69, 0xE7, 0x9D, 0x9A, 0xAE, 0xC3, 0x3D};
inline constexpr Uid IProcessContextRequirements = {0x2A, 0x65, 0x43, 0x03, 0xEF, 0x76, 0x4E, 0x3D,
                                                    0x95, 0xB5, 0xFE, 0x83, 0x73, 0x0E, 0xF6, 0xD0};
inline constexpr Uid IConnectionPoint = {0x70, 0xA4, 0x15, 0x6F, 0x6E, 0x6E, 0x40, 0x26,
                                         0x98, 0x91, 0x48, 0xBF, 0xAA, 0x60, 0xD8, 0xD1};
inline constexpr Uid IEditController = {0xDC, 0xD7, 0xBB, 0xE3, 0x77, 0x42, 0x44, 0x8D,
                                        0xA8, 0x74, 0xAA, 0xCC, 0x97, 0x9C, 0x75, 0x9E};
inline constexpr Uid IEditController2 = {0x7F, 0x4E, 0xFE, 0x59, 0xF3, 0x20, 0x49, 0x67,
                                         0xAC, 0x27, 0xA3, 0xAE, 0xAF, 0xB6, 0x30, 0x38};
inline constexpr Uid INoteExpressionController = {0xB7, 0xF8, 0xF8, 0x59, 0x41, 0x23, 0x48, 0x72,
                                                  0x91, 0x16, 0x95, 0x81, 0x4F, 0x37, 0x21, 0xA3};
inline constexpr Uid IMidiMapping = {0xDF, 0x0F, 0xF9, 0xF7, 0x49, 0xB7, 0x46, 0x69,
                                     0xB6, 0x3A, 0xB7, 0x32, 0x7A, 0xDB, 0xF5, 0xE5};
inline constexpr Uid IUnitInfo = {0x3D, 0x4B, 0xD6, 0xB5, 0x91, 0x3A, 0x4F, 0xD2,
                                  0xA8, 0x86, 0xE7, 0x68, 0xA5, 0xEB, 0x92, 0xC1};
inline constexpr Uid IPlugView = {0x5B, 0xC3, 0x25, 0x07, 0xD0, 0x60, 0x49, 0xEA,
                                  0xA6, 0x15, 0x1B, 0x52, 0x2B, 0x75, 0x5B, 0x29};
inline constexpr Uid IPlugViewContentScaleSupport = {0x65, 0xED, 0x96, 0x90, 0x8A, 0xC4, 0x45, 0x25,
                                                     0x8A, 0xAD, 0xEF, 0x7A, 0x72, 0xEA, 0x70, 0x3F};
inline constexpr Uid IPlugFrame = {0x36, 0x7F, 0xAF, 0x01, 0xAF, 0xA9, 0x46, 0x93,
                                   0x8D, 0x4D, 0xA2, 0xA0, 0xED, 0x08, 0x82, 0xA3};
inline constexpr Uid IRunLoop = {0x18, 0xC3, 0x53, 0x66, 0x97, 0x76, 0x4F, 0x1A,
                                 0x9C, 0x5B, 0x83, 0x85, 0x7A, 0x87, 0x13, 0x89};
inline constexpr Uid ITimerHandler = {0x10, 0xBD, 0xD9, 0x4F, 0x41, 0x42, 0x47, 0x74,
                                      0x82, 0x1F, 0xAD, 0x8F, 0xEC, 0xA7, 0x2C, 0xA9};
inline constexpr Uid IEventHandler = {0x56, 0x1E, 0x65, 0xC9, 0x13, 0xA0, 0x49, 0x6F,
                                      0x81, 0x3A, 0x2C, 0x35, 0x65, 0x4D, 0x79, 0x83};
inline constexpr Uid IBStream = {0xC3, 0xBF, 0x6E, 0xA2, 0x30, 0x99, 0x47, 0x52,
                                 0x9B, 0x6B, 0xF9, 0x90, 0x1E, 0xE3, 0x3E, 0x9B};
inline constexpr Uid IMessage = {0x93, 0x6F, 0x03, 0x3B, 0xC6, 0xC0, 0x47, 0xDB,
                                 0xBB, 0x08, 0x82, 0xF8, 0x13, 0xC1, 0xE6, 0x13};
inline constexpr Uid IAttributeList = {0x1E, 0x5F, 0x0A, 0xEB, 0xCC, 0x7F, 0x45, 0x33,
                                       0xA2, 0x54, 0x01, 0x14, 0x73, 0xF8, 0xCB, 0xB0};
inline constexpr Uid IHostApplication = {0x58, 0xE5, 0x95, 0xCC, 0xDB, 0x2D, 0x49, 0x69,
                                         0x8B, 0x6A, 0xAF, 0x8C, 0x36, 0xA6, 0x64, 0xE5};
inline constexpr Uid IComponentHandler = {0x93, 0xA0, 0xBE, 0xA3, 0x0B, 0xD0, 0x45, 0xDB,
                                          0x8E, 0x89, 0x0B, 0x0C, 0xC1, 0xE4, 0x6A, 0xC6};
inline constexpr Uid IComponentHandler2 = {0xF0, 0x40, 0xB4, 0xB3, 0xA3, 0x60, 0x45, 0xEC,
                                           0xAB, 0xCD, 0xC0, 0x45, 0xB4, 0xD5, 0xA2, 0xCC};
inline constexpr Uid IEventList = {0x3A, 0x2C, 0x42, 0x14, 0x34, 0x63, 0x49, 0xFE,
                                   0xB2, 0xC4, 0xF3, 0x97, 0xB9, 0x69, 0x5A, 0x44};
inline constexpr Uid IParameterChanges = {0xA4, 0x77, 0x96, 0x63, 0x0B, 0xB6, 0x4A, 0x56,
                                          0xB4, 0x43, 0x84, 0xA8, 0x46, 0x6F, 0xEB, 0x9D};
inline constexpr Uid IParamValueQueue = {0x01, 0x26, 0x3A, 0x18, 0xED, 0x07, 0x4F, 0x6F,
                                         0x98, 0xC9, 0xD3, 0x56, 0x46, 0x86, 0xF9, 0xBA};
// Twelve characters and four number bytes fill the sixteen, leaving no terminator. A string
// comparison would stop at the zero in byte 12 and never see the final 1, so this too has to go
// through same().
inline constexpr Uid PrivateEditor = {'B', 'r', 'e', 'n', 'i', 'k', 'O', 'V', 'E', 'D', 'I', 'T', 0, 0, 0, 1};
}  // namespace uid

// The interface calls take identifiers as const char*, though they are raw bytes and not text.
// Nothing is copied, and the pointer stays valid because the constants have static storage.
inline const char* bytes(const Uid& id) { return reinterpret_cast<const char*>(id); }
// Reads exactly 16 bytes from raw, which must not be null and needs no alignment. The second
// parameter is a reference to an array, so an identifier of another length does not compile.
inline bool same(const void* raw, const Uid& id) { return std::memcmp(raw, id, 16) == 0; }

// Records, with their published sizes and the offsets the plug-in reads.
struct ViewRect {
    // These are edges, not a position and a size: the width is right - left. The size check cannot
    // tell the four apart, so only this line holds their order.
    std::int32_t left, top, right, bottom;
};
struct PFactoryInfo {
    // 64 + 256 + 128 puts flags at 448, already a multiple of 4, so there is no padding and the
    // record ends at 452.
    char vendor[64];
    char url[256];
    char email[128];
    std::int32_t flags;
};
struct PClassInfo {
    unsigned char cid[16];
    std::int32_t cardinality;
    char category[32];
    char name[64];
};
// Repeats the members of PClassInfo instead of deriving from it. A struct with data in both base
// and derived class is not standard layout, and offsetof is only sure to work on those that are.
// The shared part fills bytes 0 to 115, so classFlags lands at 116 and subCategories at 120.
struct PClassInfo2 {
    unsigned char cid[16];
    std::int32_t cardinality;
    char category[32];
    char name[64];
    std::uint32_t classFlags;
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};
struct BusInfo {
    std::int32_t mediaType, direction, channelCount;
    // TChar is two bytes wide, so the name takes 256 bytes: from 12 to 268, where busType follows.
    TChar name[128];
    std::int32_t busType;
    std::uint32_t flags;
};
struct RoutingInfo {
    std::int32_t mediaType, busIndex, channel;
};
struct ParameterInfo {
    std::uint32_t id;
    // Three arrays of 256 bytes after the 4-byte id end at 772. stepCount fills the next four
    // bytes and brings the double to 776, a multiple of 8. Removing or widening a member before it
    // would add padding or move it.
    TChar title[128], shortTitle[128], units[128];
    std::int32_t stepCount;
    double defaultNormalizedValue;
    std::int32_t unitId, flags;
};
struct UnitInfo {
    std::int32_t id, parentUnitId;
    TChar name[128];
    std::int32_t programListId;
};
struct ProgramListInfo {
    std::int32_t id;
    TChar name[128];
    std::int32_t programCount;
};
struct NoteExpressionTypeInfo {
    std::uint32_t typeId;
    TChar title[128], shortTitle[128], units[128];
    std::int32_t unitId;
    struct {
        double defaultValue, minimum, maximum;
        // The three doubles and this count take 28 bytes, but the nested struct is aligned to 8
        // and grows to 32. It therefore spans 776 to 808, and associatedParameterId starts at 808,
        // not 804. Lifting the members out of the struct would lose those four bytes.
        std::int32_t stepCount;
    } valueDesc;
    std::uint32_t associatedParameterId;
    std::int32_t flags;
};
struct ProcessSetup {
    // Three 4-byte members end at 12. The compiler adds four bytes of padding so that sampleRate
    // can start at 16.
    std::int32_t processMode, symbolicSampleSize, maxSamplesPerBlock;
    double sampleRate;
};
struct AudioBusBuffers {
    std::int32_t numChannels;
    // One bit per channel, lowest bit first, set when that channel is silent. The 8-byte alignment
    // leaves a gap of four bytes after numChannels.
    std::uint64_t silenceFlags;
    // Which kind of pointer is meant follows from symbolicSampleSize in ProcessData, so for 64-bit
    // samples this must be cast to double**.
    float** channelBuffers32;  // shares its place with the 64-bit channel pointers
};
struct ProcessContext {
    // The bits say which of the later members hold valid values. A reader has to check the
    // matching bit before using tempo or a musical position, since an unset one leaves the member
    // without meaning.
    std::uint32_t state;
    double sampleRate;
    std::int64_t projectTimeSamples, systemTime, continousTimeSamples;
    double projectTimeMusic, barPositionMusic, cycleStartMusic, cycleEndMusic, tempo;
    std::int32_t timeSigNumerator, timeSigDenominator;
    // The two key bytes and the 16-bit mask fill 88 to 92 without a gap, the same place a nested
    // chord struct would take.
    std::uint8_t chordKeyNote, chordRootNote;
    std::int16_t chordMask;
    std::int32_t smpteOffsetSubframes;
    std::uint32_t framesPerSecond, frameRateFlags;
    // Ends at byte 108. The doubles align the record to 8, so four bytes of tail padding make it
    // 112.
    std::int32_t samplesToNextClock;
};
// An event's payload as raw words: the kit reads and writes the members by
// their published offsets from the payload start.
struct Event {
    std::int32_t busIndex, sampleOffset;
    double ppqPosition;
    std::uint16_t flags, type;
    // type ends at 20, and plain bytes would start right there. alignas(8) moves them to 24, where
    // a double in the payload is aligned. Without it the total would still round up from 44 to 48,
    // so only the offset check would notice.
    alignas(8) unsigned char payload[24];
};
// The offset of the payload from the start of the event, not its length, although both happen to
// be 24. The layout check spells the number out separately, so a change of layout must touch both.
inline constexpr std::size_t kEventPayload = 24;

static_assert(sizeof(ViewRect) == 16);
static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, subCategories) == 120 &&
              offsetof(PClassInfo2, sdkVersion) == 376);
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, name) == 12 && offsetof(BusInfo, flags) == 272);
static_assert(sizeof(RoutingInfo) == 12);
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
              offsetof(ParameterInfo, flags) == 788);
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, programListId) == 264);
static_assert(sizeof(ProgramListInfo) == 264);
static_assert(sizeof(NoteExpressionTypeInfo) == 816 && offsetof(NoteExpressionTypeInfo, valueDesc) == 776 &&
              offsetof(NoteExpressionTypeInfo, flags) == 812);
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, channelBuffers32) == 16);
static_assert(sizeof(ProcessContext) == 112 && offsetof(ProcessContext, projectTimeMusic) == 40 &&
              offsetof(ProcessContext, tempo) == 72);
static_assert(sizeof(Event) == 48 && offsetof(Event, type) == 18 && offsetof(Event, payload) == 24);

// Interfaces. Every method is pure virtual, in the published order.
class FUnknown {
public:
    // The three methods here take slots 0 to 2 of every table below, so each direct child starts
    // at slot 3. There is no virtual destructor on purpose of layout: one would add table entries
    // and shift every later slot. Objects therefore end through release, never through delete on
    // an interface pointer. On success the caller owns the reference put in obj.
    virtual tresult queryInterface(const char* iid, void** obj) = 0;
    virtual std::uint32_t addRef() = 0;
    virtual std::uint32_t release() = 0;
};
class IBStream : public FUnknown {
public:
    // kResultOk does not promise that all bytes arrived: numBytesRead may be smaller, even 0, as
    // the stream faults in the kit can arrange. A caller loops until it has enough and must stop
    // on 0, or it would spin forever.
    virtual tresult read(void* buffer, std::int32_t numBytes, std::int32_t* numBytesRead) = 0;
    virtual tresult write(void* buffer, std::int32_t numBytes, std::int32_t* numBytesWritten) = 0;
    virtual tresult seek(std::int64_t pos, std::int32_t mode, std::int64_t* result) = 0;
    virtual tresult tell(std::int64_t* pos) = 0;
};
class IAttributeList : public FUnknown {
public:
    virtual tresult setInt(const char* id, std::int64_t value) = 0;
    // A reference parameter travels as an address, so the other side of the call sees a plain
    // pointer here.
    virtual tresult getInt(const char* id, std::int64_t& value) = 0;
    virtual tresult setFloat(const char* id, double value) = 0;
    virtual tresult getFloat(const char* id, double& value) = 0;
    virtual tresult setString(const char* id, const TChar* string) = 0;
    // The size counts bytes, not characters: for a TChar[128] buffer pass 256.
    virtual tresult getString(const char* id, TChar* string, std::uint32_t sizeInBytes) = 0;
    virtual tresult setBinary(const char* id, const void* data, std::uint32_t sizeInBytes) = 0;
    // The caller supplies no buffer but receives a pointer into the list's own storage. Copy the
    // bytes before the entry changes or the list goes away.
    virtual tresult getBinary(const char* id, const void*& data, std::uint32_t& sizeInBytes) = 0;
};
class IMessage : public FUnknown {
public:
    virtual const char* getMessageID() = 0;
    virtual void setMessageID(const char* id) = 0;
    // The pointer is borrowed, so the caller does not release it. It can be null, which the kit's
    // drop_attributes brings about.
    virtual IAttributeList* getAttributes() = 0;
};
class IHostApplication : public FUnknown {
public:
    // No size is passed: the buffer must have room for 128 characters, which is 256 bytes.
    virtual tresult getName(TChar* name) = 0;
    // Both identifiers are non-const here, unlike in IPluginFactory::createInstance, so the result
    // of bytes() does not fit without a cast or a copy.
    virtual tresult createInstance(char* cid, char* iid, void** obj) = 0;
};
class IComponentHandler : public FUnknown {
public:
    // An edit runs beginEdit, any number of performEdit calls, then endEdit, all with the same id.
    // Values are normalized to 0 to 1.
    virtual tresult beginEdit(std::uint32_t id) = 0;
    virtual tresult performEdit(std::uint32_t id, double valueNormalized) = 0;
    virtual tresult endEdit(std::uint32_t id) = 0;
    virtual tresult restartComponent(std::int32_t flags) = 0;
};
// Derives from FUnknown and not from IComponentHandler, so a class with both, such as
// RecordingHandler, holds two FUnknown parts and two table pointers. Get the second by
// queryInterface: reinterpreting the first pointer would call through the wrong table.
class IComponentHandler2 : public FUnknown {
public:
    virtual tresult setDirty(TBool state) = 0;
    virtual tresult requestOpenEditor(const char* name) = 0;
    virtual tresult startGroupEdit() = 0;
    virtual tresult finishGroupEdit() = 0;
};
// Declared early because resizeView names the view, whose class comes near the end.
class IPlugView;
class IPlugFrame : public FUnknown {
public:
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
};
class ITimerHandler : public FUnknown {
public:
    virtual void onTimer() = 0;
};
class IEventHandler : public FUnknown {
public:
    virtual void onFDIsSet(int fd) = 0;
};
class IRunLoop : public FUnknown {
public:
    virtual tresult registerEventHandler(IEventHandler* handler, int fd) = 0;
    // Takes only the handler, so a handler registered for two descriptors cannot give up just one
    // of them through this call.
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult registerTimer(ITimerHandler* handler, std::uint64_t milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
};
class IEventList : public FUnknown {
public:
    virtual std::int32_t getEventCount() = 0;
    // Fills the caller's record, all 48 bytes of it, so both sides must agree on the size of Event
    // or the write runs past its end. Indexes run from 0 to getEventCount() - 1.
    virtual tresult getEvent(std::int32_t index, Event& e) = 0;
    virtual tresult addEvent(Event& e) = 0;
};
class IParamValueQueue : public FUnknown {
public:
    virtual std::uint32_t getParameterId() = 0;
    virtual std::int32_t getPointCount() = 0;
    virtual tresult getPoint(std::int32_t index, std::int32_t& sampleOffset, double& value) = 0;
    // index is an output: it receives the position the new point got.
    virtual tresult addPoint(std::int32_t sampleOffset, double value, std::int32_t& index) = 0;
};
class IParameterChanges : public FUnknown {
public:
    virtual std::int32_t getParameterCount() = 0;
    // Null is a possible answer even for an index below the count, as null_index in the kit shows.
    // The queue stays owned by the changes object.
    virtual IParamValueQueue* getParameterData(std::int32_t index) = 0;
    // The id comes by reference and so travels as an address, while getParameterId returns it by
    // value. A receiver that took the argument itself for the id would read part of a pointer.
    virtual IParamValueQueue* addParameterData(const std::uint32_t& id, std::int32_t& index) = 0;
};
struct ProcessData {
    // Five 4-byte members end at 20, and padding brings the first pointer to 24. numSamples may be
    // 0 when a host only delivers parameter changes.
    std::int32_t processMode, symbolicSampleSize, numSamples, numInputs, numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};
// 24 bytes and seven 8-byte pointers make 80, so this check also ties the header to 64-bit
// targets.
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, inputs) == 24 &&
              offsetof(ProcessData, inputEvents) == 56 && offsetof(ProcessData, processContext) == 72);

// The plug-in's side, as a host calls it.
class IPluginFactory : public FUnknown {
public:
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual std::int32_t countClasses() = 0;
    virtual tresult getClassInfo(std::int32_t index, PClassInfo* info) = 0;
    virtual tresult createInstance(const char* cid, const char* iid, void** obj) = 0;
};
class IPluginFactory2 : public IPluginFactory {
public:
    // Slot 7, after the inherited slots 0 to 6. With single inheritance the same pointer also
    // serves as an IPluginFactory.
    virtual tresult getClassInfo2(std::int32_t index, PClassInfo2* info) = 0;
};
class IPluginBase : public FUnknown {
public:
    // Comes before other use of the object, and terminate is its counterpart at the end. The two
    // hold slots 3 and 4, so IComponent and IEditController add their own methods from slot 5.
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;
};
class IComponent : public IPluginBase {
public:
    // Writes 16 raw bytes with no terminator, so the buffer needs just that room and the result is
    // compared with same().
    virtual tresult getControllerClassId(char* classId) = 0;
    virtual tresult setIoMode(std::int32_t mode) = 0;
    virtual std::int32_t getBusCount(std::int32_t type, std::int32_t dir) = 0;
    virtual tresult getBusInfo(std::int32_t type, std::int32_t dir, std::int32_t index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(std::int32_t type, std::int32_t dir, std::int32_t index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    // Slot 12 here but slot 6 in IEditController, despite the equal name and signature. The
    // interface pointer used decides which is called.
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
};
class IAudioProcessor : public FUnknown {
public:
    // Each 64-bit value is a set of speakers, one bit per channel: two bits set make a two-channel
    // bus. The arrays hold numIns and numOuts entries.
    virtual tresult setBusArrangements(std::uint64_t* inputs, std::int32_t numIns, std::uint64_t* outputs,
                                       std::int32_t numOuts) = 0;
    virtual tresult getBusArrangement(std::int32_t dir, std::int32_t index, std::uint64_t& arr) = 0;
    virtual tresult canProcessSampleSize(std::int32_t symbolicSampleSize) = 0;
    virtual std::uint32_t getLatencySamples() = 0;
    // Called while the component is inactive. Then come setActive with 1, setProcessing with 1 and
    // the process calls, and the shutdown runs in reverse.
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData& data) = 0;
    virtual std::uint32_t getTailSamples() = 0;
};
class IProcessContextRequirements : public FUnknown {
public:
    virtual std::uint32_t getProcessContextRequirements() = 0;
};
class IConnectionPoint : public FUnknown {
public:
    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    // The sender keeps its reference to the message, so a receiver that wants it after the call
    // must add its own.
    virtual tresult notify(IMessage* message) = 0;
};
class IEditController : public IPluginBase {
public:
    // Takes the stream written by the component's getState, so that the controller can match the
    // processor. setState below restores the controller's own data.
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual std::int32_t getParameterCount() = 0;
    virtual tresult getParameterInfo(std::int32_t paramIndex, ParameterInfo& info) = 0;
    virtual tresult getParamStringByValue(std::uint32_t id, double valueNormalized, TChar* string) = 0;
    virtual tresult getParamValueByString(std::uint32_t id, TChar* string, double& valueNormalized) = 0;
    virtual double normalizedParamToPlain(std::uint32_t id, double valueNormalized) = 0;
    virtual double plainParamToNormalized(std::uint32_t id, double plainValue) = 0;
    virtual double getParamNormalized(std::uint32_t id) = 0;
    virtual tresult setParamNormalized(std::uint32_t id, double value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    // Unlike the attribute list of a message, a returned view carries a reference that the caller
    // must release. Null means there is no such view.
    virtual IPlugView* createView(const char* name) = 0;
};
class INoteExpressionController : public FUnknown {
public:
    virtual std::int32_t getNoteExpressionCount(std::int32_t busIndex, std::int16_t channel) = 0;
    virtual tresult getNoteExpressionInfo(std::int32_t busIndex, std::int16_t channel, std::int32_t index,
                                          NoteExpressionTypeInfo& info) = 0;
    virtual tresult getNoteExpressionStringByValue(std::int32_t busIndex, std::int16_t channel, std::uint32_t id,
                                                   double valueNormalized, TChar* string) = 0;
    virtual tresult getNoteExpressionValueByString(std::int32_t busIndex, std::int16_t channel, std::uint32_t id,
                                                   const TChar* string, double& valueNormalized) = 0;
};
class IMidiMapping : public FUnknown {
public:
    // The controller number is 16 bits wide because VST3 places aftertouch and pitch bend after
    // the 128 MIDI controllers. id counts only when the call returns kResultOk.
    virtual tresult getMidiControllerAssignment(std::int32_t busIndex, std::int16_t channel, std::int16_t controller,
                                                std::uint32_t& id) = 0;
};
class IUnitInfo : public FUnknown {
public:
    virtual std::int32_t getUnitCount() = 0;
    virtual tresult getUnitInfo(std::int32_t unitIndex, UnitInfo& info) = 0;
    virtual std::int32_t getProgramListCount() = 0;
    virtual tresult getProgramListInfo(std::int32_t listIndex, ProgramListInfo& info) = 0;
    // Asks for a list id, while getProgramListInfo takes an index. Read the id from the
    // ProgramListInfo record first; the two need not be equal.
    virtual tresult getProgramName(std::int32_t listId, std::int32_t programIndex, TChar* name) = 0;
    virtual tresult getProgramInfo(std::int32_t listId, std::int32_t programIndex, const char* attributeId,
                                   TChar* attributeValue) = 0;
    virtual tresult hasProgramPitchNames(std::int32_t listId, std::int32_t programIndex) = 0;
    virtual tresult getProgramPitchName(std::int32_t listId, std::int32_t programIndex, std::int16_t midiPitch,
                                        TChar* name) = 0;
    virtual std::int32_t getSelectedUnit() = 0;
    virtual tresult selectUnit(std::int32_t unitId) = 0;
    virtual tresult getUnitByBus(std::int32_t type, std::int32_t dir, std::int32_t busIndex, std::int32_t channel,
                                 std::int32_t& unitId) = 0;
    virtual tresult setUnitProgramData(std::int32_t listOrUnitId, std::int32_t programIndex, IBStream* data) = 0;
};
class IPrivateEditor : public FUnknown {
public:
    // The ticket is an output here and an input, still by address, in the two calls below. A
    // request is submitted first, then its ticket is used to take the response or abandon it.
    virtual tresult submitRequest(const void* payload, std::uint32_t length, std::uint64_t* ticket) = 0;
    virtual tresult takeResponse(const std::uint64_t* ticket, void* buffer, std::uint32_t capacity,
                                 std::int32_t* length) = 0;
    virtual tresult abandonRequest(const std::uint64_t* ticket) = 0;
};
class IPlugView : public FUnknown {
public:
    virtual tresult isPlatformTypeSupported(const char* type) = 0;
    // What parent points to depends on the type string, so ask isPlatformTypeSupported with the
    // same string first. removed undoes this call.
    virtual tresult attached(void* parent, const char* type) = 0;
    virtual tresult removed() = 0;
    // Passed as a float and not widened to double. A declaration with double on the other side
    // would read a wrong value from the same register.
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16_t key, std::int16_t keyCode, std::int16_t modifiers) = 0;
    virtual tresult onKeyUp(char16_t key, std::int16_t keyCode, std::int16_t modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    virtual tresult canResize() = 0;
    // The rectangle goes both ways: the view may change it to the nearest size it accepts.
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
};
class IPlugViewContentScaleSupport : public FUnknown {
public:
    virtual tresult setContentScaleFactor(float factor) = 0;
};

// The slot index of a virtual method in its class's table (the Itanium C++
// ABI stores 1 + the byte offset in a pointer to a virtual member).
template <class M>
std::size_t virtual_slot(M member) {
    // In this ABI a pointer to a member function is two words, the second being an adjustment to
    // `this`. The check stops the build where such pointers have another size, and also rejects a
    // one-word pointer to a data member.
    static_assert(sizeof(M) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t raw;
    // The language has no cast from a member pointer to an integer, so the first word is copied
    // out as bytes.
    std::memcpy(&raw, &member, sizeof(raw));
    // For IBStream::read in slot 3, with 8-byte pointers, the offset is 24 and raw is 25, so (25 -
    // 1) / 8 gives 3. The member must be virtual: for any other, raw is a code address and the
    // result means nothing.
    return static_cast<std::size_t>(raw - 1) / sizeof(void*);
}

}  // namespace orrin::plugin::testing::host
