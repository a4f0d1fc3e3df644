// The built module as a host meets it: loaded with dlopen from its bundle,
// asked for its factory and classes through the host's own declarations.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "orrin/plugin/testing/host_kit.hpp"
#include "orrin/testing/build_path.hpp"

namespace orrin::plugin::testing {
namespace {

// The shared object sits in the folder a VST3 bundle uses for 64-bit x86 Linux, so the path names
// one platform and a build for another needs a different middle part.
const std::string kModulePath = orrin::testing::build_path(ORRIN_PLUGIN_BUNDLE) + "/Contents/x86_64-linux/OrrinVale.so";

// Ids are raw 16-byte values with a zero byte inside, not C strings, so they are compared with
// memcmp over 16 bytes; string functions would stop at byte 14.
const unsigned char kProcessorCid[16] = {'B', 'r', 'e', 'n', 'i', 'k', 'O', 'r', 'r', 'i', 'V', 'S', 'T', '3', 0, 1};
const unsigned char kControllerCid[16] = {'B', 'r', 'e', 'n', 'i', 'k', 'O', 'r', 'r', 'i', 'C', 'T', 'R', '3', 0, 1};
// Differs from both real ids only in bytes 10 to 12, so a lookup that compared just the start or
// the end of an id would wrongly accept it. It also serves as an unknown interface id.
const unsigned char kUnknownCid[16] = {'B', 'r', 'e', 'n', 'i', 'k', 'O', 'r', 'r', 'i', 'X', 'X', 'X', '3', 0, 1};

// Taking the array by reference makes the length part of the type: an id that is not exactly 16
// bytes does not compile.
const char* as_id(const unsigned char (&uid)[16]) { return reinterpret_cast<const char*>(uid); }

// Fills a fixed-size field the way the module is expected to: the value, then zeros up to the end.
// A value of N characters or more is cut to N - 1, so the last byte stays zero. The whole-struct
// comparisons depend on that zeroed tail.
template <std::size_t N>
void text(char (&field)[N], const char* value) {
    std::memset(field, 0, N);
    std::strncpy(field, value, N - 1);
}

// Opens the module anew for each test and holds one factory reference throughout. A test that
// takes further references on this factory has to give them back, because TearDown expects its own
// release to be the last.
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
        // TearDown also runs after a fatal failure in SetUp, when there may be no factory to
        // release.
        if (factory != nullptr) {
            EXPECT_EQ(factory->release(), 0u);
        }
        factory = nullptr;
        // Dropped last: releasing the factory runs code that lives in the module.
        module_.reset();
    }
    // A processor and a controller, created and initialized as a host does.
    host::IComponent* make_processor() {
        // Starts as null, so a failed creation hands null to the caller. This helper only creates
        // the object; initialize() is left to the caller, who also owns the single reference.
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
    // A non-zero fill exposes bytes the module does not write: a field left alone would still read
    // 0xAB and fail the checks for zeros and terminators below.
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_EQ(factory->getFactoryInfo(&info), host::kResultOk);
    EXPECT_STREQ(info.vendor, "Brenik Software");
    EXPECT_EQ(info.flags, 16);
    const char zeros[128] = {};
    EXPECT_EQ(std::memcmp(info.email, zeros, sizeof zeros), 0);
    EXPECT_EQ(info.vendor[63], '\0');
    EXPECT_EQ(info.url[255], '\0');

    // Holds only what differs between the two classes; name, vendor and versions are the same for
    // both and are written out in the loop.
    struct Expected {
        const unsigned char* cid;
        const char* category;
        const char* sub_categories;
    };
    const Expected classes[2] = {{kProcessorCid, "Audio Module Class", "Instrument|Synth"},
                                 {kControllerCid, "Component Controller Class", ""}};
    for (std::int32_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        // Value-initialized to zeros and compared as a whole, so the bytes after each string's
        // terminator count too. Stale bytes from the 0xAB fill behind "Orrin Vale" would fail,
        // though the string itself reads correctly.
        host::PClassInfo want{};
        std::memcpy(want.cid, classes[index].cid, 16);
        want.cardinality = 0x7FFFFFFF;
        text(want.category, classes[index].category);
        text(want.name, "Orrin Vale");
        host::PClassInfo got;
        std::memset(&got, 0xAB, sizeof got);
        ASSERT_EQ(factory->getClassInfo(index, &got), host::kResultOk);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0);

        // The extended record repeats the basic fields, so a change to a class's name or category
        // has to show up in both answers.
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
    // The new factory starts with one reference, so the counts run 2, 1, 0 while the fixture's
    // factory keeps its own count.
    EXPECT_EQ(second->addRef(), 2u);
    EXPECT_EQ(second->release(), 1u);
    EXPECT_EQ(second->release(), 0u);

    // A non-null start value shows that the refusal itself writes null, rather than leaving the
    // variable as it was.
    void* obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->queryInterface(as_id(host::uid::IPluginFactory3), &obj), host::kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // Each successful query adds a reference, taking the count from 1 to 2, and the release in the
    // loop brings it back to 1. All three interfaces are expected at the same address.
    for (const auto* iid : {&host::uid::FUnknown, &host::uid::IPluginFactory, &host::uid::IPluginFactory2}) {
        ASSERT_EQ(factory->queryInterface(as_id(*iid), &obj), host::kResultOk);
        EXPECT_EQ(obj, static_cast<void*>(factory));
        EXPECT_EQ(factory->release(), 1u);
    }
}

// Every refused call leaves the result null and nothing alive (the sanitizer
// build's leak check sees what a refused construction kept).
TEST_F(LoadedModule, BadCallsAreRefusedWithNothingReturned) {
    // One createInstance call and its expected answer. Null arguments are answered with
    // kInvalidArgument; well-formed ids that name no class, or an interface the class lacks, with
    // kNoInterface.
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
        // With both ids and a result pointer given, the refusal must replace the 0x1 marker with
        // null. A null id is rejected before the result is touched, so there the marker survives.
        if (c.with_result && c.cid != nullptr && c.iid != nullptr) {
            EXPECT_EQ(obj, nullptr);
        } else {
            EXPECT_EQ(obj, reinterpret_cast<void*>(0x1)) << "nothing is written before the checks";
        }
    }

    host::PClassInfo info{};
    host::PClassInfo2 info2{};
    // Valid indexes are 0 and 1; these are the neighbours on either side and the largest 32-bit
    // value.
    for (std::int32_t index : {-1, 2, 0x7FFFFFFF}) {
        EXPECT_EQ(factory->getClassInfo(index, &info), host::kInvalidArgument);
        EXPECT_EQ(factory->getClassInfo2(index, &info2), host::kInvalidArgument);
    }
    // The index is valid here, so the null pointer alone is the reason for the refusal.
    EXPECT_EQ(factory->getClassInfo(0, nullptr), host::kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo2(1, nullptr), host::kInvalidArgument);
    EXPECT_EQ(factory->getFactoryInfo(nullptr), host::kInvalidArgument);
}

TEST_F(LoadedModule, CreatedObjectsAreHeldOnlyByTheHost) {
    void* obj = nullptr;
    ASSERT_EQ(factory->createInstance(as_id(kControllerCid), as_id(host::uid::IEditController), &obj), host::kResultOk);
    auto* controller = static_cast<host::IEditController*>(obj);
    // A count of 0 after one release shows that the factory keeps no reference of its own to what
    // it creates.
    EXPECT_EQ(controller->release(), 0u);
    // Creating directly through a secondary interface must also yield exactly one reference, with
    // none left over from the lookup inside the factory.
    ASSERT_EQ(factory->createInstance(as_id(kControllerCid), as_id(host::uid::IConnectionPoint), &obj),
              host::kResultOk);
    EXPECT_EQ(static_cast<host::IConnectionPoint*>(obj)->release(), 0u);

    host::IComponent* processor = make_processor();
    ASSERT_NE(processor, nullptr);
    char controller_class[16] = {};
    // A host learns from this call which controller class belongs to the processor, so the answer
    // must match the id the factory lists.
    ASSERT_EQ(processor->getControllerClassId(controller_class), host::kResultOk);
    EXPECT_EQ(std::memcmp(controller_class, kControllerCid, 16), 0);
    void* audio = nullptr;
    ASSERT_EQ(processor->queryInterface(as_id(host::uid::IAudioProcessor), &audio), host::kResultOk);
    // The query raised the count to 2 and this release returns 1: both interfaces share one count
    // on one object.
    EXPECT_EQ(static_cast<host::IAudioProcessor*>(audio)->release(), 1u);
    EXPECT_EQ(processor->release(), 0u);
}

// The module played as a host plays it: both classes initialized with the
// host's context, the processor's state handed to the controller, blocks
// rendered from the host's own audio thread, and a saved state restored into
// a fresh instance and into the first one.
class ModuleConcurrent : public LoadedModule {
protected:
    // Two interface pointers to the same processor, each holding its own reference; finish() gives
    // back both.
    struct Instance {
        host::IComponent* component = nullptr;
        host::IAudioProcessor* audio = nullptr;
    };
    Instance instance() {
        Instance made;
        made.component = make_processor();
        void* audio = nullptr;
        EXPECT_EQ(made.component->queryInterface(as_id(host::uid::IAudioProcessor), &audio), host::kResultOk);
        made.audio = static_cast<host::IAudioProcessor*>(audio);
        EXPECT_EQ(made.component->initialize(&context), host::kResultOk);
        return made;
    }
    // The order follows the VST3 life cycle: the setup is made while the processor is inactive,
    // then it is activated, then processing is switched on. The block length announced here is the
    // one render() uses. It returns void because ASSERT macros need that.
    static void start(Instance& p) {
        host::ProcessSetup setup{0, 0, kFrames, 48000.0};
        ASSERT_EQ(p.audio->setupProcessing(setup), host::kResultOk);
        ASSERT_EQ(p.component->setActive(1), host::kResultOk);
        ASSERT_EQ(p.audio->setProcessing(1), host::kResultOk);
    }
    // Undoes start() in reverse and terminates before any reference is given up. The counts of 1
    // and then 0 show that nothing else still holds the processor.
    static void finish(Instance& p) {
        EXPECT_EQ(p.audio->setProcessing(0), host::kResultOk);
        EXPECT_EQ(p.component->setActive(0), host::kResultOk);
        EXPECT_EQ(p.component->terminate(), host::kResultOk);
        EXPECT_EQ(p.audio->release(), 1u);
        EXPECT_EQ(p.component->release(), 0u);
    }
    // Works whether or not the processor is running: the test calls it before start() and again
    // while the first instance is active.
    static std::vector<std::uint8_t> state_of(Instance& p) {
        MemoryStream stream;
        EXPECT_EQ(p.component->getState(&stream), host::kResultOk);
        return stream.bytes();
    }

    // One block's output, its silence flags and answer.
    struct Block {
        std::vector<float> left, right;
        std::uint64_t flags = 0;
        // Starts as a failure, so a block that was never rendered cannot pass for a good one.
        host::tresult answer = host::kResultFalse;
    };
    static Block render(Instance& p, ScriptedEventList* events, ScriptedParameterChanges* changes,
                        host::ProcessContext* context) {
        Block b;
        // The buffers start at full level instead of zero, so silence in the result means that the
        // processor wrote it.
        b.left.assign(kFrames, 1.0f);
        b.right.assign(kFrames, 1.0f);
        // The channel pointers and the bus live on this stack frame; they are valid only during
        // the process() call below.
        float* channels[2] = {b.left.data(), b.right.data()};
        host::AudioBusBuffers bus{2, 0, channels};
        // Zeroed first, so everything not set below is absent: there are no inputs, for example.
        host::ProcessData d{};
        d.numSamples = kFrames;
        d.numOutputs = 1;
        d.outputs = &bus;
        d.inputEvents = events;
        d.inputParameterChanges = changes;
        d.processContext = context;
        b.answer = p.audio->process(d);
        // One bit for each channel, set by the processor when that channel is silent; 3 means
        // both.
        b.flags = bus.silenceFlags;
        return b;
    }

    static constexpr std::int32_t kFrames = 512;
    // Shared by every instance and the controller of a test. Its reference count at the end shows
    // whether one of them kept it.
    HostApplication context;
};

// Level over both channels together, so the divisor is twice the frame count. With 512 frames of
// 0.02 on the left and silence on the right, the result is sqrt(0.2048 / 1024), about 0.014. Both
// vectors must have the same, non-zero length.
double rms(const std::vector<float>& left, const std::vector<float>& right) {
    double sum = 0.0;
    for (std::size_t i = 0; i < left.size(); ++i) sum += double(left[i]) * left[i] + double(right[i]) * right[i];
    return std::sqrt(sum / double(2 * left.size()));
}

TEST_F(ModuleConcurrent, PlaysFromItsAudioThreadAndRestoresItsStateExactly) {
    Instance first = instance();
    void* obj = nullptr;
    ASSERT_EQ(factory->createInstance(as_id(kControllerCid), as_id(host::uid::IEditController), &obj), host::kResultOk);
    auto* controller = static_cast<host::IEditController*>(obj);
    ASSERT_EQ(controller->initialize(&context), host::kResultOk);
    {
        // The controller starts from the processor's own state, so both sides agree on the values
        // before anything plays.
        MemoryStream handed(state_of(first));
        EXPECT_EQ(controller->setComponentState(&handed), host::kResultOk);
    }
    start(first);

    // The first phrase: a chord held for 140 blocks, a bend automated on
    // channel 0 and a ramp on slot 0, then 860 blocks for the voices to end.
    constexpr int kBlocks = 1000;
    // At 512 frames and 48000 samples per second the chord is held for about 1.5 seconds, and the
    // remaining 860 blocks leave about 9.2 seconds for it to die away.
    constexpr int kRelease = 140;
    // Sized before the thread starts, so the thread only fills existing elements; the test reads
    // them after join().
    std::vector<Block> blocks(kBlocks);
    std::thread audio_thread([&] {
        for (int i = 0; i < kBlocks; ++i) {
            ScriptedEventList events;
            if (i == 0) {
                events.events = {note_on(0, 0, 60, 0.8f, 1), note_on(100, 0, 64, 0.8f, 2),
                                 note_on(200, 0, 67, 0.8f, 3)};
            }
            if (i == kRelease) {
                // Each note-off repeats the pitch and the last argument of its note-on, which
                // pairs the two.
                events.events = {note_off(0, 0, 60, 1), note_off(10, 0, 64, 2), note_off(20, 0, 67, 3)};
            }
            ScriptedParameterChanges changes;
            // Rises from 0.5 at block 10 to 0.75 at the end of block 39. Each block's last point
            // equals the next block's first, so the curve has no steps: block 10 ends at 0.5 +
            // 1/120, where block 11 begins.
            if (i >= 10 && i < 40) changes.add(0x10000, {{0, 0.5 + (i - 10) / 120.0}, {511, 0.5 + (i - 9) / 120.0}});
            // Runs from 0 to 1 over 50 blocks, with points on the first and last frame of each;
            // block 0 covers 0 to 0.02.
            if (i < 50) changes.add(0, {{0, i / 50.0}, {511, (i + 1) / 50.0}});
            blocks[static_cast<std::size_t>(i)] = render(first, &events, &changes, nullptr);
        }
    });
    audio_thread.join();

    for (int i = 0; i < kBlocks; ++i) ASSERT_EQ(blocks[static_cast<std::size_t>(i)].answer, host::kResultOk) << i;
    // The first five blocks are left out of the level check, and so is everything from the release
    // on.
    for (int i = 5; i < kRelease; ++i) {
        const Block& b = blocks[static_cast<std::size_t>(i)];
        EXPECT_GT(rms(b.left, b.right), 0.01) << "block " << i << " is below -40 dBFS while notes sound";
        EXPECT_EQ(b.flags, 0u) << i;
    }
    EXPECT_EQ(blocks.back().flags, 3u) << "every voice is idle by the end";
    // The flag alone is not enough: a host may still read the buffers, so they must hold exact
    // zeros in place of the 1.0 they started with.
    EXPECT_EQ(rms(blocks.back().left, blocks.back().right), 0.0);

    const std::vector<std::uint8_t> saved = state_of(first);
    ASSERT_GT(saved.size(), 4u);

    // The saved state holds the sound, slots and values, not the first
    // engine's clock or voices: both instances render the same from it.
    Instance fresh = instance();
    // The fresh instance is restored before it is started, the first one while it is active and
    // has already played. Each gets its own stream over the same bytes, so both read from the
    // beginning.
    for (Instance* p : {&fresh, &first}) {
        MemoryStream stream(saved);
        EXPECT_EQ(p->component->setState(&stream), host::kResultOk);
    }
    start(fresh);
    // Index 0 is the fresh instance and 1 the first, following the order of the loop below.
    std::vector<float> pcm[2];
    std::thread second_phrase([&] {
        int n = 0;
        // One thread plays the instances one after the other, with block numbers, events and
        // timing starting over, so the restored state is all that could make them differ.
        for (Instance* p : {&fresh, &first}) {
            for (int i = 0; i < 200; ++i) {
                ScriptedEventList events;
                if (i == 2) events.events = {note_on(7, 0, 62, 0.9f, 11), note_on(300, 0, 69, 0.6f, 12)};
                if (i == 60) events.events = {note_off(5, 0, 62, 11), note_off(6, 0, 69, 12)};
                ScriptedParameterChanges changes;
                if (i >= 20 && i < 30) changes.add(0x10000, {{0, 0.5}, {256, 0.25 + i / 100.0}});
                // At 120 beats per minute a quarter note lasts 24000 samples. Block 75 starts at
                // sample 38400, which is 1.6 quarter notes; the sample position set next has to
                // agree with that.
                host::ProcessContext timing = process_context(true, i * 512.0 / 24000.0, 120.0);
                timing.projectTimeSamples = std::int64_t{i} * kFrames;
                const Block b = render(*p, &events, &changes, &timing);
                EXPECT_EQ(b.answer, host::kResultOk);
                // Appends a block of left samples, then one of right, giving 1024 floats per block
                // and 204800 per instance.
                pcm[n].insert(pcm[n].end(), b.left.begin(), b.left.end());
                pcm[n].insert(pcm[n].end(), b.right.begin(), b.right.end());
            }
            ++n;
        }
    });
    second_phrase.join();
    ASSERT_EQ(pcm[0].size(), pcm[1].size());
    // Compares bits, not values: even 0.0 against -0.0 counts as a difference. The size check
    // above keeps the comparison within both buffers.
    EXPECT_EQ(std::memcmp(pcm[0].data(), pcm[1].data(), pcm[0].size() * sizeof(float)), 0)
        << "the restored instances render different PCM";
    double energy = 0.0;
    for (float v : pcm[0]) energy += double(v) * v;
    // Two silent renders would also be identical, so the phrase must have made some sound.
    EXPECT_GT(energy, 0.0);

    finish(fresh);
    finish(first);
    EXPECT_EQ(controller->terminate(), host::kResultOk);
    EXPECT_EQ(controller->release(), 0u);
    // Only the fixture's own reference remains once both processors and the controller are gone.
    EXPECT_EQ(context.references(), 1);
}

// A new home folder (from a mkdtemp pattern) whose user plug-in folder holds
// the bundle, as its installation puts it there; empty when none was made.
std::filesystem::path home_with_bundle(std::string pattern) {
    // mkdtemp replaces the trailing X characters in place, which is why the pattern is taken by
    // value. The caller removes the folder when done.
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    const std::filesystem::path home = pattern;
    const std::filesystem::path bundle = home / ".vst3" / "OrrinVale.vst3";
    // Only the parent is made here; the recursive copy creates the bundle folder itself.
    std::filesystem::create_directories(bundle.parent_path());
    std::filesystem::copy(orrin::testing::build_path(ORRIN_PLUGIN_BUNDLE), bundle,
                          std::filesystem::copy_options::recursive);
    return home;
}

// The real host's scanner, where it is installed, reads the bundle from a
// user's plug-in folder and records the plug-in in its cache.
TEST(ModuleScanner, TheHostsScannerFindsTheInstrument) {
    const std::filesystem::path scanner = "/usr/lib/ardour7/ardour-vst3-scanner";
    if (!std::filesystem::exists(scanner)) GTEST_SKIP() << scanner.string() << " is not installed";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The skip comes before the temporary home is made, so nothing is left behind.
    GTEST_SKIP() << "a sanitizer-built module does not load into the host's uninstrumented scanner";
#endif

    const std::filesystem::path home = home_with_bundle("/tmp/orrin-scan-XXXXXX");
    ASSERT_FALSE(home.empty());
    const std::filesystem::path bundle = home / ".vst3" / "OrrinVale.vst3";

    // HOME points the scanner at the temporary folder, so its cache lands there and not in the
    // user's own. Error output is merged in, because the checks below search one text.
    const std::string command = "HOME='" + home.string() + "' LD_LIBRARY_PATH=/usr/lib/ardour7 " + scanner.string() +
                                " -v -f '" + bundle.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[4096];
    // Reads until the pipe is empty and appends exactly n bytes, as the chunk carries no
    // terminator.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << output;
    // The two bus entries span a line break, which ties each channel count to the bus reported
    // directly above it: 2 for the audio output, 16 for the event input.
    for (const char* line : {"Class count: 2", "Class: 0 'Orrin Vale' 'Audio Module Class'",
                             "Skipping non-effect class: Component Controller Class",
                             "media: kAudio dir: kOutput type: kMain n_busses: 1\n[Info]: VST3: - bus: 0 count: 2",
                             "media: kEvent dir: kInput type: kMain n_busses: 1\n[Info]: VST3: - bus: 0 count: 16",
                             "Found Plugin: Orrin Vale"}) {
        EXPECT_NE(output.find(line), std::string::npos) << "missing \"" << line << "\" in\n" << output;
    }

    std::string cache;
    const std::filesystem::path cache_dir = home / ".cache" / "ardour7" / "vst";
    // Iterating a missing folder would throw. Without one the cache text stays empty, and each
    // attribute below is reported as missing.
    if (std::filesystem::exists(cache_dir)) {
        for (const auto& entry : std::filesystem::directory_iterator(cache_dir)) {
            if (entry.path().extension() != ".v3i") continue;
            std::ifstream in(entry.path());
            std::ostringstream text;
            text << in.rdbuf();
            cache = text.str();
        }
    }
    for (const char* attribute : {"<VST3Info ", "uid=\"4272656E696B4F727269565354330001\"", "name=\"Orrin Vale\"",
                                  "vendor=\"Brenik Software\"", "category=\"Instrument|Synth\"", "version=\"0.1.7\"",
                                  "sdk-version=\"VST 3.8.1\"", "n_outputs=\"2\"", "n_midi_inputs=\"1\""}) {
        EXPECT_NE(cache.find(attribute), std::string::npos) << "missing " << attribute << " in the cache:\n" << cache;
    }
    std::filesystem::remove_all(home);
}

// Everything a command printed, and whether it exited with 0.
struct Ran {
    std::string output;
    bool ok = false;
};
// A command that cannot be started gives empty output and ok false, just as one that exits with
// another status gives ok false, so callers test a single flag.
Ran run_command(const std::string& command) {
    Ran ran;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return ran;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) ran.output.append(chunk, n);
    ran.ok = ::pclose(pipe) == 0;
    return ran;
}

// The lines of `text` that begin with `prefix`, in order.
std::vector<std::string> lines_starting(const std::string& text, std::string_view prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // getline drops the line break, so the results compare equal to plain strings such as "events
    // 5".
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(prefix)) out.push_back(line);
    return out;
}

// The real host's headless session on its dummy backend, one session per
// process: the plug-in on a MIDI track, a parameter set and another
// automated, saved; reloaded in a fresh process, every parameter reads back
// as it was saved, the automation is kept and nothing of it is ignored. The
// host limits how many parameters of a plug-in it lets be automated (512 by
// default, its "limit-n-automatables" preference) and ignores, with a
// warning, the saved lists of the parameters beyond; the plug-in's 1120
// parameters are all automatable, so the session's preference lifts the limit.
TEST(ModuleInArdour, ASavedSessionReloadsWithEveryParameterAndItsAutomation) {
    const std::filesystem::path lua = "/usr/bin/ardour7-lua";
    const std::filesystem::path scanner = "/usr/lib/ardour7/ardour-vst3-scanner";
    if (!std::filesystem::exists(lua) || !std::filesystem::exists(scanner)) GTEST_SKIP() << "Ardour is not installed";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer-built module does not load into the uninstrumented host";
#endif
    const std::filesystem::path home = home_with_bundle("/tmp/orrin-ardour-XXXXXX");
    ASSERT_FALSE(home.empty());
    const std::filesystem::path bundle = home / ".vst3" / "OrrinVale.vst3";
    std::filesystem::create_directories(home / ".config" / "ardour7");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the host reads it. The script below selects the dummy backend by name, hence the first
    // option.
    std::ofstream(home / ".config" / "ardour7" / "config") << R"lua(<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="limit-n-automatables" value="0"/>
  </Config>
</Ardour>
)lua";
    const std::string env = "HOME='" + home.string() + "' ";
    // The host's own scan records the plug-in in its cache, as a first run's
    // scan does. The cache keeps whole seconds and is stale when the module
    // is newer: a module copied in the second of the scan would be ignored.
    const std::filesystem::path module = bundle / "Contents" / "x86_64-linux" / "OrrinVale.so";
    std::filesystem::last_write_time(module, std::filesystem::last_write_time(module) - std::chrono::minutes(1));
    ASSERT_TRUE(
        run_command(env + "LD_LIBRARY_PATH=/usr/lib/ardour7 " + scanner.string() + " -f '" + bundle.string() + "'").ok);

    const std::string session = (home / "session").string();
    // Shared by both scripts, so that saving and loading run with the same engine settings.
    const std::string start = R"lua(AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:set_sample_rate(48000)
AudioEngine:set_buffer_size(1024)
assert(AudioEngine:start(false) == 0, "engine start")
)lua";
    // Expects a local named pi, so it has to follow the line that defines it in each script. The
    // extra parentheses around get_processor_param keep only its first result, the value itself.
    const std::string values = R"lua(local plug = pi:to_insert():plugin(0)
print("count", plug:parameter_count())
for i = 0, plug:parameter_count() - 1 do print("value", i, (ARDOUR.LuaAPI.get_processor_param(pi, i, true))) end
local al, cl, pd = ARDOUR.LuaAPI.plugin_automation(pi, 2)
print("events", cl:size())
)lua";
    // Sets parameter 3 to 0.25 and gives parameter 2 five points, one per second from 0 to 4,
    // rising in quarters from its lower to its upper bound. The half-second sleep lets about 23
    // blocks of 1024 samples run before the values are printed and the session is saved.
    const std::string make = start + "local s = create_session(\"" + session + "\", \"orrin\", 48000)\n" + R"lua(
local tracks = s:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), false, ARDOUR.PluginInfo(), nil, nil, 1, "Synth", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local pi = ARDOUR.LuaAPI.new_plugin(s, "Orrin Vale", ARDOUR.PluginType.VST3, "")
assert(tracks:front():add_processor_by_index(pi, 0, nil, true) == 0)
assert(ARDOUR.LuaAPI.set_processor_param(pi, 3, 0.25))
local al, cl, pd = ARDOUR.LuaAPI.plugin_automation(pi, 2)
local second = Temporal.timecnt_t(48000)
for i = 0, 4 do cl:add(Temporal.timepos_t(0) + second:scale(Temporal.ratio(i, 1)), pd.lower + (pd.upper - pd.lower) * i / 4, false, true) end
pi:to_automatable():automation_control(Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, 2), false):set_automation_state(ARDOUR.AutoState.Play)
-- Blocks run, so that the processor's state holds the host's value.
ARDOUR.LuaAPI.usleep(500000)
)lua" + values + R"lua(s:save_state("", false, false, false, false, false)
close_session()
)lua";
    // Finds the track by the name the first script gave it, "Synth", and takes its first plug-in;
    // the two names must stay the same.
    const std::string load = start + "local s = load_session(\"" + session + "\", \"orrin\")\n" + R"lua(
assert(s, "load")
local pi = s:route_by_name("Synth"):nth_plugin(0)
)lua" + values + "close_session()\n";
    std::ofstream(home / "make.lua") << make;
    std::ofstream(home / "load.lua") << load;

    const Ran made = run_command(env + lua.string() + " '" + (home / "make.lua").string() + "'");
    ASSERT_TRUE(made.ok) << made.output;
    const Ran loaded = run_command(env + lua.string() + " '" + (home / "load.lua").string() + "'");
    ASSERT_TRUE(loaded.ok) << loaded.output;

    const auto saved = lines_starting(made.output, "value");
    EXPECT_EQ(lines_starting(made.output, "count"), std::vector<std::string>{"count 1120"});
    // Fatal on a wrong count, since the next check indexes into the list.
    ASSERT_EQ(saved.size(), 1120u) << made.output;
    EXPECT_EQ(saved[3], "value 3 0.25");
    // Compares all 1120 printed lines in order, so one changed value or a shifted index fails.
    EXPECT_EQ(lines_starting(loaded.output, "value"), saved);
    EXPECT_EQ(lines_starting(loaded.output, "events"), std::vector<std::string>{"events 5"});
    EXPECT_EQ(loaded.output.find("Ignored automation data"), std::string::npos) << loaded.output;
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace orrin::plugin::testing
