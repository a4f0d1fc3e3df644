/*
 * Reads live MIDI from the ALSA sequencer. A client handle finds readable ports and is then moved
 * into a connection, which subscribes a port of its own to the source and has a queue stamp the
 * arriving events. The connection's thread waits in poll, decodes events to MIDI bytes, joins
 * split SysEx, and passes whole messages to the callback. Destruction wakes and joins that thread
 * before the resources it uses are released.
 */
#include "orrin/infra/input/midi/sequencer.hpp"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace orrin::service {

namespace {

// Both bits are needed: the port must be readable and must also let other clients subscribe to it.
constexpr unsigned kReadable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
// Bounds the poll array in the reading thread, which has one more slot for the wake-up descriptor.
constexpr int kMaxDescriptors = 8;

std::string alsa_text(const char* what, int code) { return std::string(what) + ": " + snd_strerror(code); }

// An event stamped in ticks has no real time and gives 0. Otherwise 2 s and 500,000,000 ns give
// 2,500,000, with fractions of a microsecond cut off. The seconds are widened first because 4,295
// s in microseconds no longer fits 32 bits.
std::uint64_t timestamp_us(const snd_seq_event_t& event) noexcept {
    if ((event.flags & SND_SEQ_TIME_STAMP_MASK) != SND_SEQ_TIME_STAMP_REAL) return 0;
    return static_cast<std::uint64_t>(event.time.time.tv_sec) * 1'000'000u + event.time.time.tv_nsec / 1000u;
}

// The library's own report of a failed open would reach standard error on
// every refresh and port check; the caller shows the failure instead.
void quiet_alsa_errors(const char*, int, const char*, int, const char*, va_list) {}

}  // namespace

// alsa/error.h declares this one outside its extern "C" block; bind to the C symbol.
extern "C" snd_local_error_handler_t orrin_seq_error_set_local(snd_local_error_handler_t handler) __asm__(
    "snd_lib_error_set_local");

// Joins the pieces of a SysEx message and returns it once a piece ends in F7; until then the
// result is empty. F0 01 02 gives nothing, and 03 F7 after it gives all five bytes. A new F0
// discards an unfinished message, and pieces without a start are ignored. The result points into
// this object's buffer, so it must be used before the next call.
std::span<const std::uint8_t> SysexAssembler::add(std::span<const std::uint8_t> chunk) noexcept {
    if (chunk.empty()) return {};
    if (chunk.front() == 0xF0) {
        open_ = true;
        length_ = 0;
    }
    if (!open_) return {};
    // Only what still fits is copied. Once the buffer is full nothing more is taken, but the end
    // byte is still watched for.
    const std::size_t taken = std::min(bytes_.size() - length_, chunk.size());
    std::copy_n(chunk.begin(), taken, bytes_.begin() + static_cast<std::ptrdiff_t>(length_));
    length_ += taken;
    if (chunk.back() != 0xF7) return {};
    open_ = false;
    return std::span<const std::uint8_t>(bytes_.data(), length_);
}

Result<SequencerClient, std::string> SequencerClient::open(const char* name) {
    snd_seq_t* handle = nullptr;
    // Per thread: the handler of other threads is left alone.
    const snd_local_error_handler_t previous = orrin_seq_error_set_local(&quiet_alsa_errors);
    const int opened = snd_seq_open(&handle, "default", SND_SEQ_OPEN_DUPLEX, 0);
    orrin_seq_error_set_local(previous);
    if (opened < 0) return fail(alsa_text("could not open the ALSA sequencer", opened));
    // The client owns the handle from here on, so the failure return below closes it too.
    SequencerClient client(handle);
    if (const int named = snd_seq_set_client_name(handle, name); named < 0) {
        return fail(alsa_text("could not name the sequencer client", named));
    }
    return client;
}

// The source is left with a null handle, which its destructor skips, so the handle is closed once.
SequencerClient::SequencerClient(SequencerClient&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

SequencerClient::~SequencerClient() {
    if (handle_ != nullptr) snd_seq_close(handle_);
}

int SequencerClient::id() const noexcept { return snd_seq_client_id(handle_); }

std::vector<SequencerPort> SequencerClient::input_ports() const {
    std::vector<SequencerPort> ports;
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    // If either query record cannot be allocated, the result is an empty list rather than an
    // error.
    if (snd_seq_client_info_malloc(&client) < 0) return ports;
    if (snd_seq_port_info_malloc(&port) < 0) {
        snd_seq_client_info_free(client);
        return ports;
    }
    const int own = id();
    // The query looks for the next number above the one stored, so -1 makes the search begin at
    // client 0. The port number is reset in the same way for each client.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(handle_, client) >= 0) {
        const int number = snd_seq_client_info_get_client(client);
        // This client's own ports are never offered as sources.
        if (number == own) continue;
        snd_seq_port_info_set_client(port, number);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(handle_, port) >= 0) {
            if ((snd_seq_port_info_get_capability(port) & kReadable) != kReadable) continue;
            const char* name = snd_seq_port_info_get_name(port);
            if (name == nullptr) continue;
            ports.push_back(SequencerPort{number, snd_seq_port_info_get_port(port), name});
        }
    }
    snd_seq_port_info_free(port);
    snd_seq_client_info_free(client);
    return ports;
}

// Takes the client over. On a failure its destructor closes the handle, and the port and queue
// made on it go with it. The context is kept as a raw pointer and must outlive the connection.
Result<std::unique_ptr<SequencerConnection>, std::string> SequencerConnection::connect(SequencerClient client,
                                                                                       const SequencerPort& source,
                                                                                       const char* local_port,
                                                                                       SequencerCallback callback,
                                                                                       void* context) {
    snd_seq_t* seq = client.handle_;
    const int port = snd_seq_create_simple_port(seq, local_port, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0) return fail(alsa_text("could not create the MIDI input port", port));
    // This queue is the clock for the event times.
    const int queue = snd_seq_alloc_named_queue(seq, local_port);
    if (queue < 0) return fail(alsa_text("could not allocate a sequencer queue", queue));

    snd_seq_port_subscribe_t* subscription = nullptr;
    if (const int made = snd_seq_port_subscribe_malloc(&subscription); made < 0) {
        return fail(alsa_text("could not subscribe to the MIDI port", made));
    }
    const snd_seq_addr_t sender{static_cast<unsigned char>(source.client), static_cast<unsigned char>(source.port)};
    const snd_seq_addr_t dest{static_cast<unsigned char>(client.id()), static_cast<unsigned char>(port)};
    snd_seq_port_subscribe_set_sender(subscription, &sender);
    snd_seq_port_subscribe_set_dest(subscription, &dest);
    snd_seq_port_subscribe_set_queue(subscription, queue);
    // These two settings have the queue stamp each delivered event in real time; the timestamp
    // helper returns 0 for tick times.
    snd_seq_port_subscribe_set_time_update(subscription, 1);
    snd_seq_port_subscribe_set_time_real(subscription, 1);
    const int subscribed = snd_seq_subscribe_port(seq, subscription);
    // Freed before the result is checked, so success and failure both release it.
    snd_seq_port_subscribe_free(subscription);
    if (subscribed < 0) return fail(alsa_text("could not subscribe to the MIDI port", subscribed));

    if (const int started = snd_seq_start_queue(seq, queue, nullptr); started < 0) {
        return fail(alsa_text("could not start the sequencer queue", started));
    }
    // The start request waits in the output buffer until it is drained; the queue's clock does not
    // run before that.
    snd_seq_drain_output(seq);
    // Reading must not block: the thread reads until no event is left and then returns to poll,
    // the only place where the wake-up can reach it.
    if (const int blocking = snd_seq_nonblock(seq, 1); blocking < 0) {
        return fail(alsa_text("could not make the sequencer non-blocking", blocking));
    }

    snd_midi_event_t* parser = nullptr;
    if (const int made = snd_midi_event_new(SequencerConnection::kMessageBytes, &parser); made < 0) {
        return fail(alsa_text("could not create the MIDI event decoder", made));
    }
    // Every message whole, status byte included.
    snd_midi_event_no_status(parser, 1);
    const int wake = eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        // No connection owns the decoder yet, so it is freed by hand here.
        snd_midi_event_free(parser);
        return fail(alsa_text("could not create the MIDI input wake-up", -errno));
    }
    std::unique_ptr<SequencerConnection> connection(
        new SequencerConnection(std::move(client), parser, wake, callback, context));
    // The thread starts last, when every field it reads is set. It holds the heap object's
    // address, which stays the same when the unique pointer is returned.
    connection->thread_ = std::thread([raw = connection.get()] { raw->run(); });
    return connection;
}

SequencerConnection::SequencerConnection(SequencerClient client, snd_midi_event* parser, int wake_fd,
                                         SequencerCallback callback, void* context) noexcept
    : client_(std::move(client)), parser_(parser), wake_fd_(wake_fd), callback_(callback), context_(context) {}

// The flag is set before the wake-up is written, since the thread may be in a poll without a
// timeout. The join must come before the descriptor and decoder are released, because the thread
// uses both. The client closes afterwards, as a member.
SequencerConnection::~SequencerConnection() {
    stop_.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_fd_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    ::close(wake_fd_);
    snd_midi_event_free(parser_);
}

void SequencerConnection::run() noexcept {
    snd_seq_t* seq = client_.handle_;
    pollfd fds[kMaxDescriptors + 1];
    fds[0] = pollfd{.fd = wake_fd_, .events = POLLIN, .revents = 0};
    const int count = std::min(snd_seq_poll_descriptors_count(seq, POLLIN), kMaxDescriptors);
    // A negative count or result is taken as no descriptors, leaving only the wake-up to wait for.
    const int used =
        std::max(0, snd_seq_poll_descriptors(seq, fds + 1, static_cast<unsigned>(std::max(count, 0)), POLLIN));
    std::uint8_t bytes[kMessageBytes];
    while (!stop_.load(std::memory_order_acquire)) {
        if (::poll(fds, static_cast<nfds_t>(used + 1), -1) < 0 && errno != EINTR) return;
        if ((fds[0].revents & POLLIN) != 0) return;
        // A sequencer descriptor in error would wake the loop forever; the
        // port check of the session notices the loss.
        for (int i = 1; i <= used; ++i) {
            if ((fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
        }
        // Reads everything available before polling again. The stop flag is checked between
        // events, so a steady stream cannot hold up destruction.
        while (!stop_.load(std::memory_order_acquire)) {
            snd_seq_event_t* event = nullptr;
            const int got = snd_seq_event_input(seq, &event);
            // -ENOSPC: the kernel's input buffer overran and dropped events;
            // reading goes on with what follows.
            if (got == -ENOSPC) continue;
            // An empty input also arrives here as a negative code, which leads back to poll.
            if (got < 0 || event == nullptr) break;
            const std::uint64_t at = timestamp_us(*event);
            // SysEx data lies outside the event and may come in several pieces, so it goes through
            // the assembler instead of the fixed message buffer. The callback gets the time of the
            // last piece.
            if (event->type == SND_SEQ_EVENT_SYSEX) {
                const auto* data = static_cast<const std::uint8_t*>(event->data.ext.ptr);
                const auto whole = sysex_.add(std::span<const std::uint8_t>(data, event->data.ext.len));
                if (!whole.empty()) callback_(context_, at, whole);
                continue;
            }
            const long decoded = snd_midi_event_decode(parser_, bytes, sizeof bytes, event);
            // Sequencer events with no MIDI byte form give no positive length and are skipped.
            if (decoded > 0)
                callback_(context_, at, std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(decoded)));
        }
    }
}

}  // namespace orrin::service
