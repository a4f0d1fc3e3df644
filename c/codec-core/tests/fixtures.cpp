/*
 * Builds the inputs codec tests need: scratch folders, WAV and AIFF files laid out byte by byte, a
 * stereo signal, and files encoded by an ffmpeg process. ByteWriter appends fields to one growing
 * vector and returns itself, so a chunk is written as one chain and collected with take().
 * ffmpeg_encode puts its samples in a ScratchDir through write_file before run starts the command.
 */
#include "fixtures.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>

namespace codec_test {

ScratchDir::ScratchDir() {
    // mkdtemp fills in the six X characters in place and creates the folder, so it needs a
    // writable string, and the path is stored only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "codec-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty vector, the same result as an empty file.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ByteWriter& ByteWriter::tag(const char (&text)[5]) {
    // The array holds four characters and a terminating NUL; only the four go out.
    out_.insert(out_.end(), text, text + 4);
    return *this;
}
ByteWriter& ByteWriter::le16(std::uint16_t v) {
    out_.push_back(static_cast<std::uint8_t>(v));
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
}
ByteWriter& ByteWriter::le32(std::uint32_t v) {
    le16(static_cast<std::uint16_t>(v));
    return le16(static_cast<std::uint16_t>(v >> 16));
}
ByteWriter& ByteWriter::be16(std::uint16_t v) {
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
    out_.push_back(static_cast<std::uint8_t>(v));
    return *this;
}
ByteWriter& ByteWriter::be32(std::uint32_t v) {
    be16(static_cast<std::uint16_t>(v >> 16));
    return be16(static_cast<std::uint16_t>(v));
}
ByteWriter& ByteWriter::bytes(const std::vector<std::uint8_t>& more) {
    out_.insert(out_.end(), more.begin(), more.end());
    return *this;
}

std::vector<std::uint8_t> wav_bytes(std::uint16_t format_tag, std::uint16_t channels, std::uint32_t rate,
                                    std::uint16_t bits, const std::vector<std::uint8_t>& data,
                                    std::int64_t declared_data) {
    const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
    // A declared size changes only the data chunk's own field. The RIFF size still comes from the
    // bytes really given, so a test can make the two disagree.
    const auto data_size =
        declared_data >= 0 ? static_cast<std::uint32_t>(declared_data) : static_cast<std::uint32_t>(data.size());
    ByteWriter w;
    w.tag("RIFF").le32(static_cast<std::uint32_t>(36 + data.size())).tag("WAVE");
    w.tag("fmt ").le32(16).le16(format_tag).le16(channels).le32(rate).le32(rate * align).le16(align).le16(bits);
    w.tag("data").le32(data_size).bytes(data);
    if (data.size() % 2 == 1) {
        w.bytes({0});
    }
    return w.take();
}

namespace {

// The 80-bit extended-precision sample rate of the AIFF common chunk.
std::vector<std::uint8_t> extended(std::uint32_t rate) {
    // The mantissa is the rate shifted until bit 63 is set; the exponent is the position of the
    // rate's highest bit, found by shifting a 32-bit copy. For 44100 (0xAC44) that copy takes 16
    // shifts, so the exponent is 31 - 16 = 15, the head is 16398 = 0x400E, and the ten bytes are
    // 40 0E AC 44 and six zeros. The rate must be non-zero, since zero has no bit to shift up.
    int exponent = 31;
    std::uint64_t mantissa = rate;
    while ((mantissa & 0x8000'0000'0000'0000ull) == 0) {
        mantissa <<= 1;
    }
    std::uint32_t bits = rate;
    while ((bits & 0x8000'0000u) == 0) {
        bits <<= 1;
        --exponent;
    }
    std::vector<std::uint8_t> out;
    const std::uint16_t head = static_cast<std::uint16_t>(16383 + exponent);
    out.push_back(static_cast<std::uint8_t>(head >> 8));
    out.push_back(static_cast<std::uint8_t>(head));
    for (int i = 7; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(mantissa >> (i * 8)));
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> aiff_bytes(std::uint16_t channels, std::uint32_t rate,
                                     const std::vector<std::int16_t>& samples, bool sound_first) {
    ByteWriter comm;
    // The COMM body is 18 bytes: 2 for channels, 4 for frames, 2 for sample width and 10 for the
    // rate. Channels must not be zero, as the frame count divides by it.
    comm.tag("COMM").be32(18).be16(channels).be32(static_cast<std::uint32_t>(samples.size() / channels));
    comm.be16(16).bytes(extended(rate));
    ByteWriter ssnd;
    ssnd.tag("SSND").be32(static_cast<std::uint32_t>(8 + samples.size() * 2)).be32(0).be32(0);
    for (const std::int16_t s : samples) {
        ssnd.be16(static_cast<std::uint16_t>(s));
    }
    const std::vector<std::uint8_t> first = sound_first ? ssnd.take() : comm.take();
    const std::vector<std::uint8_t> second = sound_first ? comm.take() : ssnd.take();
    ByteWriter w;
    w.tag("FORM").be32(static_cast<std::uint32_t>(4 + first.size() + second.size())).tag("AIFF");
    w.bytes(first).bytes(second);
    return w.take();
}

std::vector<std::int16_t> test_signal(std::size_t frames, std::uint32_t rate) {
    // The left channel sweeps upwards, so a lossy decode lines up with it at one delay only.
    std::vector<std::int16_t> out;
    out.reserve(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The phase 220t + 500t² gives a frequency of 220 + 1000t Hz: 220 Hz at the start, 1220 Hz
        // after one second.
        const double sweep = 2 * std::numbers::pi * (220.0 * t + 500.0 * t * t);
        out.push_back(static_cast<std::int16_t>(std::lround(15000.0 * std::sin(sweep))));
        out.push_back(static_cast<std::int16_t>(std::lround(9000.0 * std::sin(2 * std::numbers::pi * 660.0 * t))));
    }
    return out;
}

namespace {

// Runs a command found through PATH with its output discarded and returns its exit status, or -1
// if the fork or the wait fails or a signal ends it. A child that cannot start the program leaves
// with 127 through _exit, which skips the exit handlers and buffered output that the fork copied
// from the parent.
int run(const std::vector<std::string>& args) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        if (std::FILE* devnull = std::fopen("/dev/null", "w")) {
            ::dup2(::fileno(devnull), STDOUT_FILENO);
            ::dup2(::fileno(devnull), STDERR_FILENO);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) < 0) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool ffmpeg_has_encoder(const std::string& encoder) {
    // ffmpeg is asked once and the text is reused. If the command is absent the listing stays
    // empty, and every encoder counts as missing.
    static const std::string listing = [] {
        std::string text;
        if (std::FILE* pipe = ::popen("ffmpeg -hide_banner -encoders 2>/dev/null", "r")) {
            char chunk[4096];
            std::size_t got = 0;
            while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
                text.append(chunk, got);
            }
            ::pclose(pipe);
        }
        return text;
    }();
    // The spaces on both sides make it match a whole word, so asking for mp3 does not find
    // libmp3lame.
    return listing.find(" " + encoder + " ") != std::string::npos;
}

bool ffmpeg_encode(const std::vector<std::int16_t>& samples, std::uint16_t channels, std::uint32_t rate,
                   const std::vector<std::string>& codec_args, const std::filesystem::path& out) {
    ScratchDir dir;
    const std::filesystem::path raw = dir / "signal.raw";
    std::vector<std::uint8_t> bytes;
    for (const std::int16_t s : samples) {
        bytes.push_back(static_cast<std::uint8_t>(s));
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
    }
    write_file(raw, bytes);
    // Raw samples have no header, so the format, rate and channel count must stand before -i,
    // where they describe the input; codec_args follow it and apply to the output.
    std::vector<std::string> args = {
        "ffmpeg", "-nostdin",  "-hide_banner", "-loglevel",          "error", "-y",
        "-f",     "s16le",     "-ar",          std::to_string(rate), "-ac",   std::to_string(channels),
        "-i",     raw.string()};
    args.insert(args.end(), codec_args.begin(), codec_args.end());
    args.push_back(out.string());
    return run(args) == 0 && std::filesystem::exists(out);
}

}  // namespace codec_test
