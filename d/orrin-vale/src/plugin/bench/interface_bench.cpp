// The text conversion of a 64-character title into a String128, beside
// glibc's iconv doing the same conversion; and one queryInterface call,
// beside a C++ cross-cast (dynamic_cast) between two interfaces of an object.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "orrin/plugin/interface/object.hpp"
#include "orrin/plugin/strings/text.hpp"

namespace {

using namespace orrin::plugin;

// The literal is split after \xA9 because a hex escape takes in every hex digit that follows, and
// the c of "chelle" is one. The characters come to 13 + 1 + 50 = 64, in 65 bytes of UTF-8.
const std::string kTitle =
    "Oscillator 2 \xC3\xA9"
    "chelle fine tune (semitones) with sync and drifts!";

void BM_Utf8ToString128(benchmark::State& state) {
    vst::String128 out;
    for (auto _ : state) {
        write_string128(kTitle, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Utf8ToString128);

void BM_Utf8ToString128_Iconv(benchmark::State& state) {
    // Naming the byte order keeps iconv from writing a byte order mark, which would take up the
    // first unit of the output.
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    vst::String128 out;
    for (auto _ : state) {
        // iconv writes no terminator, so the zeros, with one unit held back from out_left, end the
        // string.
        std::fill(std::begin(out), std::end(out), vst::TChar{0});
        // iconv advances both pointers and lowers both counts, so all four are set afresh in every
        // iteration. The const_cast only suits its signature; the input is not written.
        char* in = const_cast<char*>(kTitle.data());
        std::size_t in_left = kTitle.size();
        char* dst = reinterpret_cast<char*>(out);
        std::size_t out_left = sizeof(out) - sizeof(vst::TChar);
        iconv(cd, &in, &in_left, &dst, &out_left);
        benchmark::DoNotOptimize(out);
    }
    iconv_close(cd);
}
BENCHMARK(BM_Utf8ToString128_Iconv);

struct BenchData {
    int value = 0;
};
struct Traits {
    using Data = BenchData;
    static constexpr std::size_t kTableCount = 2;
    // Each id is paired with an index into kTables. FUnknown shares table 0 with ITimerHandler, so
    // a query for IEventHandler has to move from table 0 to table 1.
    static constexpr std::array<Answer, 3> kAnswers{
        {{vst::iid::FUnknown, 0}, {vst::iid::ITimerHandler, 0}, {vst::iid::IEventHandler, 1}}};
    // Only declared here, because the tables need Sample, which in turn needs this type.
    static const std::array<const void*, 2> kTables;
};
using Sample = Object<Traits>;
void on_timer(vst::ITimerHandler*) {}
void on_fd(vst::IEventHandler*, vst::FileDescriptor) {}
// The index given to unknown_slots matches the table's position in kTables; keep the two in step
// when adding an interface.
constexpr vst::ITimerHandlerVtbl kTimer{Sample::unknown_slots<0>(), &on_timer};
constexpr vst::IEventHandlerVtbl kEvent{Sample::unknown_slots<1>(), &on_fd};
const std::array<const void*, 2> Traits::kTables{&kTimer, &kEvent};

void BM_QueryInterface(benchmark::State& state) {
    auto* block = Sample::create();
    auto* timer = Sample::interface<0, vst::ITimerHandler>(block);
    for (auto _ : state) {
        void* out = nullptr;
        vst::query(timer, vst::iid::IEventHandler, &out);
        benchmark::DoNotOptimize(out);
        // A successful query adds a reference, so this release keeps the count level across
        // iterations.
        vst::release(static_cast<vst::IEventHandler*>(out));
    }
    vst::release(timer);
}
BENCHMARK(BM_QueryInterface);

struct Timer {
    virtual ~Timer() = default;
    virtual void on_timer() = 0;
};
struct Handler {
    virtual ~Handler() = default;
    virtual void on_fd(int) = 0;
};
struct Both final : Timer, Handler {
    void on_timer() override {}
    void on_fd(int) override {}
    std::atomic<std::int64_t> count{1};
};

void BM_QueryInterface_DynamicCast(benchmark::State& state) {
    Both both;
    Timer* timer = &both;
    // Hides the object's concrete type from the optimiser, which could otherwise resolve the cast
    // at compile time.
    benchmark::DoNotOptimize(timer);
    for (auto _ : state) {
        Handler* out = dynamic_cast<Handler*>(timer);
        // The atomic add and subtract stand in for the reference that a query takes and its
        // release gives back.
        both.count.fetch_add(1);
        benchmark::DoNotOptimize(out);
        both.count.fetch_sub(1);
    }
}
BENCHMARK(BM_QueryInterface_DynamicCast);

}  // namespace
