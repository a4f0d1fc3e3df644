/*
 * Turns an encoded audio file or byte block into interleaved float samples, using FFmpeg libraries
 * that are loaded at run time. Both public functions check the limits and the encoded size,
 * describe the input as a Snapshot and hand it to decode_snapshot. That function opens the
 * library, probes the container through the Snapshot callbacks, picks one audio stream and checks
 * what it declares. It then feeds packets to the decoder, while drain passes each decoded frame to
 * a Decoding object that checks the running totals before it stores samples. av() may be used only
 * after av_library() has succeeded, which decode_snapshot tests first.
 */
#include "orrin/codec/audio/decode.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/base/shared_library.hpp"
#include "orrin/base/utf8.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
#include <libavutil/mem.h>
}

namespace orrin::codec {
namespace {

using pcm::PcmBuffer;

// Size of the buffer through which the library reads the Snapshot; it is also the byte count
// reported when that buffer cannot be allocated.
constexpr int kReadAheadBytes = 64 * 1024;

// The largest single block the decoding library may allocate. An accepted
// import never needs more than its whole encoded file (one packet) or its whole
// decoded output in the widest sample format (one frame) in one block; twice
// the larger of these under the widest engine profile leaves room for padding
// and alignment. A crafted header that declares a huge metadata chunk would
// otherwise have the library allocate and zero gigabytes while probing.
constexpr std::size_t kLibraryAllocationCap = [] {
    constexpr DecodeLimits widest = DecodeLimits::long_import();
    constexpr std::uint64_t decoded = widest.max_samples * sizeof(double);
    // For the long profile the encoded limit is 16,777,216 bytes and the decoded one 2,097,152 × 8
    // = 16,777,216 bytes, so the cap comes to 33,554,432 bytes.
    return static_cast<std::size_t>(2 * std::max(widest.max_encoded_bytes, decoded));
}();
// Stops the build if a widened long_import() would lift the cap above 64 MiB, because the cap
// follows that profile by itself.
static_assert(kLibraryAllocationCap <= std::size_t{64} << 20);

// Only audio containers are opened: no playlist, concatenation or image demuxer
// can ever be chosen, so a crafted file cannot make the decoder reach elsewhere.
constexpr const char* kDemuxerWhitelist = "wav,aiff,flac,mp3,ogg,mov,matroska,caf,aac";

// The decoding library's functions, looked up when the first decode opens the
// library instead of linked: linked, the library and the ones it needs (some 130
// shared objects) would load at every start of every program that links this
// one, the plug-in in its host too, whether or not a sound is ever imported.
#define ORRIN_AV_FUNCTIONS(X)                 \
    X(avcodec, av_packet_alloc)               \
    X(avcodec, av_packet_free)                \
    X(avcodec, av_packet_unref)               \
    X(avcodec, avcodec_alloc_context3)        \
    X(avcodec, avcodec_find_decoder)          \
    X(avcodec, avcodec_free_context)          \
    X(avcodec, avcodec_get_name)              \
    X(avcodec, avcodec_open2)                 \
    X(avcodec, avcodec_parameters_to_context) \
    X(avcodec, avcodec_receive_frame)         \
    X(avcodec, avcodec_send_packet)           \
    X(avformat, av_read_frame)                \
    X(avformat, avformat_alloc_context)       \
    X(avformat, avformat_close_input)         \
    X(avformat, avformat_free_context)        \
    X(avformat, avformat_open_input)          \
    X(avformat, avio_alloc_context)           \
    X(avformat, avio_context_free)            \
    X(avutil, av_frame_alloc)                 \
    X(avutil, av_frame_free)                  \
    X(avutil, av_frame_unref)                 \
    X(avutil, av_free)                        \
    X(avutil, av_freep)                       \
    X(avutil, av_get_packed_sample_fmt)       \
    X(avutil, av_log_set_level)               \
    X(avutil, av_malloc)                      \
    X(avutil, av_max_alloc)                   \
    X(avutil, av_rescale_q)                   \
    X(avutil, av_sample_fmt_is_planar)        \
    X(avutil, av_strdup)                      \
    X(avutil, av_strerror)

// One pointer for each listed function, typed by decltype from the library's own header, so calls
// are checked like direct ones. decltype does not evaluate its operand and so creates no link-time
// reference to the function.
struct AvLibrary {
#define ORRIN_AV_MEMBER(library, name) decltype(&::name) name = nullptr;
    ORRIN_AV_FUNCTIONS(ORRIN_AV_MEMBER)
#undef ORRIN_AV_MEMBER
};

// The major version comes from the headers this code is compiled with. The library loaded must
// have the same one, since the code reads and writes fields of its structs directly.
#define ORRIN_AV_SONAME(library, major) "lib" #library ".so." AV_STRINGIFY(major)

// Opened once a process and never closed; the error text when a library or a
// function is missing. The allocation cap is a process-wide setting of the
// library, so it is set here, before any decoding; failures come back as
// CodecError texts, and the library's own log lines would only repeat them on
// standard error.
const std::expected<AvLibrary, std::string>& av_library() {
    // A function-local static is initialised once even when several threads decode first at the
    // same moment. A failure is kept as well: later decodes get the same error text and the load
    // is not tried again.
    static const std::expected<AvLibrary, std::string> loaded = []() -> std::expected<AvLibrary, std::string> {
        ORRIN_ASSIGN_OR_RETURN(const SharedLibrary avutil,
                               SharedLibrary::open(ORRIN_AV_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR)));
        ORRIN_ASSIGN_OR_RETURN(const SharedLibrary avcodec,
                               SharedLibrary::open(ORRIN_AV_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR)));
        ORRIN_ASSIGN_OR_RETURN(const SharedLibrary avformat,
                               SharedLibrary::open(ORRIN_AV_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR)));
        AvLibrary library;
#define ORRIN_AV_LOOKUP(handle, name) ORRIN_ASSIGN_OR_RETURN(library.name, handle.function<decltype(&::name)>(#name));
        // The first function that is missing ends the lookup with an error, so a library that is
        // returned has every pointer set.
        ORRIN_AV_FUNCTIONS(ORRIN_AV_LOOKUP)
#undef ORRIN_AV_LOOKUP
        library.av_log_set_level(AV_LOG_QUIET);
        library.av_max_alloc(kLibraryAllocationCap);
        return library;
    }();
    return loaded;
}

#undef ORRIN_AV_SONAME
#undef ORRIN_AV_FUNCTIONS

// The library's functions, once a decode has found the library open.
const AvLibrary& av() {
    // The helpers and the closers below have no way to report a missing library, so they rely on
    // decode_snapshot having turned that case into an error before it creates anything.
    const auto& library = av_library();
    check(library.has_value(), "the decoding library used before a decode opened it");
    return *library;
}

std::string av_error_text(int code) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    // A negative result means that no description was found; the number itself is then shown.
    if (av().av_strerror(code, text.data(), text.size()) < 0) {
        return fmt::format("error {}", code);
    }
    return std::string(text.data());
}

// A second gate behind the demuxer whitelist, since an allowed container can carry a codec that is
// not wanted here. A refused id ends in decode_snapshot as an unsupported codec.
bool decoder_allowed(AVCodecID id) {
    // PCM variants and the ADPCM family occupy their own id ranges.
    if (id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_AMR_NB) {
        return true;
    }
    switch (id) {
        case AV_CODEC_ID_FLAC:
        case AV_CODEC_ID_MP3:
        case AV_CODEC_ID_VORBIS:
        case AV_CODEC_ID_AAC:
        case AV_CODEC_ID_ALAC: return true;
        default: return false;
    }
}

// The bytes of the input as they were when it was opened: the length never
// changes afterwards, so a file that grows or shrinks while being decoded cannot
// move the decoder past what was inspected.
struct Snapshot {
    // A negative descriptor selects `memory` as the source. The descriptor is borrowed: the
    // FdGuard in decode_audio_file closes it after decoding has returned.
    int fd = -1;
    std::span<const std::uint8_t> memory;
    std::uint64_t length = 0;
    // Moved only by the two callbacks and by the reset in decode_snapshot; read_at takes its own
    // offset and leaves this alone.
    std::uint64_t position = 0;

    // Reads up to `size` bytes at `offset` inside the snapshot; fewer when the
    // file shrank. A negative result is a negated errno.
    std::int64_t read_at(std::uint64_t offset, std::uint8_t* out, std::size_t size) const {
        // Has to come before the subtraction below, which would wrap for an offset past the end.
        // It also covers an empty input.
        if (offset >= length) {
            return 0;
        }
        // Clips the request to the snapshot: with length 100, offset 90 and size 64, only 10 bytes
        // are wanted.
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, length - offset));
        if (fd < 0) {
            std::memcpy(out, memory.data() + offset, wanted);
            return static_cast<std::int64_t>(wanted);
        }
        std::size_t done = 0;
        while (done < wanted) {
            // pread takes an explicit offset and does not move the descriptor's own, so `position`
            // remains the single record of where the reader stands.
            const ssize_t got = ::pread(fd, out + done, wanted - done, static_cast<off_t>(offset + done));
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                // Bytes already read are handed over first; an error that persists shows up on the
                // next read, which starts at this point.
                if (done > 0) {
                    break;
                }
                return -errno;
            }
            if (got == 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        return static_cast<std::int64_t>(done);
    }
};

// Read callback of the I/O context. It translates read_at into the library's terms and moves the
// position by the bytes really delivered, so a short read continues where it stopped.
int snapshot_read(void* opaque, std::uint8_t* buffer, int size) {
    auto* source = static_cast<Snapshot*>(opaque);
    if (size <= 0) {
        return 0;
    }
    const std::int64_t got = source->read_at(source->position, buffer, static_cast<std::size_t>(size));
    if (got < 0) {
        return AVERROR(static_cast<int>(-got));
    }
    // The end of input needs its own code here, because the library does not take a plain 0 as the
    // end of the stream.
    if (got == 0) {
        return AVERROR_EOF;
    }
    source->position += static_cast<std::uint64_t>(got);
    return static_cast<int>(got);
}

std::int64_t snapshot_seek(void* opaque, std::int64_t offset, int whence) {
    auto* source = static_cast<Snapshot*>(opaque);
    // A size query only reports the length and must leave the position where it is.
    if ((whence & AVSEEK_SIZE) != 0) {
        return static_cast<std::int64_t>(source->length);
    }
    // The position and length are unsigned 64-bit and the offset is signed, so the sum is formed
    // in 128 bits, where it cannot overflow. SEEK_END with offset -8 on 100 bytes gives 92.
    __int128 base = 0;
    // The force flag may be combined with the origin, so it is masked out before the origin is
    // compared.
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = source->position; break;
        case SEEK_END: base = source->length; break;
        default: return AVERROR(EINVAL);
    }
    const __int128 target = base + offset;
    // A target equal to the length is allowed; the next read there reports the end of the input.
    if (target < 0 || target > static_cast<__int128>(source->length)) {
        // Outside the inspected snapshot.
        return AVERROR(EINVAL);
    }
    source->position = static_cast<std::uint64_t>(target);
    return static_cast<std::int64_t>(target);
}

// Nested opens (external references, playlists) are never allowed.
int refuse_nested_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// AIFF stores its sizes with the high byte first. Each byte is widened before the shift, so the
// top one cannot run into a sign bit: 00 00 00 12 gives 18.
std::uint32_t read_be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

// Refuses AIFF files whose chunk list is truncated or lacks a common chunk before
// the sound data. The sound-data size is left as stored: the container reader
// already excludes the chunk's offset and block-size fields, and shrinking the
// size by those 8 bytes would drop the last frames.
std::expected<void, CodecError> check_aiff(const Snapshot& source) {
    // Success here also means "not an AIFF file". Input too short for the 12-byte header, or with
    // other marks in it, is left for the container probe to judge.
    if (source.length <= 11) {
        return {};
    }
    std::array<std::uint8_t, 12> head{};
    const std::int64_t got = source.read_at(0, head.data(), head.size());
    if (got < 0) {
        return std::unexpected(CodecError::io(std::error_code(static_cast<int>(-got), std::generic_category())));
    }
    if (got < 12 || std::memcmp(head.data(), "FORM", 4) != 0 ||
        (std::memcmp(head.data() + 8, "AIFF", 4) != 0 && std::memcmp(head.data() + 8, "AIFC", 4) != 0)) {
        return {};
    }
    const auto invalid = [] { return std::unexpected(CodecError::decode("invalid or truncated AIFF chunk")); };
    // The stored size leaves out the first 8 bytes, so the form ends at form_size + 8. Keeping it
    // in 64 bits stops that sum from wrapping for sizes near 4 GiB.
    const std::uint64_t form_size = read_be32(head.data() + 4);
    if (source.length < form_size + 8) {
        return invalid();
    }
    bool common_seen = false;
    std::uint64_t offset = 12;
    // The condition is the same as offset + 8 <= form_size + 8, that is, a whole chunk header
    // still fits. A COMM chunk of size 18 at offset 12 puts the next header at 12 + 8 + 18 = 38.
    while (offset <= form_size) {
        std::array<std::uint8_t, 8> chunk{};
        if (source.read_at(offset, chunk.data(), chunk.size()) != 8) {
            return invalid();
        }
        const std::uint64_t size = read_be32(chunk.data() + 4);
        if (offset + 8 + size > form_size + 8) {
            return invalid();
        }
        // A COMM chunk shorter than 18 bytes is passed over like an unknown chunk, so a sound
        // chunk after it is refused unless a full COMM comes in between.
        if (std::memcmp(chunk.data(), "COMM", 4) == 0 && size >= 18) {
            common_seen = true;
        } else if (std::memcmp(chunk.data(), "SSND", 4) == 0) {
            // The sound chunk starts with two four-byte fields, hence the minimum of 8. The walk
            // ends here, so chunks behind the sound data are not inspected.
            if (size >= 8 && common_seen) {
                return {};
            }
            return invalid();
        }
        // Chunks are padded to an even length, and the stored size leaves the pad byte out: size 5
        // advances by 8 + 5 + 1 = 14.
        offset += 8 + size + (size & 1);
    }
    return invalid();
}

// The audio stream the container marks as default, else its first audio stream.
// Parameters may still be unknown here: some containers leave them to the codec.
int default_audio_stream(const AVFormatContext& format) {
    int first = -1;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVStream& stream = *format.streams[i];
        if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            continue;
        }
        if ((stream.disposition & AV_DISPOSITION_DEFAULT) != 0) {
            return static_cast<int>(i);
        }
        if (first < 0) {
            first = static_cast<int>(i);
        }
    }
    // Still -1 when no stream carries audio, which decode_snapshot reports as a missing track.
    return first;
}

struct FormatCloser {
    void operator()(AVFormatContext* context) const { av().avformat_close_input(&context); }
};
// The context does not free its buffer, so that has to go first. The pointer is taken from the
// context because the library may have replaced the buffer it was given.
struct IoCloser {
    void operator()(AVIOContext* context) const {
        av().av_freep(&context->buffer);
        av().avio_context_free(&context);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { av().avcodec_free_context(&context); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { av().av_packet_free(&packet); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { av().av_frame_free(&frame); }
};

std::expected<void, CodecError> check_rate(std::int64_t rate, const DecodeLimits& limits) {
    // Both ends are allowed. A negative rate fails here too, which is why callers may convert an
    // accepted rate to unsigned.
    if (rate < limits.min_sample_rate || rate > limits.max_sample_rate) {
        return std::unexpected(CodecError::invalid_input(fmt::format(
            "decoded sample rate {} Hz is outside {}..={} Hz", rate, limits.min_sample_rate, limits.max_sample_rate)));
    }
    return {};
}

std::expected<void, CodecError> check_channels(std::uint64_t channels, const DecodeLimits& limits) {
    // No channels at all is reported as bad input, since it breaks no maximum; too many channels
    // is a limit error that carries both numbers.
    if (channels == 0) {
        return std::unexpected(CodecError::invalid_input("decoded audio contains no channels"));
    }
    if (channels > limits.max_channels) {
        return std::unexpected(CodecError::limit_exceeded("decoded channel count", channels, limits.max_channels));
    }
    return {};
}

// Frame-count checks shared by declared lengths and the running total.
std::expected<void, CodecError> check_frames(u128 frames, std::optional<std::uint64_t> rate,
                                             std::optional<std::uint64_t> channels, const DecodeLimits& limits) {
    // This comes first so that the later product stays within 128 bits: from here on `frames` fits
    // in 64 bits. The rate and channel checks are skipped when the container does not state those
    // values.
    if (frames > limits.max_frames) {
        return std::unexpected(CodecError::limit_exceeded("decoded frame count", frames, limits.max_frames));
    }
    if (rate) {
        // In both built-in profiles the frame limit is reached before this one: even at 8000 Hz,
        // nine seconds are 72,000 frames against 65,536, and 263 seconds are 2,104,000 against
        // 2,097,152. It matters for limits set by a caller.
        const u128 duration = u128{*rate} * limits.max_seconds;
        if (frames > duration) {
            return std::unexpected(CodecError::limit_exceeded("decoded duration frame count", frames, duration));
        }
    }
    if (channels) {
        const u128 samples = frames * *channels;
        if (samples > limits.max_samples) {
            return std::unexpected(CodecError::limit_exceeded("decoded sample count", samples, limits.max_samples));
        }
    }
    return {};
}

// Collects the frames of one stream into one interleaved buffer. append() is called for each
// decoded frame in order, and finish() once at the end, because it moves the samples out. After a
// refusal the object is dropped together with the whole decode.
class Decoding {
public:
    explicit Decoding(const DecodeLimits& limits) : limits_(limits) {}

    std::expected<void, CodecError> append(const AVFrame& frame);
    std::expected<PcmBuffer, CodecError> finish();

private:
    std::expected<void, CodecError> reserve_for(u128 new_samples, u128 rate, u128 channels);

    DecodeLimits limits_;
    std::vector<float> samples_;
    // This total and the next are raised only once a frame's samples have been stored, so
    // sample_total_ then equals the size of samples_.
    u128 frames_ = 0;
    u128 sample_total_ = 0;
    // Empty until the first frame arrives; its rate and channel count then bind all later frames.
    std::optional<std::pair<std::int64_t, std::uint64_t>> stream_;  // rate, channels
};

std::expected<void, CodecError> Decoding::reserve_for(u128 new_samples, u128 rate, u128 channels) {
    // `target` is the most samples the limits can ever admit for this rate and channel count. For
    // stereo at 48,000 Hz under the long profile, the frame limit gives 4,194,304 samples and the
    // sample limit cuts that to 2,097,152.
    const u128 frame_room = std::min<u128>(rate * limits_.max_seconds, limits_.max_frames);
    const u128 target = std::min<u128>(channels * frame_room, limits_.max_samples);
    if (target < new_samples) {
        return std::unexpected(CodecError::limit_exceeded("decoded sample capacity", new_samples, target));
    }
    const u128 current = samples_.capacity();
    if (new_samples <= current) {
        return {};
    }
    // Doubling keeps the number of reallocations low, while the clamp keeps the last step within
    // the limits. With that target, a capacity of 1,500,000 grows to 2,097,152 and not to
    // 3,000,000.
    const u128 grown = std::min<u128>(target, std::max<u128>(2 * current, new_samples));
    try {
        // Reserving here gathers the allocation failures in one place: the push_back calls that
        // follow stay within the capacity and cannot throw for lack of memory.
        samples_.reserve(static_cast<std::size_t>(grown));
    } catch (const std::bad_alloc&) {
        return std::unexpected(CodecError::allocation_failed("decoded audio samples", grown * sizeof(float)));
    } catch (const std::length_error&) {
        return std::unexpected(CodecError::allocation_failed("decoded audio samples", grown * sizeof(float)));
    }
    return {};
}

// Writes one frame's samples in channel order and leaves the numeric conversion to `convert`.
// `width` is the size of one source sample in bytes. The caller must have reserved the room.
template <class Convert>
void append_samples(std::vector<float>& out, const AVFrame& frame, std::size_t frames, std::size_t channels,
                    bool planar, std::size_t width, Convert convert) {
    // Planar audio has one plane for each channel, packed audio has only the first. extended_data
    // is used because it reaches all planes, however many channels there are.
    if (planar) {
        for (std::size_t ch = 0; ch < channels; ++ch) {
            check(frame.extended_data[ch] != nullptr, "invalid channel index");
        }
    }
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::size_t ch = 0; ch < channels; ++ch) {
            // For 16-bit stereo, frame 3 of channel 1 lies at byte (3 × 2 + 1) × 2 = 14 of the
            // packed plane, or at byte 6 of plane 1 when planar.
            const std::uint8_t* at =
                planar ? frame.extended_data[ch] + i * width : frame.extended_data[0] + (i * channels + ch) * width;
            out.push_back(convert(at));
        }
    }
}

template <class T>
T load(const std::uint8_t* at) {
    // Copying the bytes avoids a read through a pointer that may not be aligned for T. The value
    // is taken in the machine's own byte order, which is how the decoder delivers samples.
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

std::expected<void, CodecError> Decoding::append(const AVFrame& frame) {
    // Every limit is checked on the frame itself, whatever the container declared, and before any
    // sample is stored.
    const std::int64_t rate = frame.sample_rate;
    ORRIN_TRY(check_rate(rate, limits_));
    const int channel_field = frame.ch_layout.nb_channels;
    // A zero or negative count becomes 0, which check_channels refuses.
    const std::uint64_t channels = channel_field > 0 ? static_cast<std::uint64_t>(channel_field) : 0;
    ORRIN_TRY(check_channels(channels, limits_));
    // The output has a single rate and channel count, so a change in mid-stream would misplace
    // every sample that follows.
    if (stream_ && (stream_->first != rate || stream_->second != channels)) {
        return std::unexpected(
            CodecError::decode("decoded stream changed sample rate or channel count between packets"));
    }
    stream_ = std::pair{rate, channels};

    const u128 c = channels;
    const u128 r = static_cast<std::uint64_t>(rate);
    // The decoder hands over exactly the frames it produced, so its capacity is
    // the frame count.
    const u128 capacity = frame.nb_samples > 0 ? static_cast<std::uint64_t>(frame.nb_samples) : 0;
    const u128 t = capacity;
    // A single oversized frame is reported under its own label, before the running totals are
    // looked at.
    if (capacity > limits_.max_frames) {
        return std::unexpected(
            CodecError::limit_exceeded("decoded packet frame capacity", capacity, limits_.max_frames));
    }
    if (capacity * c > limits_.max_samples) {
        return std::unexpected(
            CodecError::limit_exceeded("decoded packet sample capacity", capacity * c, limits_.max_samples));
    }
    const u128 new_frames = frames_ + t;
    const u128 new_samples = sample_total_ + t * c;
    ORRIN_TRY(check_frames(new_frames, static_cast<std::uint64_t>(rate), channels, limits_));
    if (new_samples > limits_.max_samples) {
        return std::unexpected(CodecError::limit_exceeded("decoded sample count", new_samples, limits_.max_samples));
    }
    ORRIN_TRY(reserve_for(new_samples, r, c));

    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av().av_sample_fmt_is_planar(format) != 0;
    const std::size_t n = static_cast<std::size_t>(t);
    const std::size_t cc = static_cast<std::size_t>(channels);
    // Planar and packed variants of a format share one case, since they differ only in where a
    // sample lies.
    switch (av().av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
            // Unsigned 8-bit audio has its silence at 128: 0 becomes -1, 128 becomes 0 and 255
            // becomes 0.9921875.
            append_samples(samples_, frame, n, cc, planar, 1,
                           [](const std::uint8_t* p) { return static_cast<float>(*p) / 128.0f - 1.0f; });
            break;
        case AV_SAMPLE_FMT_S16:
            // Dividing by 32768 maps -32768 to exactly -1, while 32767 stays just below 1.
            append_samples(samples_, frame, n, cc, planar, 2,
                           [](const std::uint8_t* p) { return static_cast<float>(load<std::int16_t>(p)) / 32768.0f; });
            break;
        case AV_SAMPLE_FMT_S32:
            // A float cannot hold every 32-bit integer but a double can, so the value is rounded
            // just once, in the final cast. That rounding takes the largest input, 2147483647, to
            // 1.0.
            append_samples(samples_, frame, n, cc, planar, 4, [](const std::uint8_t* p) {
                return static_cast<float>(static_cast<double>(load<std::int32_t>(p)) / 2147483648.0);
            });
            break;
        case AV_SAMPLE_FMT_S64:
            append_samples(samples_, frame, n, cc, planar, 8, [](const std::uint8_t* p) {
                return static_cast<float>(static_cast<double>(load<std::int64_t>(p)) / 9223372036854775808.0);
            });
            break;
        case AV_SAMPLE_FMT_FLT:
            // Float samples are taken as they are: nothing is scaled or clipped, and values beyond
            // ±1 or NaN pass through.
            append_samples(samples_, frame, n, cc, planar, 4, [](const std::uint8_t* p) { return load<float>(p); });
            break;
        case AV_SAMPLE_FMT_DBL:
            append_samples(samples_, frame, n, cc, planar, 8,
                           [](const std::uint8_t* p) { return static_cast<float>(load<double>(p)); });
            break;
        default:
            return std::unexpected(CodecError::decode(
                fmt::format("Decode error: unsupported sample format {}", static_cast<int>(format))));
    }
    frames_ = new_frames;
    sample_total_ = new_samples;
    return {};
}

std::expected<PcmBuffer, CodecError> Decoding::finish() {
    const std::int64_t rate = stream_ ? stream_->first : 44100;
    const std::uint64_t channels = stream_ ? stream_->second : 2;
    ORRIN_TRY(check_rate(rate, limits_));
    ORRIN_TRY(check_channels(channels, limits_));
    return PcmBuffer::with_channels(channels, static_cast<std::uint32_t>(rate), std::move(samples_));
}

std::expected<void, CodecError> validate(const DecodeLimits& limits) {
    // Zero does not mean "unlimited"; it is refused. max_sample_rate needs no zero test of its
    // own, because it may not lie below a minimum that is itself non-zero.
    if (limits.max_encoded_bytes == 0 || limits.max_channels == 0 || limits.max_seconds == 0 ||
        limits.max_frames == 0 || limits.max_samples == 0 || limits.min_sample_rate == 0 ||
        limits.min_sample_rate > limits.max_sample_rate) {
        return std::unexpected(
            CodecError::invalid_input("audio decode limits must be non-zero and have an ordered sample-rate range"));
    }
    return {};
}

// Checks what the container declares about the chosen track before any packet
// is decoded.
std::expected<void, CodecError> check_declared(const AVStream& stream, const DecodeLimits& limits) {
    // A rate or channel count that the container leaves out is no error here. It stays empty, and
    // append() checks the real value on the first frame.
    const AVCodecParameters& par = *stream.codecpar;
    std::optional<std::uint64_t> rate;
    std::optional<std::uint64_t> channels;
    if (par.sample_rate > 0) {
        ORRIN_TRY(check_rate(par.sample_rate, limits));
        rate = static_cast<std::uint64_t>(par.sample_rate);
    }
    if (par.ch_layout.nb_channels > 0) {
        ORRIN_TRY(check_channels(static_cast<std::uint64_t>(par.ch_layout.nb_channels), limits));
        channels = static_cast<std::uint64_t>(par.ch_layout.nb_channels);
    }
    if (rate && stream.duration != AV_NOPTS_VALUE && stream.duration > 0 && stream.time_base.num > 0 &&
        stream.time_base.den > 0) {
        // Converts the declared duration from the stream's time unit into frames. 3,000 ticks of
        // 1/1000 s at 44,100 Hz are 132,300 frames, which the short profile refuses at this point
        // and the long one accepts.
        const std::int64_t frames =
            av().av_rescale_q(stream.duration, stream.time_base, AVRational{1, static_cast<int>(*rate)});
        if (frames > 0) {
            ORRIN_TRY(check_frames(static_cast<std::uint64_t>(frames), rate, channels, limits));
        }
    }
    // One codec frame of the declared size must already fit the limits by itself.
    if (par.frame_size > 0) {
        ORRIN_TRY(check_frames(static_cast<std::uint64_t>(par.frame_size), rate, channels, limits));
    }
    return {};
}

std::expected<void, CodecError> drain(AVCodecContext* codec, AVFrame* frame, Decoding& decoding) {
    while (true) {
        const int received = av().avcodec_receive_frame(codec, frame);
        // The decoder either wants another packet or has been flushed to its end; both finish this
        // round without an error.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return {};
        }
        if (received == AVERROR_INVALIDDATA) {
            // Damaged data: drop what this packet would have given.
            continue;
        }
        if (received < 0) {
            return std::unexpected(CodecError::decode(fmt::format("Decode error: {}", av_error_text(received))));
        }
        // The result is held back so that the frame's buffers are released before a refusal is
        // returned.
        auto appended = decoding.append(*frame);
        av().av_frame_unref(frame);
        if (!appended) {
            return appended;
        }
    }
}

std::expected<PcmBuffer, CodecError> decode_snapshot(Snapshot& source, const DecodeLimits& limits,
                                                     std::string_view extension) {
    // This must come before the first use of av(). The stored load error becomes a
    // BackendUnavailable error.
    ORRIN_TRY_WITH(av_library(), CodecError::backend_unavailable);
    ORRIN_TRY(check_aiff(source));
    source.position = 0;

    // The buffer has to come from the library's own allocator, because the library may free or
    // replace it while reading.
    auto* buffer = static_cast<std::uint8_t*>(av().av_malloc(kReadAheadBytes));
    if (buffer == nullptr) {
        return std::unexpected(CodecError::allocation_failed("audio read-ahead buffer", kReadAheadBytes));
    }
    // The context keeps the address of `source`, so the Snapshot must outlive it; it belongs to
    // the caller's frame and does. No write callback is given.
    std::unique_ptr<AVIOContext, IoCloser> io(
        av().avio_alloc_context(buffer, kReadAheadBytes, 0, &source, snapshot_read, nullptr, snapshot_seek));
    if (!io) {
        // No context took over the buffer, so it is still this function's to free.
        av().av_free(buffer);
        return std::unexpected(CodecError::allocation_failed("audio read-ahead buffer", kReadAheadBytes));
    }
    io->seekable = AVIO_SEEKABLE_NORMAL;

    AVFormatContext* raw_format = av().avformat_alloc_context();
    if (raw_format == nullptr) {
        return std::unexpected(CodecError::decode("Probe failed: out of memory"));
    }
    raw_format->pb = io.get();
    // Marks the I/O context as supplied from outside, so closing the format leaves it alone and
    // IoCloser frees it once.
    raw_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw_format->io_open = refuse_nested_open;
    // The format context frees this string itself, so it gets a copy made by the library's
    // allocator and not the constant.
    raw_format->format_whitelist = av().av_strdup(kDemuxerWhitelist);
    if (raw_format->format_whitelist == nullptr) {
        av().avformat_free_context(raw_format);
        return std::unexpected(CodecError::decode("Probe failed: out of memory"));
    }
    // The probe name only carries the extension hint; nothing is opened by name.
    const std::string probe_name =
        !extension.empty() && valid_utf8(extension) ? fmt::format("input.{}", extension) : std::string();
    // The extension "wav" gives the name "input.wav". An empty extension, or one that is not valid
    // UTF-8, gives an empty name, and the probe then goes by the content alone.
    if (const int opened = av().avformat_open_input(&raw_format, probe_name.c_str(), nullptr, nullptr); opened < 0) {
        // avformat_open_input frees the context on failure.
        return std::unexpected(CodecError::decode(fmt::format("Probe failed: {}", av_error_text(opened))));
    }
    // Declared after `io` so that it is destroyed first, while the I/O context it points to still
    // exists.
    std::unique_ptr<AVFormatContext, FormatCloser> format(raw_format);

    const int index = default_audio_stream(*format);
    if (index < 0) {
        return std::unexpected(CodecError::decode("No default track"));
    }
    // Lets the demuxer skip the data of the other streams. Packets of theirs that still arrive are
    // dropped in the read loop.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != index) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    const AVStream& stream = *format->streams[index];
    ORRIN_TRY(check_declared(stream, limits));

    const AVCodecID codec_id = stream.codecpar->codec_id;
    // A codec that is not allowed and one the library has no decoder for both give null, and so
    // the same error.
    const AVCodec* codec = decoder_allowed(codec_id) ? av().avcodec_find_decoder(codec_id) : nullptr;
    if (codec == nullptr) {
        return std::unexpected(CodecError::decode(
            fmt::format("Decoder creation failed: unsupported codec {}", av().avcodec_get_name(codec_id))));
    }
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(av().avcodec_alloc_context3(codec));
    if (!decoder) {
        return std::unexpected(CodecError::decode("Decoder creation failed: out of memory"));
    }
    if (const int set = av().avcodec_parameters_to_context(decoder.get(), stream.codecpar); set < 0) {
        return std::unexpected(CodecError::decode(fmt::format("Decoder creation failed: {}", av_error_text(set))));
    }
    // Keeps the decoding on the calling thread.
    decoder->thread_count = 1;
    // Gives the decoder the unit of the packet timestamps, which the copied codec parameters do
    // not include.
    decoder->pkt_timebase = stream.time_base;
    if (const int opened = av().avcodec_open2(decoder.get(), codec, nullptr); opened < 0) {
        return std::unexpected(CodecError::decode(fmt::format("Decoder creation failed: {}", av_error_text(opened))));
    }

    std::unique_ptr<AVPacket, PacketCloser> packet(av().av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av().av_frame_alloc());
    if (!packet || !frame) {
        return std::unexpected(CodecError::decode("Decode error: out of memory"));
    }
    Decoding decoding(limits);
    while (true) {
        const int read = av().av_read_frame(format.get(), packet.get());
        if (read == AVERROR_EOF) {
            break;
        }
        if (read < 0) {
            return std::unexpected(CodecError::decode(fmt::format("Packet error: {}", av_error_text(read))));
        }
        if (packet->stream_index != index) {
            av().av_packet_unref(packet.get());
            continue;
        }
        int sent = av().avcodec_send_packet(decoder.get(), packet.get());
        // The decoder did not take the packet because finished frames are waiting. They are
        // drained and the same packet is sent again, so it may be released only after the second
        // attempt.
        if (sent == AVERROR(EAGAIN)) {
            ORRIN_TRY(drain(decoder.get(), frame.get(), decoding));
            sent = av().avcodec_send_packet(decoder.get(), packet.get());
        }
        av().av_packet_unref(packet.get());
        // A packet the decoder finds damaged is skipped and decoding goes on, so such a file can
        // come out shorter. Other errors end the decode.
        if (sent < 0 && sent != AVERROR_INVALIDDATA) {
            return std::unexpected(CodecError::decode(fmt::format("Decode error: {}", av_error_text(sent))));
        }
        ORRIN_TRY(drain(decoder.get(), frame.get(), decoding));
    }
    // Codecs with delay still hold frames.
    if (av().avcodec_send_packet(decoder.get(), nullptr) == 0) {
        // The null packet tells the decoder that no more input follows, so this drain runs until
        // the decoder reports its end. The frames it yields count against the limits like the
        // earlier ones.
        ORRIN_TRY(drain(decoder.get(), frame.get(), decoding));
    }
    return decoding.finish();
}

// Closes the descriptor on every way out of decode_audio_file; a failed open leaves -1, which is
// skipped.
struct FdGuard {
    int fd;
    ~FdGuard() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

}  // namespace

std::expected<pcm::PcmBuffer, CodecError> decode_audio_file(const std::filesystem::path& path,
                                                            const DecodeLimits& limits) {
    ORRIN_TRY(validate(limits));
    // Non-blocking so that opening a FIFO or a device cannot wait for a peer.
    FdGuard file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) {
        return std::unexpected(CodecError::io(std::error_code(errno, std::generic_category())));
    }
    struct stat info {};
    // Asks the open descriptor and not the path, so the type and size belong to the very file that
    // is read, even if the path is replaced meanwhile.
    if (::fstat(file.fd, &info) != 0) {
        return std::unexpected(CodecError::io(std::error_code(errno, std::generic_category())));
    }
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(
            CodecError::invalid_input(fmt::format("audio source '{}' is not a regular file", path.string())));
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // Refused from the size alone, before the library is loaded or a byte is read.
    if (size > limits.max_encoded_bytes) {
        return std::unexpected(CodecError::limit_exceeded("encoded byte count", size, limits.max_encoded_bytes));
    }
    Snapshot source;
    source.fd = file.fd;
    source.length = size;
    // The path keeps the dot and the hint must not: "take.WAV" gives ".WAV" and then "WAV". A name
    // without an extension gives an empty hint.
    std::string extension = path.extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    return decode_snapshot(source, limits, extension);
}

std::expected<pcm::PcmBuffer, CodecError> decode_audio_bytes(std::span<const std::uint8_t> bytes,
                                                             const DecodeLimits& limits, std::string_view extension) {
    ORRIN_TRY(validate(limits));
    if (bytes.size() > limits.max_encoded_bytes) {
        return std::unexpected(
            CodecError::limit_exceeded("encoded byte count", bytes.size(), limits.max_encoded_bytes));
    }
    // `fd` keeps its default of -1, so reads come from `memory`. The caller's bytes must stay
    // valid during the call, but the result holds samples of its own.
    Snapshot source;
    source.memory = bytes;
    source.length = bytes.size();
    return decode_snapshot(source, limits, extension);
}

}  // namespace orrin::codec
