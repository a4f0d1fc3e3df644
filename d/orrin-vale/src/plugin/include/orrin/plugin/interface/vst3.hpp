// The VST3 binary interface as the plug-in speaks it on Linux x86-64: result
// codes, base widths, interface identifiers, every table's slot order and the
// records the host and the plug-in exchange. Written from the published
// interface reference; the layouts are pinned by the static_asserts below and
// again, independently, by the host kit of the tests.
//
// A table is a struct of function pointers whose first member holds the three
// FUnknown slots; an interface pointer points at one table pointer. Reference
// parameters of the reference are pointers here (the same ABI).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orrin::plugin::vst {

// Result codes (their Linux values).
using tresult = std::int32_t;
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
// Zero is the success value, so a result must be compared with kResultOk or kResultTrue and never
// tested as a bool. The two names share the value 0, and kResultFalse is a plain "no" as often as
// a failure. The standard numbers its codes in sequence, and 4 and 5 are not declared here, so
// this one must stay 6.
inline constexpr tresult kOutOfMemory = 6;

// Base widths.
using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using TBool = std::uint8_t;
using char8 = char;
using char16 = char16_t;
using TChar = char16_t;
using String128 = TChar[128];
using FIDString = const char8*;
using TUID = char8[16];
using ParamID = uint32;
using ParamValue = double;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using SpeakerArrangement = uint64;
using NoteExpressionTypeID = uint32;
using NoteExpressionValue = double;
using CtrlNumber = int16;
using TSamples = int64;
using TQuarterNotes = double;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using FileDescriptor = int;
using TimerInterval = uint64;
using ScaleFactor = float;

// Counts 16-bit units, not bytes, and includes the terminator: a String128 takes 256 bytes and
// holds at most 127 units of text. A character outside the basic plane uses two units, so cutting
// text to length must not split a pair.
inline constexpr std::size_t kString128Units = 128;

// Enumerators the plug-in reads or writes.
inline constexpr MediaType kAudio = 0;
inline constexpr MediaType kEvent = 1;
inline constexpr BusDirection kInput = 0;
inline constexpr BusDirection kOutput = 1;
inline constexpr BusType kMain = 0;
inline constexpr BusType kAux = 1;
// A bit of BusInfo::flags, unlike the enumerators above it, which are plain values.
inline constexpr uint32 kDefaultActive = 1;
inline constexpr int32 kSample32 = 0;
// The sample size chosen in ProcessSetup and ProcessData decides which member of the
// AudioBusBuffers union is live.
inline constexpr int32 kSample64 = 1;
// An arrangement is a mask with one bit per speaker, not a channel count: left is bit 0 and right
// is bit 1, so stereo is 1 + 2 = 3. The number of channels is the number of set bits.
inline constexpr SpeakerArrangement kStereo = 3;
// All ones in the unsigned 32-bit result of getTailSamples. It is a marker, so it must not enter
// any arithmetic on sample counts.
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;
inline constexpr int32 kManyInstances = 0x7FFFFFFF;
inline constexpr int32 kFactoryUnicode = 16;
// ProcessContext::state bits.
inline constexpr uint32 kPlaying = 1u << 1;
// The valid bits guard fields of ProcessContext: projectTimeMusic and tempo hold meaningful values
// only while their bits are set in state, so a reader needs a default for both.
inline constexpr uint32 kProjectTimeMusicValid = 1u << 9;
inline constexpr uint32 kTempoValid = 1u << 10;
// IProcessContextRequirements flags.
inline constexpr uint32 kNeedProjectTimeMusic = 1u << 2;
// These flags are numbered separately from the state bits above. Tempo is bit 6 here but bit 10
// there, and kNeedTransportState has the same value as kTempoValid (1024). Both sets are uint32,
// so the compiler will not notice a mix-up.
inline constexpr uint32 kNeedTempo = 1u << 6;
inline constexpr uint32 kNeedTransportState = 1u << 10;
// Event::type.
inline constexpr uint16 kNoteOnEvent = 0;
// The type value selects the union member of Event: 0 reads noteOn, 1 reads noteOff, and so on.
// Reading another member would reinterpret the bytes under a different layout.
inline constexpr uint16 kNoteOffEvent = 1;
inline constexpr uint16 kDataEvent = 2;
inline constexpr uint16 kPolyPressureEvent = 3;
inline constexpr uint16 kNoteExpressionValueEvent = 4;
inline constexpr uint16 kNoteExpressionTextEvent = 5;
inline constexpr uint16 kChordEvent = 6;
inline constexpr uint16 kScaleEvent = 7;
// The largest uint16, far from the running numbers above, so a table indexed by event type cannot
// cover it.
inline constexpr uint16 kLegacyMIDICCOutEvent = 65535;
// Note expressions.
inline constexpr NoteExpressionTypeID kTuningTypeID = 2;
inline constexpr NoteExpressionTypeID kBrightnessTypeID = 5;
inline constexpr int32 kIsBipolar = 1;
// Flags for NoteExpressionTypeInfo::flags, to be combined with or: a type that is both bipolar and
// absolute carries 1 + 4 = 5.
inline constexpr int32 kIsAbsolute = 4;

// A 16-byte interface or class identifier: four 32-bit words, each stored
// big-endian, compared as raw bytes.
struct Iid {
    // The array is the whole struct, so there is no padding and a 16-byte memcmp sees exactly the
    // identifier.
    std::array<uint8, 16> bytes;

    // Being constexpr, it lets identifiers be compile-time constants with no initialisation order
    // to worry about. The byte order is that of the Linux interface; on Windows the standard uses
    // the COM layout, where parts of the identifier are swapped, so these bytes would not match
    // there.
    static constexpr Iid words(uint32 a, uint32 b, uint32 c, uint32 d) {
        Iid iid{};
        const uint32 w[4] = {a, b, c, d};
        for (std::size_t i = 0; i < 4; ++i) {
            // j runs from the most significant byte down, with shifts of 24, 16, 8 and 0, and the
            // cast keeps the low eight bits. IComponent's first word 0xE831FF31 therefore becomes
            // E8 31 FF 31 whatever the machine's own byte order.
            for (std::size_t j = 0; j < 4; ++j) iid.bytes[i * 4 + j] = static_cast<uint8>(w[i] >> (24 - 8 * j));
        }
        return iid;
    }
    // Twelve text bytes followed by a 32-bit big-endian word.
    static constexpr Iid text(const char (&text)[13], uint32 tail) {
        Iid iid{};
        // The parameter type char[13] accepts only a literal of twelve characters plus its
        // terminator; a shorter or longer one does not compile. The loop stops at 12, so the
        // terminator is left out and the tail starts directly after the text.
        for (std::size_t i = 0; i < 12; ++i) iid.bytes[i] = static_cast<uint8>(text[i]);
        for (std::size_t j = 0; j < 4; ++j) iid.bytes[12 + j] = static_cast<uint8>(tail >> (24 - 8 * j));
        return iid;
    }
    friend constexpr bool operator==(const Iid&, const Iid&) = default;
};

// The host's raw 16 bytes against an identifier.
inline bool same_iid(const void* raw, const Iid& iid) noexcept { return std::memcmp(raw, iid.bytes.data(), 16) == 0; }

namespace iid {
// The same 16 bytes as COM's IUnknown. The first eight are zero, which is why identifiers are
// compared by length and never as C strings.
inline constexpr Iid FUnknown = Iid::words(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
// Its two methods, initialize and terminate, are the first after the FUnknown slots in both
// IComponentVtbl and IEditControllerVtbl, so either table can answer this identifier as it stands.
inline constexpr Iid IPluginBase = Iid::words(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
// IPluginFactoryVtbl is not declared separately: IPluginFactory's slots are the leading part of
// IPluginFactory2Vtbl, so one table can answer both identifiers.
inline constexpr Iid IPluginFactory = Iid::words(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr Iid IPluginFactory2 = Iid::words(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
// This interface continues after getClassInfo2 with further slots, which IPluginFactory2Vtbl does
// not have. Answering it with that table would let the host call past the table's end.
inline constexpr Iid IPluginFactory3 = Iid::words(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
inline constexpr Iid IComponent = Iid::words(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline constexpr Iid IAudioProcessor = Iid::words(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
inline constexpr Iid IProcessContextRequirements = Iid::words(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
inline constexpr Iid IConnectionPoint = Iid::words(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
inline constexpr Iid IEditController = Iid::words(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
// A separate interface with its own slots, not a longer IEditController table. The two identifiers
// need different tables.
inline constexpr Iid IEditController2 = Iid::words(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
inline constexpr Iid INoteExpressionController = Iid::words(0xB7F8F859, 0x41234872, 0x91169581, 0x4F3721A3);
inline constexpr Iid IMidiMapping = Iid::words(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
inline constexpr Iid IUnitInfo = Iid::words(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
inline constexpr Iid IPlugView = Iid::words(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
inline constexpr Iid IPlugViewContentScaleSupport = Iid::words(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
inline constexpr Iid IPlugFrame = Iid::words(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
inline constexpr Iid IRunLoop = Iid::words(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
inline constexpr Iid ITimerHandler = Iid::words(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
inline constexpr Iid IEventHandler = Iid::words(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
inline constexpr Iid IBStream = Iid::words(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline constexpr Iid IMessage = Iid::words(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
inline constexpr Iid IAttributeList = Iid::words(0x1E5F0AEB, 0xCC7F4533, 0xA2540114, 0x73F8CBB0);
inline constexpr Iid IHostApplication = Iid::words(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
inline constexpr Iid IComponentHandler = Iid::words(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
inline constexpr Iid IComponentHandler2 = Iid::words(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);
inline constexpr Iid IEventList = Iid::words(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
inline constexpr Iid IParameterChanges = Iid::words(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
inline constexpr Iid IParamValueQueue = Iid::words(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
// The plug-in's own editor interface of the controller.
inline constexpr Iid PrivateEditor = Iid::text("BrenikOVEDIT", 0x00000001);
}  // namespace iid

// ---------------------------------------------------------------------------
// Records.

struct ViewRect {
    // The fields are edges, not a size: width is right - left and height is bottom - top, so {10,
    // 20, 810, 620} is 800 by 600.
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};
static_assert(sizeof(ViewRect) == 16);

// Text is stored in fixed arrays inside the record, so a writer must cut it to the array and leave
// room for the terminator. The members pack without gaps: 64 + 256 + 128 + 4 = 452.
struct PFactoryInfo {
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};
static_assert(sizeof(PFactoryInfo) == 452);
static_assert(offsetof(PFactoryInfo, url) == 64 && offsetof(PFactoryInfo, email) == 320 &&
              offsetof(PFactoryInfo, flags) == 448);

// cid holds 16 raw bytes and is not a terminated string, unlike category and name. The size is 16
// + 4 + 32 + 64 = 116.
struct PClassInfo {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};
static_assert(sizeof(PClassInfo) == 116);
static_assert(offsetof(PClassInfo, cardinality) == 16 && offsetof(PClassInfo, category) == 20 &&
              offsetof(PClassInfo, name) == 52);

// The first four members repeat PClassInfo in the same order, so classFlags begins at 116, where
// the shorter record ends. A change to one must be made in the other. The rest adds 4 + 128 + 3 *
// 64 bytes, giving 440.
struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};
static_assert(sizeof(PClassInfo2) == 440);
static_assert(offsetof(PClassInfo2, classFlags) == 116 && offsetof(PClassInfo2, subCategories) == 120 &&
              offsetof(PClassInfo2, vendor) == 248 && offsetof(PClassInfo2, version) == 312 &&
              offsetof(PClassInfo2, sdkVersion) == 376);

// Three 32-bit fields put name at 12; its 256 bytes put busType at 268 and flags at 272. Counting
// the name as 128 bytes would misplace both.
struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};
static_assert(sizeof(BusInfo) == 276);
static_assert(offsetof(BusInfo, channelCount) == 8 && offsetof(BusInfo, name) == 12 &&
              offsetof(BusInfo, busType) == 268 && offsetof(BusInfo, flags) == 272);

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};
static_assert(sizeof(RoutingInfo) == 12);

// The id and three 256-byte strings end at 772. stepCount fills the four bytes up to 776, a
// multiple of 8, so the double follows without padding. Another 32-bit field before it would shift
// or pad everything after.
struct ParameterInfo {
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // Counts steps, not values: 0 is a continuous parameter, 1 a switch with two values, and n
    // gives n + 1 values. The default beside it is normalized to 0..1 whatever the step count.
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};
static_assert(sizeof(ParameterInfo) == 792);
static_assert(offsetof(ParameterInfo, title) == 4 && offsetof(ParameterInfo, shortTitle) == 260 &&
              offsetof(ParameterInfo, units) == 516 && offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 && offsetof(ParameterInfo, unitId) == 784 &&
              offsetof(ParameterInfo, flags) == 788);

// Units form a tree through ids, not through positions in the list: parentUnitId names another
// record's id, and ParameterInfo::unitId refers to the same ids.
struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};
static_assert(sizeof(UnitInfo) == 268);
static_assert(offsetof(UnitInfo, name) == 8 && offsetof(UnitInfo, programListId) == 264);

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};
static_assert(sizeof(ProgramListInfo) == 264);

// Three doubles and an int32 make 28 bytes, and alignment to 8 rounds the size up to 32.
// NoteExpressionTypeInfo embeds the record, so the tail padding counts there too.
struct NoteExpressionValueDescription {
    NoteExpressionValue defaultValue;
    NoteExpressionValue minimum;
    NoteExpressionValue maximum;
    int32 stepCount;
};
static_assert(sizeof(NoteExpressionValueDescription) == 32);

// The strings end at 772 and unitId fills the gap to 776, where the 8-byte aligned description
// starts. Its 32 bytes put associatedParameterId at 808.
struct NoteExpressionTypeInfo {
    NoteExpressionTypeID typeId;
    String128 title;
    String128 shortTitle;
    String128 units;
    UnitID unitId;
    NoteExpressionValueDescription valueDesc;
    ParamID associatedParameterId;
    int32 flags;
};
static_assert(sizeof(NoteExpressionTypeInfo) == 816);
static_assert(offsetof(NoteExpressionTypeInfo, title) == 4 && offsetof(NoteExpressionTypeInfo, shortTitle) == 260 &&
              offsetof(NoteExpressionTypeInfo, units) == 516 && offsetof(NoteExpressionTypeInfo, unitId) == 772 &&
              offsetof(NoteExpressionTypeInfo, valueDesc) == 776 &&
              offsetof(NoteExpressionTypeInfo, associatedParameterId) == 808 &&
              offsetof(NoteExpressionTypeInfo, flags) == 812);

// The three 32-bit fields end at 12, and the double needs alignment to 8, so four bytes of padding
// precede sampleRate at 16.
struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    // An upper limit, not the size of each block; the actual length arrives in
    // ProcessData::numSamples and can be smaller.
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};
static_assert(sizeof(ProcessSetup) == 24);
static_assert(offsetof(ProcessSetup, symbolicSampleSize) == 4 && offsetof(ProcessSetup, maxSamplesPerBlock) == 8 &&
              offsetof(ProcessSetup, sampleRate) == 16);

struct AudioBusBuffers {
    int32 numChannels;
    // One bit per channel, lowest bit first: a stereo bus with both channels silent has the value
    // 3. The 64 bits sit at offset 8, after four bytes of padding.
    uint64 silenceFlags;
    // Both members are one pointer to an array of numChannels channel pointers. The union does not
    // record which is meant; that follows from the sample size in use.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};
static_assert(sizeof(AudioBusBuffers) == 24);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8 && offsetof(AudioBusBuffers, channelBuffers32) == 16);

struct Chord {
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};
struct FrameRate {
    uint32 framesPerSecond;
    uint32 flags;
};

// Padding occurs twice: four bytes after state, so that sampleRate starts at 8, and four at the
// end, where 108 bytes round up to 112. The asserts check fields on both sides of the small 32-bit
// records.
struct ProcessContext {
    uint32 state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime;
    TSamples continousTimeSamples;
    // Measured in quarter notes, not in bars or seconds. At tempo 120 and 48000 Hz a quarter note
    // lasts 24000 samples, so a block of 480 samples advances it by 0.02.
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};
static_assert(sizeof(ProcessContext) == 112);
static_assert(offsetof(ProcessContext, sampleRate) == 8 && offsetof(ProcessContext, projectTimeMusic) == 40 &&
              offsetof(ProcessContext, tempo) == 72 && offsetof(ProcessContext, timeSigNumerator) == 80 &&
              offsetof(ProcessContext, chord) == 88 && offsetof(ProcessContext, frameRate) == 96 &&
              offsetof(ProcessContext, samplesToNextClock) == 104);

// noteId tells apart notes that share a channel and pitch; by the standard's convention -1 means
// the host gave none, and then channel and pitch must identify the note.
struct NoteOnEvent {
    int16 channel;
    int16 pitch;
    float tuning;
    float velocity;
    int32 length;
    int32 noteId;
};
// The order differs from NoteOnEvent: tuning is last, at 12, instead of at 4, and velocity takes
// offset 4. Code cannot read both events through one layout.
struct NoteOffEvent {
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};
// The record holds a pointer, not the bytes, so copying the event does not copy the payload. Data
// needed after the block has to be copied separately.
struct DataEvent {
    uint32 size;
    uint32 type;
    const uint8* bytes;
};
struct PolyPressureEvent {
    int16 channel;
    int16 pitch;
    float pressure;
    int32 noteId;
};
// Addresses a sounding note by noteId alone, with no channel or pitch to fall back on. The value
// is normalized, and its meaning depends on typeId.
struct NoteExpressionValueEvent {
    NoteExpressionTypeID typeId;
    int32 noteId;
    NoteExpressionValue value;
};
// Three 32-bit fields end at 12 and the pointer needs 8-byte alignment, so text sits at 16 and the
// size is 24. This is the largest payload and sets the size of Event's union.
struct NoteExpressionTextEvent {
    NoteExpressionTypeID typeId;
    int32 noteId;
    uint32 textLen;
    const TChar* text;
};
struct ChordEvent {
    int16 root;
    int16 bassNote;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};
// Only three 16-bit fields come before the pointer, so two padding bytes bring text to 8.
// ChordEvent reaches the same offset with four fields and no padding.
struct ScaleEvent {
    int16 root;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};
struct LegacyMIDICCOutEvent {
    uint8 controlNumber;
    int8 channel;
    int8 value;
    int8 value2;
};
// Payload offsets are checked from the start of each record; inside an Event, 24 is added.
// NoteOnEvent's noteId at 16 is thus at byte 40 of the event.
static_assert(sizeof(NoteOnEvent) == 20 && offsetof(NoteOnEvent, tuning) == 4 && offsetof(NoteOnEvent, velocity) == 8 &&
              offsetof(NoteOnEvent, noteId) == 16);
static_assert(sizeof(NoteOffEvent) == 16 && offsetof(NoteOffEvent, noteId) == 8 &&
              offsetof(NoteOffEvent, tuning) == 12);
static_assert(sizeof(DataEvent) == 16 && offsetof(DataEvent, bytes) == 8);
static_assert(sizeof(PolyPressureEvent) == 12 && offsetof(PolyPressureEvent, pressure) == 4 &&
              offsetof(PolyPressureEvent, noteId) == 8);
static_assert(sizeof(NoteExpressionValueEvent) == 16 && offsetof(NoteExpressionValueEvent, noteId) == 4 &&
              offsetof(NoteExpressionValueEvent, value) == 8);
static_assert(sizeof(NoteExpressionTextEvent) == 24 && offsetof(NoteExpressionTextEvent, text) == 16);
static_assert(sizeof(ChordEvent) == 16 && offsetof(ChordEvent, text) == 8);
static_assert(sizeof(ScaleEvent) == 16 && offsetof(ScaleEvent, text) == 8);
static_assert(sizeof(LegacyMIDICCOutEvent) == 4);

// The fixed fields end at 20, but the union contains pointers and doubles and must start on a
// multiple of 8, hence 24. Adding the largest payload, 24 bytes, gives 48. The size matters
// because host and plug-in copy whole events.
struct Event {
    int32 busIndex;
    // Counted from the start of the current block, so it is useful only together with that block's
    // numSamples.
    int32 sampleOffset;
    TQuarterNotes ppqPosition;
    uint16 flags;
    uint16 type;
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
        ChordEvent chord;
        ScaleEvent scale;
        LegacyMIDICCOutEvent midiCCOut;
    };
};
static_assert(sizeof(Event) == 48);
static_assert(offsetof(Event, sampleOffset) == 4 && offsetof(Event, ppqPosition) == 8 && offsetof(Event, flags) == 16 &&
              offsetof(Event, type) == 18 && offsetof(Event, noteOn) == 24);

// ---------------------------------------------------------------------------
// Tables. Each interface is a pointer to its table; each table starts with
// the FUnknown slots, then the interface's methods in declaration order.

struct FUnknown;
// Plain function pointers with an explicit self stand in for C++ virtual methods: on Linux x86-64
// the object pointer is passed as the first argument either way. The order of the members is
// therefore the binary contract, and the names are not.
struct FUnknownVtbl {
    // On success *obj carries a reference that the caller must release. The implementation in
    // Object clears *obj first, so a refused identifier leaves null there.
    tresult (*queryInterface)(FUnknown* self, const char8* iid, void** obj);
    // Object counts in 64 bits but returns the low 32, so the result suits diagnostics and not
    // decisions about lifetime.
    uint32 (*addRef)(FUnknown* self);
    uint32 (*release)(FUnknown* self);
};
struct FUnknown {
    const FUnknownVtbl* vtbl;
};

// Declares the table type before defining the interface, because tables mention interfaces whose
// own tables come later, as IPlugFrameVtbl does with IPlugView. Distinct structs also let the
// compiler reject a pointer to the wrong interface. The closing semicolon is left to the place of
// use.
#define ORRIN_VST_INTERFACE(name) \
    struct name##Vtbl;            \
    struct name {                 \
        const name##Vtbl* vtbl;   \
    }
ORRIN_VST_INTERFACE(IBStream);
ORRIN_VST_INTERFACE(IAttributeList);
ORRIN_VST_INTERFACE(IMessage);
ORRIN_VST_INTERFACE(IHostApplication);
ORRIN_VST_INTERFACE(IComponentHandler);
ORRIN_VST_INTERFACE(IComponentHandler2);
ORRIN_VST_INTERFACE(IPlugView);
ORRIN_VST_INTERFACE(IPlugFrame);
ORRIN_VST_INTERFACE(IRunLoop);
ORRIN_VST_INTERFACE(ITimerHandler);
ORRIN_VST_INTERFACE(IEventHandler);
ORRIN_VST_INTERFACE(IEventList);
ORRIN_VST_INTERFACE(IParameterChanges);
ORRIN_VST_INTERFACE(IParamValueQueue);
ORRIN_VST_INTERFACE(IPluginFactory2);
ORRIN_VST_INTERFACE(IComponent);
ORRIN_VST_INTERFACE(IAudioProcessor);
ORRIN_VST_INTERFACE(IProcessContextRequirements);
ORRIN_VST_INTERFACE(IConnectionPoint);
ORRIN_VST_INTERFACE(IEditController);
ORRIN_VST_INTERFACE(INoteExpressionController);
ORRIN_VST_INTERFACE(IMidiMapping);
ORRIN_VST_INTERFACE(IUnitInfo);
ORRIN_VST_INTERFACE(IPlugViewContentScaleSupport);
ORRIN_VST_INTERFACE(IPrivateEditor);
#undef ORRIN_VST_INTERFACE

// Host interfaces.
struct IBStreamVtbl {
    // This member must come first in each table: unknown() casts any interface pointer to FUnknown
    // and relies on finding these three slots at offset 0.
    FUnknownVtbl unknown;
    // A stream may deliver fewer bytes than asked for and still report success, so the reader must
    // look at numBytesRead and loop or give up on a short count.
    tresult (*read)(IBStream* self, void* buffer, int32 numBytes, int32* numBytesRead);
    tresult (*write)(IBStream* self, void* buffer, int32 numBytes, int32* numBytesWritten);
    tresult (*seek)(IBStream* self, int64 pos, int32 mode, int64* result);
    tresult (*tell)(IBStream* self, int64* pos);
};
struct IAttributeListVtbl {
    FUnknownVtbl unknown;
    tresult (*setInt)(IAttributeList* self, const char8* id, int64 value);
    tresult (*getInt)(IAttributeList* self, const char8* id, int64* value);
    tresult (*setFloat)(IAttributeList* self, const char8* id, double value);
    tresult (*getFloat)(IAttributeList* self, const char8* id, double* value);
    tresult (*setString)(IAttributeList* self, const char8* id, const TChar* string);
    // The size is in bytes although the buffer holds 16-bit units: a String128 is passed as 256,
    // not 128. Passing the unit count would cut the text in half.
    tresult (*getString)(IAttributeList* self, const char8* id, TChar* string, uint32 sizeInBytes);
    tresult (*setBinary)(IAttributeList* self, const char8* id, const void* data, uint32 sizeInBytes);
    // Hands back a pointer where getString fills a buffer. The bytes stay the list's property, so
    // they must not be freed and must be copied if needed beyond its lifetime.
    tresult (*getBinary)(IAttributeList* self, const char8* id, const void** data, uint32* sizeInBytes);
};
struct IMessageVtbl {
    FUnknownVtbl unknown;
    FIDString (*getMessageID)(IMessage* self);
    void (*setMessageID)(IMessage* self, FIDString id);
    // By the standard's convention the list belongs to the message and comes without an added
    // reference, so the caller does not release it and must not use it after releasing the
    // message.
    IAttributeList* (*getAttributes)(IMessage* self);
};
struct IHostApplicationVtbl {
    FUnknownVtbl unknown;
    // No capacity is passed: the host writes a String128, so the buffer must have room for all 128
    // units.
    tresult (*getName)(IHostApplication* self, TChar* name);
    // Both identifiers are raw 16-byte arrays and not const in this signature, so a constant Iid
    // needs a mutable copy or a cast. The object returned through obj carries a reference to
    // release.
    tresult (*createInstance)(IHostApplication* self, char8* cid, char8* iid, void** obj);
};
struct IComponentHandlerVtbl {
    FUnknownVtbl unknown;
    // An edit is a bracket: beginEdit, any number of performEdit calls, then endEdit for the same
    // id. A missing endEdit leaves the host believing the user still holds the control.
    tresult (*beginEdit)(IComponentHandler* self, ParamID id);
    tresult (*performEdit)(IComponentHandler* self, ParamID id, ParamValue valueNormalized);
    tresult (*endEdit)(IComponentHandler* self, ParamID id);
    tresult (*restartComponent)(IComponentHandler* self, int32 flags);
};
struct IComponentHandler2Vtbl {
    // Despite its name this does not extend IComponentHandlerVtbl: its own methods start again at
    // slot 3. It must be obtained through a query, since casting the first handler would turn
    // setDirty into beginEdit.
    FUnknownVtbl unknown;
    tresult (*setDirty)(IComponentHandler2* self, TBool state);
    tresult (*requestOpenEditor)(IComponentHandler2* self, FIDString name);
    tresult (*startGroupEdit)(IComponentHandler2* self);
    tresult (*finishGroupEdit)(IComponentHandler2* self);
};
struct IPlugFrameVtbl {
    FUnknownVtbl unknown;
    // The host may call the view's onSize before this returns, so the caller must not hold a lock
    // that onSize also takes.
    tresult (*resizeView)(IPlugFrame* self, IPlugView* view, ViewRect* newSize);
};
struct IRunLoopVtbl {
    FUnknownVtbl unknown;
    // The loop calls the handler later, so the handler has to be unregistered before its object or
    // the descriptor goes away.
    tresult (*registerEventHandler)(IRunLoop* self, IEventHandler* handler, FileDescriptor fd);
    tresult (*unregisterEventHandler)(IRunLoop* self, IEventHandler* handler);
    tresult (*registerTimer)(IRunLoop* self, ITimerHandler* handler, TimerInterval milliseconds);
    tresult (*unregisterTimer)(IRunLoop* self, ITimerHandler* handler);
};
struct IEventListVtbl {
    FUnknownVtbl unknown;
    int32 (*getEventCount)(IEventList* self);
    // Fills a record owned by the caller, but pointers inside it, such as data.bytes, still refer
    // to memory the caller does not own.
    tresult (*getEvent)(IEventList* self, int32 index, Event* e);
    tresult (*addEvent)(IEventList* self, Event* e);
};
struct IParamValueQueueVtbl {
    FUnknownVtbl unknown;
    ParamID (*getParameterId)(IParamValueQueue* self);
    int32 (*getPointCount)(IParamValueQueue* self);
    // An index is valid from 0 to getPointCount() - 1. The offset is relative to the block, and
    // the value is normalized.
    tresult (*getPoint)(IParamValueQueue* self, int32 index, int32* sampleOffset, ParamValue* value);
    tresult (*addPoint)(IParamValueQueue* self, int32 sampleOffset, ParamValue value, int32* index);
};
struct IParameterChangesVtbl {
    FUnknownVtbl unknown;
    int32 (*getParameterCount)(IParameterChanges* self);
    // Returns a borrowed queue, or null when there is none for the index, so the result must be
    // checked before its table is used. The index is a position in this block's changes, not a
    // parameter id.
    IParamValueQueue* (*getParameterData)(IParameterChanges* self, int32 index);
    IParamValueQueue* (*addParameterData)(IParameterChanges* self, const ParamID* id, int32* index);
};

// Five 32-bit fields end at 20, and four bytes of padding put the first pointer at 24. Seven
// pointers follow, 24 + 7 * 8 = 80. The record is declared after the queue and event interfaces,
// but needs them only as pointers.
struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    // The standard lets a host leave the change lists, event lists and processContext null, so
    // each must be tested before use.
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};
static_assert(sizeof(ProcessData) == 80);
static_assert(offsetof(ProcessData, numSamples) == 8 && offsetof(ProcessData, numInputs) == 12 &&
              offsetof(ProcessData, numOutputs) == 16 && offsetof(ProcessData, inputs) == 24 &&
              offsetof(ProcessData, outputs) == 32 && offsetof(ProcessData, inputParameterChanges) == 40 &&
              offsetof(ProcessData, inputEvents) == 56 && offsetof(ProcessData, processContext) == 72);

// Plug-in interfaces.
struct IPluginFactory2Vtbl {
    FUnknownVtbl unknown;
    tresult (*getFactoryInfo)(IPluginFactory2* self, PFactoryInfo* info);
    int32 (*countClasses)(IPluginFactory2* self);
    tresult (*getClassInfo)(IPluginFactory2* self, int32 index, PClassInfo* info);
    // cid and iid are typed as strings but hold 16 raw bytes that may include zeros. They have to
    // be compared by length, as same_iid does; strcmp would stop at the first zero byte.
    tresult (*createInstance)(IPluginFactory2* self, FIDString cid, FIDString iid, void** obj);
    tresult (*getClassInfo2)(IPluginFactory2* self, int32 index, PClassInfo2* info);
};
struct IComponentVtbl {
    FUnknownVtbl unknown;
    tresult (*initialize)(IComponent* self, FUnknown* context);
    tresult (*terminate)(IComponent* self);
    // Writes exactly 16 raw bytes into the caller's buffer, with no terminator.
    tresult (*getControllerClassId)(IComponent* self, char8* classId);
    tresult (*setIoMode)(IComponent* self, IoMode mode);
    int32 (*getBusCount)(IComponent* self, MediaType type, BusDirection dir);
    tresult (*getBusInfo)(IComponent* self, MediaType type, BusDirection dir, int32 index, BusInfo* bus);
    tresult (*getRoutingInfo)(IComponent* self, RoutingInfo* inInfo, RoutingInfo* outInfo);
    // index counts within one media type and direction, so audio output 0 and event input 0 are
    // different buses.
    tresult (*activateBus)(IComponent* self, MediaType type, BusDirection dir, int32 index, TBool state);
    tresult (*setActive)(IComponent* self, TBool state);
    tresult (*setState)(IComponent* self, IBStream* state);
    tresult (*getState)(IComponent* self, IBStream* state);
};
struct IAudioProcessorVtbl {
    FUnknownVtbl unknown;
    tresult (*setBusArrangements)(IAudioProcessor* self, SpeakerArrangement* inputs, int32 numIns,
                                  SpeakerArrangement* outputs, int32 numOuts);
    tresult (*getBusArrangement)(IAudioProcessor* self, BusDirection dir, int32 index, SpeakerArrangement* arr);
    // The answer "yes" is kResultTrue, which is 0, and "no" is kResultFalse, 1. Returning a bool
    // converted to an integer would reverse the meaning.
    tresult (*canProcessSampleSize)(IAudioProcessor* self, int32 symbolicSampleSize);
    uint32 (*getLatencySamples)(IAudioProcessor* self);
    tresult (*setupProcessing)(IAudioProcessor* self, ProcessSetup* setup);
    tresult (*setProcessing)(IAudioProcessor* self, TBool state);
    tresult (*process)(IAudioProcessor* self, ProcessData* data);
    uint32 (*getTailSamples)(IAudioProcessor* self);
};
struct IProcessContextRequirementsVtbl {
    FUnknownVtbl unknown;
    // Returns an or of the kNeed flags, not of the state bits. Music time, tempo and transport
    // together are 4 + 64 + 1024 = 1092.
    uint32 (*getProcessContextRequirements)(IProcessContextRequirements* self);
};
struct IConnectionPointVtbl {
    FUnknownVtbl unknown;
    tresult (*connect)(IConnectionPoint* self, IConnectionPoint* other);
    tresult (*disconnect)(IConnectionPoint* self, IConnectionPoint* other);
    tresult (*notify)(IConnectionPoint* self, IMessage* message);
};
struct IEditControllerVtbl {
    FUnknownVtbl unknown;
    tresult (*initialize)(IEditController* self, FUnknown* context);
    tresult (*terminate)(IEditController* self);
    // Receives the processor's state so that the controller can match it, whereas setState below
    // restores what the controller itself wrote with getState. The two streams can differ in
    // format and must not be swapped.
    tresult (*setComponentState)(IEditController* self, IBStream* state);
    tresult (*setState)(IEditController* self, IBStream* state);
    tresult (*getState)(IEditController* self, IBStream* state);
    int32 (*getParameterCount)(IEditController* self);
    tresult (*getParameterInfo)(IEditController* self, int32 paramIndex, ParameterInfo* info);
    // string has no size argument: it points to a String128, so at most 127 units and a terminator
    // may be written.
    tresult (*getParamStringByValue)(IEditController* self, ParamID id, ParamValue valueNormalized, TChar* string);
    tresult (*getParamValueByString)(IEditController* self, ParamID id, TChar* string, ParamValue* valueNormalized);
    // Plain values are in the parameter's own units, normalized ones run from 0 to 1. This and
    // plainParamToNormalized should undo each other, or a value drifts as it passes back and
    // forth.
    ParamValue (*normalizedParamToPlain)(IEditController* self, ParamID id, ParamValue valueNormalized);
    ParamValue (*plainParamToNormalized)(IEditController* self, ParamID id, ParamValue plainValue);
    ParamValue (*getParamNormalized)(IEditController* self, ParamID id);
    tresult (*setParamNormalized)(IEditController* self, ParamID id, ParamValue value);
    // The handler may be null, which takes the previous one away; a handler that is kept needs its
    // own reference.
    tresult (*setComponentHandler)(IEditController* self, IComponentHandler* handler);
    // The returned view already carries one reference, which passes to the caller; null means that
    // no view of that name exists.
    IPlugView* (*createView)(IEditController* self, FIDString name);
};
struct INoteExpressionControllerVtbl {
    FUnknownVtbl unknown;
    int32 (*getNoteExpressionCount)(INoteExpressionController* self, int32 busIndex, int16 channel);
    tresult (*getNoteExpressionInfo)(INoteExpressionController* self, int32 busIndex, int16 channel,
                                     int32 noteExpressionIndex, NoteExpressionTypeInfo* info);
    tresult (*getNoteExpressionStringByValue)(INoteExpressionController* self, int32 busIndex, int16 channel,
                                              NoteExpressionTypeID id, NoteExpressionValue valueNormalized,
                                              TChar* string);
    tresult (*getNoteExpressionValueByString)(INoteExpressionController* self, int32 busIndex, int16 channel,
                                              NoteExpressionTypeID id, const TChar* string,
                                              NoteExpressionValue* valueNormalized);
};
struct IMidiMappingVtbl {
    FUnknownVtbl unknown;
    // CtrlNumber is 16 bits wide because the standard numbers aftertouch and pitch bend after the
    // 128 MIDI controllers, at 128 and 129. A table sized for 0..127 would be too small.
    tresult (*getMidiControllerAssignment)(IMidiMapping* self, int32 busIndex, int16 channel, CtrlNumber midiController,
                                           ParamID* id);
};
struct IUnitInfoVtbl {
    FUnknownVtbl unknown;
    int32 (*getUnitCount)(IUnitInfo* self);
    tresult (*getUnitInfo)(IUnitInfo* self, int32 unitIndex, UnitInfo* info);
    int32 (*getProgramListCount)(IUnitInfo* self);
    tresult (*getProgramListInfo)(IUnitInfo* self, int32 listIndex, ProgramListInfo* info);
    tresult (*getProgramName)(IUnitInfo* self, ProgramListID listId, int32 programIndex, TChar* name);
    // attributeValue is a String128 buffer like name above, with its size implied and not passed.
    tresult (*getProgramInfo)(IUnitInfo* self, ProgramListID listId, int32 programIndex, const char8* attributeId,
                              TChar* attributeValue);
    tresult (*hasProgramPitchNames)(IUnitInfo* self, ProgramListID listId, int32 programIndex);
    tresult (*getProgramPitchName)(IUnitInfo* self, ProgramListID listId, int32 programIndex, int16 midiPitch,
                                   TChar* name);
    UnitID (*getSelectedUnit)(IUnitInfo* self);
    tresult (*selectUnit)(IUnitInfo* self, UnitID unitId);
    tresult (*getUnitByBus)(IUnitInfo* self, MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                            UnitID* unitId);
    tresult (*setUnitProgramData)(IUnitInfo* self, int32 listOrUnitId, int32 programIndex, IBStream* data);
};
// A ticket of the private editor interface: three u64.
struct EditorTicket {
    // Three uint64 fields pack without padding, so the 24 bytes can cross the interface by pointer
    // and be copied whole.
    uint64 connection;
    uint64 request;
    uint64 generation;
};
static_assert(sizeof(EditorTicket) == 24);
struct IPrivateEditorVtbl {
    FUnknownVtbl unknown;
    // On this interface submitRequest fills in the ticket, and the other two methods take it as
    // const to name the same request. Payload and response travel as untyped bytes with explicit
    // lengths, so both ends must agree on their format.
    tresult (*submitRequest)(IPrivateEditor* self, const void* payload, uint32 length, EditorTicket* ticket);
    // capacity is unsigned while *length is signed, so a comparison between them needs a
    // conversion that allows for negative values.
    tresult (*takeResponse)(IPrivateEditor* self, const EditorTicket* ticket, void* buffer, uint32 capacity,
                            int32* length);
    tresult (*abandonRequest)(IPrivateEditor* self, const EditorTicket* ticket);
};
struct IPlugViewVtbl {
    FUnknownVtbl unknown;
    tresult (*isPlatformTypeSupported)(IPlugView* self, FIDString type);
    // parent is a native handle whose meaning depends on type. For X11 embedding it is the window
    // id carried in the pointer's value, so it must be converted to an integer and never
    // dereferenced.
    tresult (*attached)(IPlugView* self, void* parent, FIDString type);
    tresult (*removed)(IPlugView* self);
    tresult (*onWheel)(IPlugView* self, float distance);
    tresult (*onKeyDown)(IPlugView* self, char16 key, int16 keyCode, int16 modifiers);
    tresult (*onKeyUp)(IPlugView* self, char16 key, int16 keyCode, int16 modifiers);
    tresult (*getSize)(IPlugView* self, ViewRect* size);
    tresult (*onSize)(IPlugView* self, ViewRect* newSize);
    tresult (*onFocus)(IPlugView* self, TBool state);
    tresult (*setFrame)(IPlugView* self, IPlugFrame* frame);
    tresult (*canResize)(IPlugView* self);
    // rect is both input and output: the view changes the proposed size in place to one it can
    // take.
    tresult (*checkSizeConstraint)(IPlugView* self, ViewRect* rect);
};
struct IPlugViewContentScaleSupportVtbl {
    FUnknownVtbl unknown;
    tresult (*setContentScaleFactor)(IPlugViewContentScaleSupport* self, ScaleFactor factor);
};
struct ITimerHandlerVtbl {
    FUnknownVtbl unknown;
    // Returns nothing, so a failure cannot be reported to the run loop and has to be dealt with
    // inside the handler.
    void (*onTimer)(ITimerHandler* self);
};
struct IEventHandlerVtbl {
    FUnknownVtbl unknown;
    void (*onFDIsSet)(IEventHandler* self, FileDescriptor fd);
};

// Slot index of a table member: FUnknown's three come first.
#define ORRIN_VST_SLOT(table, member) (offsetof(table, member) / sizeof(void*))
// Slot indices are only right if tables hold nothing but pointers of equal size. This fixes the
// FUnknown part at three, so an interface's first own method has index 3.
static_assert(sizeof(FUnknownVtbl) == 3 * sizeof(void*));
// tell is the fourth own method: 3 + 3 = 6, at byte offset 48. The size check also catches a
// member added after it, which an index check alone would miss.
static_assert(ORRIN_VST_SLOT(IBStreamVtbl, tell) == 6 && sizeof(IBStreamVtbl) == 7 * sizeof(void*));
static_assert(ORRIN_VST_SLOT(IAttributeListVtbl, getBinary) == 10);
static_assert(ORRIN_VST_SLOT(IMessageVtbl, getAttributes) == 5);
static_assert(ORRIN_VST_SLOT(IHostApplicationVtbl, createInstance) == 4);
static_assert(ORRIN_VST_SLOT(IComponentHandlerVtbl, restartComponent) == 6);
static_assert(ORRIN_VST_SLOT(IComponentHandler2Vtbl, setDirty) == 3);
static_assert(ORRIN_VST_SLOT(IPlugFrameVtbl, resizeView) == 3);
static_assert(ORRIN_VST_SLOT(IRunLoopVtbl, registerEventHandler) == 3 &&
              ORRIN_VST_SLOT(IRunLoopVtbl, registerTimer) == 5);
static_assert(ORRIN_VST_SLOT(IEventListVtbl, getEvent) == 4);
static_assert(ORRIN_VST_SLOT(IParameterChangesVtbl, getParameterData) == 4);
static_assert(ORRIN_VST_SLOT(IParamValueQueueVtbl, getPoint) == 5);
// Checking the last member covers the whole table against an added or removed slot, since either
// would move it. Two members of the same type swapped before it would still pass, so order needs
// care when editing.
static_assert(ORRIN_VST_SLOT(IPluginFactory2Vtbl, getClassInfo2) == 7);
static_assert(ORRIN_VST_SLOT(IComponentVtbl, getState) == 13);
static_assert(ORRIN_VST_SLOT(IAudioProcessorVtbl, getTailSamples) == 10);
static_assert(ORRIN_VST_SLOT(IConnectionPointVtbl, notify) == 5);
static_assert(ORRIN_VST_SLOT(IEditControllerVtbl, createView) == 17);
static_assert(ORRIN_VST_SLOT(INoteExpressionControllerVtbl, getNoteExpressionValueByString) == 6);
static_assert(ORRIN_VST_SLOT(IUnitInfoVtbl, setUnitProgramData) == 14);
static_assert(ORRIN_VST_SLOT(IPrivateEditorVtbl, abandonRequest) == 5);
static_assert(ORRIN_VST_SLOT(IPlugViewVtbl, checkSizeConstraint) == 14);

// The FUnknown slots of any interface pointer.
template <class I>
FUnknown* unknown(I* p) noexcept {
    // No reference is added and no query is made; the result is the same address under another
    // type. It relies on the table pointer being the struct's first member.
    return reinterpret_cast<FUnknown*>(p);
}
template <class I>
tresult query(I* p, const Iid& iid, void** obj) noexcept {
    // p must not be null, because its table is read without a check. On success the reference
    // placed in *obj belongs to the caller, even when it points to the same object as p.
    return unknown(p)->vtbl->queryInterface(unknown(p), reinterpret_cast<const char8*>(iid.bytes.data()), obj);
}
template <class I>
uint32 add_ref(I* p) noexcept {
    return unknown(p)->vtbl->addRef(unknown(p));
}
template <class I>
uint32 release(I* p) noexcept {
    // If this was the last reference the object may already be destroyed on return; Object deletes
    // its block when the count reaches 0. p must not be used afterwards unless another reference
    // is held.
    return unknown(p)->vtbl->release(unknown(p));
}

}  // namespace orrin::plugin::vst
