// A host for the plug-in's tests, written as a host would: memory streams
// with injected faults, a host application whose createInstance makes
// in-memory messages and attribute lists, scripted block input, recording
// component handlers, a plug frame with a run loop on a settable clock, and a
// module loader.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orrin/plugin/testing/host_abi.hpp"

namespace orrin::plugin::testing {

// The reference count of a kit object; the test's own reference is the first.
// Objects made by `createInstance` delete themselves at zero, the others only
// count (the test owns them).
class KitCount {
public:
    std::uint32_t add() noexcept { return static_cast<std::uint32_t>(count_.fetch_add(1) + 1); }
    std::int64_t drop() noexcept { return count_.fetch_sub(1) - 1; }
    std::int64_t value() const noexcept { return count_.load(); }

private:
    std::atomic<std::int64_t> count_{1};
};

// ---------------------------------------------------------------------------
// Streams.

struct StreamFaults {
    // Each read or write moves at most this many bytes (0: no limit).
    std::int32_t read_chunk = 0;
    std::int32_t write_chunk = 0;
    // The read call of this index (from 0) reports 0 bytes with kResultOk.
    std::optional<std::size_t> zero_read_at;
    // The read call of this index answers kResultFalse and moves nothing.
    std::optional<std::size_t> false_read_at;
    // The read call of this index reports one byte more than asked.
    std::optional<std::size_t> over_read_at;
    // Writes beyond this many stored bytes are refused (kResultFalse).
    std::optional<std::size_t> refuse_writes_after;
};

class MemoryStream final : public host::IBStream {
public:
    explicit MemoryStream(std::vector<std::uint8_t> bytes = {}, StreamFaults faults = {});

    host::tresult queryInterface(const char* iid, void** obj) override;
    std::uint32_t addRef() override { return count_.add(); }
    std::uint32_t release() override { return static_cast<std::uint32_t>(count_.drop()); }
    host::tresult read(void* buffer, std::int32_t numBytes, std::int32_t* numBytesRead) override;
    host::tresult write(void* buffer, std::int32_t numBytes, std::int32_t* numBytesWritten) override;
    host::tresult seek(std::int64_t pos, std::int32_t mode, std::int64_t* result) override;
    host::tresult tell(std::int64_t* pos) override;

    const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }
    std::size_t position() const noexcept { return position_; }
    std::size_t read_calls() const noexcept { return read_calls_; }
    std::size_t write_calls() const noexcept { return write_calls_; }
    std::int64_t references() const noexcept { return count_.value(); }

private:
    std::vector<std::uint8_t> bytes_;
    StreamFaults faults_;
    std::size_t position_ = 0;
    std::size_t read_calls_ = 0;
    std::size_t write_calls_ = 0;
    KitCount count_;
};

// ---------------------------------------------------------------------------
// Messages.

class AttributeList final : public host::IAttributeList {
public:
    using Value = std::variant<std::int64_t, double, std::u16string, std::vector<std::uint8_t>>;

    host::tresult queryInterface(const char* iid, void** obj) override;
    std::uint32_t addRef() override { return count_.add(); }
    std::uint32_t release() override;
    host::tresult setInt(const char* id, std::int64_t value) override;
    host::tresult getInt(const char* id, std::int64_t& value) override;
    host::tresult setFloat(const char* id, double value) override;
    host::tresult getFloat(const char* id, double& value) override;
    host::tresult setString(const char* id, const host::TChar* string) override;
    host::tresult getString(const char* id, host::TChar* string, std::uint32_t sizeInBytes) override;
    host::tresult setBinary(const char* id, const void* data, std::uint32_t sizeInBytes) override;
    host::tresult getBinary(const char* id, const void*& data, std::uint32_t& sizeInBytes) override;

    const std::map<std::string, Value, std::less<>>& values() const noexcept { return values_; }
    // Objects made by the host application that are still alive.
    static std::int64_t live() noexcept;

    static AttributeList* make();

private:
    AttributeList();
    ~AttributeList();
    std::map<std::string, Value, std::less<>> values_;
    KitCount count_;
};

class Message final : public host::IMessage {
public:
    host::tresult queryInterface(const char* iid, void** obj) override;
    std::uint32_t addRef() override { return count_.add(); }
    std::uint32_t release() override;
    const char* getMessageID() override { return has_id_ ? id_.c_str() : nullptr; }
    void setMessageID(const char* id) override;
    // The list stays the message's: no reference is added.
    host::IAttributeList* getAttributes() override { return attributes_; }

    static std::int64_t live() noexcept;
    static Message* make();
    // A message the kit sends (as a peer would), with a binary attribute.
    static Message* make_binary(const char* id, const char* attribute, const std::vector<std::uint8_t>& bytes);
    // From now on getAttributes gives null.
    void drop_attributes();

private:
    Message();
    ~Message();
    std::string id_;
    bool has_id_ = false;
    AttributeList* attributes_;
    KitCount count_;
};

struct HostApplicationFaults {
    bool refuse_create = false;  // createInstance answers kResultFalse
    bool null_attributes = false;
};

class HostApplication final : public host::IHostApplication {
public:
    explicit HostApplication(HostApplicationFaults faults = {}) : faults_(faults) {}
    host::tresult queryInterface(const char* iid, void** obj) override;
    std::uint32_t addRef() override { return count_.add(); }
    std::uint32_t release() override { return static_cast<std::uint32_t>(count_.drop()); }
    host::tresult getName(host::TChar* name) override;
    host::tresult createInstance(char* cid, char* iid, void** obj) override;

    std::int64_t references() const noexcept { return count_.value(); }
    std::size_t created() const noexcept { return created_; }

private:
    HostApplicationFaults faults_;
    std::size_t created_ = 0;
    KitCount count_;
};

// ---------------------------------------------------------------------------
// Block input.

host::Event note_on(std::int32_t offset, std::int16_t channel, std::int16_t pitch, float velocity,
                    std::int32_t note_id = -1, float tuning = 0.0f);
host::Event note_off(std::int32_t offset, std::int16_t channel, std::int16_t pitch, std::int32_t note_id = -1);
host::Event poly_pressure(std::int32_t offset, std::int16_t channel, std::int16_t pitch, float pressure,
                          std::int32_t note_id = -1);
host::Event note_expression(std::int32_t offset, std::uint32_t type, std::int32_t note_id, double value);
host::Event legacy_controller(std::int32_t offset, std::uint8_t controller, std::int8_t channel = 0,
                              std::int8_t value = 0);
host::Event data_event(std::int32_t offset, const std::uint8_t* bytes, std::uint32_t size);

class ScriptedEventList final : public host::IEventList {
public:
    explicit ScriptedEventList(std::vector<host::Event> scripted = {}) : events(std::move(scripted)) {}
    host::tresult queryInterface(const char* iid, void** obj) override;
    std::uint32_t addRef() override { return count_.add(); }
    std::uint32_t release() override { return static_cast<std::uint32_t>(count_.drop()); }
    std::int32_t getEventCount() override;
    host::tresult getEvent(std::int32_t index, host::Event& e) override;
    host::tresult addEvent(host::Event& e) override;

    std::vector<host::Event> events;
    std::optional<std::int32_t> count_override;  // reported instead of the real count
    std::optional<std::int32_t> fail_index;      // getEvent of this index answers kResultFalse
    std::size_t get_calls = 0;

private:
    KitCount count_;
};

class ScriptedQueue final : public host::IParamValueQueue {
public:
    ScriptedQueue(std::uint32_t parameter, std::vector<std::pair<std::int32_t, double>> scripted)
        : id(parameter), points(std::move(scripted)) {}
    host::tresult queryInterface(const char* iid, void** obj) override;
    std::uint32_t addRef() override { return count_.add(); }
    std::uint32_t release() override { return static_cast<std::uint32_t>(count_.drop()); }
    std::uint32_t getParameterId() override { return id; }
    std::int32_t getPointCount() override;
    host::tresult getPoint(std::int32_t index, std::int32_t& sampleOffset, double& value) override;
    host::tresult addPoint(std::int32_t sampleOffset, double value, std::int32_t& index) override;

    std::uint32_t id;
    std::vector<std::pair<std::int32_t, double>> points;
    std::optional<std::int32_t> count_override;
    std::optional<std::int32_t> fail_point;  // getPoint of this index answers kResultFalse
    std::size_t get_calls = 0;

private:
    KitCount count_;
};

class ScriptedParameterChanges final : public host::IParameterChanges {
public:
    host::tresult queryInterface(const char* iid, void** obj) override;
    std::uint32_t addRef() override { return count_.add(); }
    std::uint32_t release() override { return static_cast<std::uint32_t>(count_.drop()); }
    std::int32_t getParameterCount() override;
    host::IParamValueQueue* getParameterData(std::int32_t index) override;
    host::IParamValueQueue* addParameterData(const std::uint32_t& id, std::int32_t& index) override;

    ScriptedQueue& add(std::uint32_t id, std::vector<std::pair<std::int32_t, double>> points);

    std::vector<std::unique_ptr<ScriptedQueue>> queues;
    std::optional<std::int32_t> count_override;
    std::optional<std::int32_t> null_index;  // getParameterData of this index gives null

private:
    KitCount count_;
};

// A context with the transport bits set for what is given.
host::ProcessContext process_context(bool playing, std::optional<double> project_time_music,
                                     std::optional<double> tempo, double sample_rate = 48000.0);

// ---------------------------------------------------------------------------
// Component handler.

struct HandlerCall {
    enum class Kind { begin_edit, perform_edit, end_edit, restart, set_dirty, open_editor, start_group, finish_group };
    Kind kind;
    std::uint32_t id = 0;
    double value = 0.0;
    std::int32_t flags = 0;
    friend bool operator==(const HandlerCall&, const HandlerCall&) = default;
};

class RecordingHandler final : public host::IComponentHandler, public host::IComponentHandler2 {
public:
    host::tresult queryInterface(const char* iid, void** obj) override;
    std::uint32_t addRef() override { return count_.add(); }
    std::uint32_t release() override { return static_cast<std::uint32_t>(count_.drop()); }
    host::tresult beginEdit(std::uint32_t id) override;
    host::tresult performEdit(std::uint32_t id, double valueNormalized) override;
    host::tresult endEdit(std::uint32_t id) override;
    host::tresult restartComponent(std::int32_t flags) override;
    host::tresult setDirty(host::TBool state) override;
    host::tresult requestOpenEditor(const char* name) override;
    host::tresult startGroupEdit() override;
    host::tresult finishGroupEdit() override;

    std::vector<HandlerCall> calls;
    host::tresult answer = host::kResultOk;  // what every call answers
    bool second_interface = true;            // answers IComponentHandler2
    // Called with each call once it is recorded (a host calling back in).
    std::function<void(const HandlerCall&)> during;
    std::int64_t references() const noexcept { return count_.value(); }

private:
    host::tresult record(HandlerCall call);
    KitCount count_;
};

// ---------------------------------------------------------------------------
// Plug frame and run loop.

class TestRunLoop final : public host::IRunLoop {
public:
    ~TestRunLoop();
    host::tresult queryInterface(const char* iid, void** obj) override;
    std::uint32_t addRef() override { return count_.add(); }
    std::uint32_t release() override { return static_cast<std::uint32_t>(count_.drop()); }
    host::tresult registerEventHandler(host::IEventHandler* handler, int fd) override;
    host::tresult unregisterEventHandler(host::IEventHandler* handler) override;
    host::tresult registerTimer(host::ITimerHandler* handler, std::uint64_t milliseconds) override;
    host::tresult unregisterTimer(host::ITimerHandler* handler) override;

    // Moves the clock to `now_ms` and fires each timer once per interval that
    // ended by then, in registration order. Returns the number of calls.
    std::size_t set_clock(std::uint64_t now_ms);
    // Waits up to `timeout_ms` for registered descriptors and calls each
    // readable one's handler once. Returns the number of calls.
    std::size_t poll(int timeout_ms);

    std::size_t timers() const noexcept { return timers_.size(); }
    std::size_t handlers() const noexcept { return handlers_.size(); }
    host::tresult answer = host::kResultOk;  // what registering answers
    std::int64_t references() const noexcept { return count_.value(); }

private:
    struct Timer {
        host::ITimerHandler* handler;
        std::uint64_t interval;
        std::uint64_t due;
    };
    struct Handler {
        host::IEventHandler* handler;
        int fd;
    };
    std::vector<Timer> timers_;
    std::vector<Handler> handlers_;
    std::uint64_t now_ = 0;
    KitCount count_;
};

class TestPlugFrame final : public host::IPlugFrame {
public:
    explicit TestPlugFrame(TestRunLoop* loop) : loop_(loop) {}
    host::tresult queryInterface(const char* iid, void** obj) override;
    std::uint32_t addRef() override { return count_.add(); }
    std::uint32_t release() override { return static_cast<std::uint32_t>(count_.drop()); }
    host::tresult resizeView(host::IPlugView* view, host::ViewRect* newSize) override;

    std::vector<host::ViewRect> resizes;
    host::tresult answer = host::kResultOk;

private:
    TestRunLoop* loop_;  // null: a frame without a run loop
    KitCount count_;
};

// ---------------------------------------------------------------------------
// Modules.

// A loaded module and its three entry points.
class Module {
public:
    static std::optional<Module> open(const std::string& path, std::string* error);
    Module(Module&& other) noexcept;
    Module& operator=(Module&&) = delete;
    ~Module();

    bool entry();
    bool exit();
    // GetPluginFactory's answer, owned by the caller.
    host::IPluginFactory* factory();
    // Any other exported symbol, or null.
    void* symbol(const char* name) const;

private:
    Module(void* handle, void* entry, void* exit, void* factory) noexcept
        : handle_(handle), entry_(entry), exit_(exit), factory_(factory) {}
    void* handle_;
    void* entry_;
    void* exit_;
    void* factory_;
    bool entered_ = false;
};

}  // namespace orrin::plugin::testing
