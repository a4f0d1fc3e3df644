// Prepared FFT against FFTW (split-array, in-place, FFTW_MEASURE plans).
// Each prepared-FFT row carries FFTW's time per transform at the same size
// and the ratio ours / FFTW as counters; the FFTW rows time FFTW directly.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <random>
#include <vector>

#include "orrin/fft/prepared/fft.hpp"

namespace {

// Declared without a body, so an element type other than double or float fails to compile.
template <class T>
struct Fftw;

template <>
struct Fftw<double> {
    fftw_plan plan;
    // Plans one transform of length n with stride 1 on both sides and no batch dimension. Giving
    // the same pointers as input and output makes the plan in-place. FFTW_MEASURE times trial
    // transforms and overwrites both arrays, so callers fill them after construction.
    Fftw(int n, double* re, double* im) {
        fftw_iodim dim{n, 1, 1};
        plan = fftw_plan_guru_split_dft(1, &dim, 0, nullptr, re, im, re, im, FFTW_MEASURE);
    }
    ~Fftw() { fftw_destroy_plan(plan); }
    // FFTW's new-array execution needs the in-place layout and alignment the plan was made with;
    // callers here pass the very buffers they planned on.
    void run(double* re, double* im) const { fftw_execute_split_dft(plan, re, im, re, im); }
};

template <>
struct Fftw<float> {
    fftwf_plan plan;
    Fftw(int n, float* re, float* im) {
        fftwf_iodim dim{n, 1, 1};
        plan = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, re, im, re, im, FFTW_MEASURE);
    }
    ~Fftw() { fftwf_destroy_plan(plan); }
    void run(float* re, float* im) const { fftwf_execute_split_dft(plan, re, im, re, im); }
};

template <class T>
void fill(std::vector<T>& re, std::vector<T>& im) {
    // The fixed seed gives equal signals to runs of one size. Draws are float even when T is
    // double.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (auto& x : re) x = dist(rng);
    for (auto& x : im) x = dist(rng);
}

// Nanoseconds per FFTW transform, averaged over at least 50 ms.
template <class T>
double fftw_ns(std::size_t n) {
    std::vector<T> re(n), im(n);
    // Planning comes before fill because it destroys the array contents.
    const Fftw<T> fftw(static_cast<int>(n), re.data(), im.data());
    fill(re, im);
    using clock = std::chrono::steady_clock;
    std::size_t reps = 0;
    const auto start = clock::now();
    auto now = start;
    do {
        // The clock is read once per 16 transforms, so its cost is spread thinly at small sizes.
        for (int k = 0; k < 16; ++k) {
            fftw.run(re.data(), im.data());
            benchmark::DoNotOptimize(re.data());
        }
        reps += 16;
        now = clock::now();
    } while (now - start < std::chrono::milliseconds(50));
    return std::chrono::duration<double, std::nano>(now - start).count() / static_cast<double>(reps);
}

template <class T>
void BM_PreparedForward(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const orrin::fft::PreparedFft<T> fft(n);
    std::vector<T> re(n), im(n);
    fill(re, im);
    // Measured before our own clock starts, which keeps FFTW's planning and its 50 ms out of our
    // average.
    const double theirs = fftw_ns<T>(n);
    const auto start = std::chrono::steady_clock::now();
    std::size_t reps = 0;
    for (auto _ : state) {
        fft.forward(re, im);
        benchmark::DoNotOptimize(re.data());
        ++reps;
    }
    // Taken by hand because the ratio needs our mean as a number inside the function. A ratio
    // below 1 means the prepared transform is faster.
    const double ours = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                        static_cast<double>(reps);
    state.counters["ns_per_transform"] = ours;
    state.counters["fftw_ns"] = theirs;
    state.counters["ratio_to_fftw"] = ours / theirs;
}

template <class T>
void BM_PreparedInverse(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const orrin::fft::PreparedFft<T> fft(n);
    std::vector<T> re(n), im(n);
    fill(re, im);
    for (auto _ : state) {
        fft.inverse(re, im);
        benchmark::DoNotOptimize(re.data());
    }
}

template <class T>
void BM_Fftw(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<T> re(n), im(n);
    const Fftw<T> fftw(static_cast<int>(n), re.data(), im.data());
    fill(re, im);
    for (auto _ : state) {
        fftw.run(re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
    }
}

// The resonance analyzer's pattern: 128 steps per audio block.
void BM_SteppedForward128(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const orrin::fft::PreparedFft<float> fft(n);
    std::vector<float> re(n), im(n);
    fill(re, im);
    orrin::fft::FftCursor cursor;
    for (auto _ : state) {
        // A finished cursor makes later calls return at once, so it is reset to keep work in the
        // loop. An iteration times one call, not one transform: size 2048 has 992 swaps and 11 *
        // 1024 butterflies, 12256 units, hence 96 calls.
        if (fft.forward_steps(re, im, cursor, 128)) cursor = {};
        benchmark::DoNotOptimize(re.data());
    }
}

}  // namespace

// The multiplier must be set before Range, which expands the sizes when called: doubling gives 11
// sizes from 64 to 65536, a multiplier of 4 gives 6.
BENCHMARK(BM_PreparedForward<double>)->RangeMultiplier(2)->Range(64, 65536);
BENCHMARK(BM_Fftw<double>)->RangeMultiplier(2)->Range(64, 65536);
BENCHMARK(BM_PreparedForward<float>)->RangeMultiplier(2)->Range(64, 65536);
BENCHMARK(BM_Fftw<float>)->RangeMultiplier(2)->Range(64, 65536);
BENCHMARK(BM_PreparedInverse<double>)->RangeMultiplier(4)->Range(64, 65536);
BENCHMARK(BM_PreparedInverse<float>)->RangeMultiplier(4)->Range(64, 65536);
BENCHMARK(BM_SteppedForward128)->Arg(2048);

namespace {

// The butterflies alone of a gathered (bit-reversed) signal, plain and with its 64-element blocks transposed.
template <bool Blocked>
void BM_ForwardOfReversed(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const orrin::fft::PreparedFft<float> fft(n);
    std::vector<float> re(n), im(n);
    // The random signal is not rearranged: its order changes the result but not the amount of work
    // timed.
    fill(re, im);
    for (auto _ : state) {
        if constexpr (Blocked)
            orrin::fft::forward_of_reversed_blocked(fft, std::span(re), std::span(im));
        else
            orrin::fft::forward_of_reversed(fft, std::span(re), std::span(im));
        benchmark::DoNotOptimize(re.data());
    }
}

}  // namespace

// With real and imaginary floats together these sizes take 2, 16 and 64 KiB, the last being two
// blocks of kBlockBytes.
BENCHMARK(BM_ForwardOfReversed<false>)->Arg(256)->Arg(2048)->Arg(8192);
BENCHMARK(BM_ForwardOfReversed<true>)->Arg(256)->Arg(2048)->Arg(8192);
