// A thin MIDI input layer over the ALSA sequencer: a named client, the input
// ports other clients offer, and one connection whose thread hands each
// message with its timestamp in microseconds to a callback.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "orrin/base/error.hpp"

struct _snd_seq;
struct snd_midi_event;

namespace orrin::service {

struct SequencerPort {
    int client = 0;
    int port = 0;
    std::string name;
};

// Runs on the connection's thread, once per message: must neither allocate
// nor block. The timestamp counts from the connection's own queue start.
using SequencerCallback = void (*)(void* context, std::uint64_t timestamp_us,
                                   std::span<const std::uint8_t> message) noexcept;

// Joins the events a long system-exclusive message arrives in: only the
// first begins with 0xF0, the last ends with 0xF7. Bounded, allocation-free:
// a message longer than kBytes is handed on cut to kBytes + 1 bytes, so its
// length still shows it is too long.
class SysexAssembler {
public:
    static constexpr std::size_t kBytes = 256;

    // The whole message once its last chunk arrived, else empty. A chunk
    // that continues no started message is dropped.
    std::span<const std::uint8_t> add(std::span<const std::uint8_t> chunk) noexcept;

private:
    std::array<std::uint8_t, kBytes + 1> bytes_{};
    std::size_t length_ = 0;
    bool open_ = false;
};

class SequencerClient {
public:
    // Refused with the library's text when the sequencer cannot be opened.
    static Result<SequencerClient, std::string> open(const char* name);

    SequencerClient(SequencerClient&& other) noexcept;
    SequencerClient& operator=(SequencerClient&&) = delete;
    ~SequencerClient();

    int id() const noexcept;
    // Ports of other clients that can be read and subscribed to, in the
    // sequencer's order; a port without a name is left out.
    std::vector<SequencerPort> input_ports() const;

private:
    friend class SequencerConnection;
    explicit SequencerClient(_snd_seq* handle) noexcept : handle_(handle) {}
    _snd_seq* handle_;
};

class SequencerConnection {
public:
    // Subscribes `source` to a new local port named `local_port` on a queue
    // with real-time stamps, then starts the thread that calls `callback`.
    static Result<std::unique_ptr<SequencerConnection>, std::string> connect(SequencerClient client,
                                                                             const SequencerPort& source,
                                                                             const char* local_port,
                                                                             SequencerCallback callback, void* context);
    SequencerConnection(const SequencerConnection&) = delete;
    SequencerConnection& operator=(const SequencerConnection&) = delete;
    // Stops and joins the thread, then closes the client.
    ~SequencerConnection();

    static constexpr std::size_t kMessageBytes = SysexAssembler::kBytes;

private:
    SequencerConnection(SequencerClient client, snd_midi_event* parser, int wake_fd, SequencerCallback callback,
                        void* context) noexcept;
    void run() noexcept;

    SequencerClient client_;
    snd_midi_event* parser_;
    int wake_fd_;
    SequencerCallback callback_;
    void* context_;
    std::atomic<bool> stop_{false};
    // On the connection's thread only.
    SysexAssembler sysex_;
    std::thread thread_;
};

}  // namespace orrin::service
