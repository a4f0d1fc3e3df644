/*
 * Fills the device's output buffer with rendered stereo audio, converted to the device's sample
 * format. make_device_callback picks the instantiation for the format. On a call without state,
 * the callback tries to claim the CallbackState from the shared CallbackHandover and plays silence
 * if it gets none. render_body then feeds the playback watch, renders in blocks that fit the
 * state's left and right buffers, and interleaves them through device_value. Once claimed, the
 * state belongs to that one callback object, so later calls skip the handover.
 */
#include "orrin/cpal/output/callback.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orrin::cpal {

namespace {

// Conversions of a sanitised sample x in -1..=1; products are formed in binary32.
struct I8 {
    using T = std::int8_t;
    static constexpr T silence = 0;
    // x = 1 gives 128, which the clamp lowers to 127, while x = -1 gives exactly -128. The cast
    // truncates toward zero.
    static T convert(float x) noexcept { return static_cast<T>(std::clamp(x * 128.0f, -128.0f, 127.0f)); }
};
struct U8 {
    using T = std::uint8_t;
    static constexpr T silence = 128;
    // Shifts the signed result by 128 modulo 256: -128 becomes byte 128, and adding 128 wraps to
    // 0; 0 becomes 128 and 127 becomes 255.
    static T convert(float x) noexcept { return static_cast<T>(static_cast<std::uint8_t>(I8::convert(x)) + 128u); }
};
struct I16 {
    using T = std::int16_t;
    static constexpr T silence = 0;
    static T convert(float x) noexcept { return static_cast<T>(std::clamp(x * 32768.0f, -32768.0f, 32767.0f)); }
};
struct U16 {
    using T = std::uint16_t;
    static constexpr T silence = 32768;
    static T convert(float x) noexcept { return static_cast<T>(static_cast<std::uint16_t>(I16::convert(x)) ^ 0x8000u); }
};
struct I32 {
    using T = std::int32_t;
    static constexpr T silence = 0;
    static T convert(float x) noexcept {
        const float p = x * 2147483648.0f;
        // A float cannot hold 2147483647, so clamping to it would round up to 2^31 and the cast
        // would overflow. Only x = 1 reaches this bound; the largest float below 1 gives
        // 2147483520, which fits.
        return p >= 2147483648.0f ? std::numeric_limits<T>::max() : static_cast<T>(p);
    }
};
struct U32 {
    using T = std::uint32_t;
    static constexpr T silence = 0x8000'0000u;
    static T convert(float x) noexcept { return static_cast<T>(I32::convert(x)) + 0x8000'0000u; }
};
struct I64 {
    using T = std::int64_t;
    static constexpr T silence = 0;
    static T convert(float x) noexcept {
        const float p = x * 9223372036854775808.0f;
        return p >= 9223372036854775808.0f ? std::numeric_limits<T>::max() : static_cast<T>(p);
    }
};
struct U64 {
    using T = std::uint64_t;
    static constexpr T silence = 0x8000'0000'0000'0000u;
    static T convert(float x) noexcept { return static_cast<T>(I64::convert(x)) ^ 0x8000'0000'0000'0000u; }
};
struct F32 {
    using T = float;
    static constexpr T silence = 0.0f;
    static T convert(float x) noexcept { return x; }
};
struct F64 {
    using T = double;
    static constexpr T silence = 0.0;
    static T convert(float x) noexcept { return static_cast<double>(x); }
};

template <class F>
typename F::T device_value(float x) noexcept {
    // std::clamp passes NaN through, and casting NaN to an integer is undefined, so non-finite
    // samples become silence first. An infinity gives 0 too, not full scale.
    if (!std::isfinite(x)) x = 0.0f;
    return F::convert(std::clamp(x, -1.0f, 1.0f));
}

template <class F>
void write_silence(void* data, std::size_t samples) noexcept {
    std::fill_n(static_cast<typename F::T*>(data), samples, F::silence);
}

template <class F>
void render_body(CallbackState& st, typename F::T* out, std::size_t n, std::optional<pcm::HostInstant> playback,
                 pcm::HostInstant now) noexcept {
    const std::uint64_t c = std::max<std::uint64_t>(st.channels, 1);
    // observe returns false once its verdict is delivered, and dropping the watch then ends the
    // measuring. It counts whole frames, even for a buffer that ends up silent.
    if (st.watch && !st.watch->observe(n / c, st.sample_rate, now)) st.watch.reset();

    // Bounded by both channel buffers, so the spans below stay inside them. A larger device buffer
    // takes several passes: n = 2400, c = 2 and h = 512 gives blocks of 512, 512 and 176 frames.
    const std::uint64_t h = std::min<std::uint64_t>({st.left.size(), st.right.size(), st.buffer_frames});
    if (h == 0) {
        write_silence<F>(out, n);
        return;
    }
    const std::uint64_t rate = std::max<std::uint32_t>(st.sample_rate, 1);
    std::uint64_t m = 0;
    for (std::size_t pos = 0; pos < n; pos += h * c, ++m) {
        const std::size_t s = std::min<std::size_t>(h * c, n - pos);
        const std::size_t k = s / c;
        if (k >= 1) {
            std::optional<pcm::HostInstant> chunk_playback;
            if (st.path == OutputPath::Direct && playback) {
                // Block m starts h * m frames into the buffer: h = 480 and m = 2 at 48000 Hz is 20
                // ms later. Computing each offset from the buffer start keeps rounding from adding
                // up.
                chunk_playback = pcm::add_nanos(*playback, static_cast<pcm::Nanos128>(h) * m * 1'000'000'000 / rate);
            }
            st.render->render_chunk(std::span<float>(st.left.data(), k), std::span<float>(st.right.data(), k),
                                    chunk_playback);
        }
        typename F::T* chunk = out + pos;
        for (std::size_t i = 0; i < k; ++i) {
            typename F::T* frame = chunk + i * c;
            if (c == 1) {
                frame[0] = device_value<F>((st.left[i] + st.right[i]) * 0.5f);
                continue;
            }
            frame[0] = device_value<F>(st.left[i]);
            frame[1] = device_value<F>(st.right[i]);
            for (std::uint64_t ch = 2; ch < c; ++ch) frame[ch] = device_value<F>(0.0f);
        }
        std::fill(chunk + k * c, chunk + s, F::silence);  // trailing partial frame
    }
}

template <class F>
class DeviceCallback {
public:
    explicit DeviceCallback(std::shared_ptr<CallbackHandover> handover) : handover_(std::move(handover)) {}

    void operator()(void* data, std::size_t samples, const CallbackTiming& timing) noexcept {
        if (!state_) state_ = handover_->try_take();
        if (!state_) {
            write_silence<F>(data, samples);
            return;
        }
        const pcm::HostInstant now = state_->now();
        render_body<F>(*state_, static_cast<typename F::T*>(data), samples, playback_instant(timing, now), now);
    }

private:
    std::shared_ptr<CallbackHandover> handover_;
    std::unique_ptr<CallbackState> state_;
};

}  // namespace

std::unique_ptr<CallbackState> CallbackHandover::try_take() noexcept {
    // One attempt without waiting: a held flag gives null, as does a state that was already taken.
    // The acquire pairs with the release below, so successive holders of the flag see each other's
    // change to state_.
    if (busy_.exchange(1, std::memory_order_acquire) != 0) return nullptr;
    std::unique_ptr<CallbackState> taken = std::move(state_);
    busy_.store(0, std::memory_order_release);
    return taken;
}

std::optional<pcm::HostInstant> playback_instant(const CallbackTiming& timing, pcm::HostInstant now) noexcept {
    const pcm::Nanos128 ahead = pcm::nanos_between(timing.callback, timing.playback);
    // Only the difference between the two stamps is used, so they need not share a clock with now.
    // A playback stamp before the callback, or over two seconds after it, yields no playback time.
    if (ahead < 0 || ahead > 2'000'000'000) return std::nullopt;
    return pcm::add_nanos(now, ahead);
}

DataCallback make_device_callback(SampleFormat format, std::shared_ptr<CallbackHandover> handover) {
    switch (format) {
        case SampleFormat::I8: return DeviceCallback<I8>(std::move(handover));
        case SampleFormat::U8: return DeviceCallback<U8>(std::move(handover));
        case SampleFormat::I16: return DeviceCallback<I16>(std::move(handover));
        case SampleFormat::U16: return DeviceCallback<U16>(std::move(handover));
        case SampleFormat::I32: return DeviceCallback<I32>(std::move(handover));
        case SampleFormat::U32: return DeviceCallback<U32>(std::move(handover));
        case SampleFormat::I64: return DeviceCallback<I64>(std::move(handover));
        case SampleFormat::U64: return DeviceCallback<U64>(std::move(handover));
        case SampleFormat::F32: return DeviceCallback<F32>(std::move(handover));
        case SampleFormat::F64: return DeviceCallback<F64>(std::move(handover));
    }
    return DeviceCallback<F32>(std::move(handover));
}

}  // namespace orrin::cpal
