#include "orrin/plugin/testing/host_kit.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace orrin::plugin::testing {

namespace {

// Answers `FUnknown` and `own` with `self`, adding a reference.
template <class I>
host::tresult answer_query(I* self, const char* iid, void** obj, const host::Uid& own) {
    if (obj == nullptr) return host::kInvalidArgument;
    *obj = nullptr;
    if (iid == nullptr) return host::kInvalidArgument;
    if (!host::same(iid, host::uid::FUnknown) && !host::same(iid, own)) return host::kNoInterface;
    self->addRef();
    *obj = self;
    return host::kResultOk;
}

std::atomic<std::int64_t> live_lists{0};
std::atomic<std::int64_t> live_messages{0};

template <class T>
void put(host::Event& e, std::size_t offset, T value) {
    std::memcpy(e.payload + offset, &value, sizeof(T));
}

host::Event event(std::int32_t offset, std::uint16_t type) {
    host::Event e{};
    e.sampleOffset = offset;
    e.type = type;
    return e;
}

}  // namespace

// ---------------------------------------------------------------------------

MemoryStream::MemoryStream(std::vector<std::uint8_t> bytes, StreamFaults faults)
    : bytes_(std::move(bytes)), faults_(faults) {}

host::tresult MemoryStream::queryInterface(const char* iid, void** obj) {
    return answer_query(this, iid, obj, host::uid::IBStream);
}

host::tresult MemoryStream::read(void* buffer, std::int32_t numBytes, std::int32_t* numBytesRead) {
    const std::size_t call = read_calls_++;
    if (numBytesRead != nullptr) *numBytesRead = 0;
    if (buffer == nullptr || numBytes < 0) return host::kInvalidArgument;
    if (faults_.false_read_at == call) return host::kResultFalse;
    if (faults_.zero_read_at == call) return host::kResultOk;
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(numBytes), bytes_.size() - position_);
    if (faults_.read_chunk > 0) n = std::min<std::size_t>(n, static_cast<std::size_t>(faults_.read_chunk));
    // An empty stream has no data pointer to copy from.
    if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    if (numBytesRead != nullptr) {
        *numBytesRead = static_cast<std::int32_t>(n);
        if (faults_.over_read_at == call) *numBytesRead = numBytes + 1;
    }
    return host::kResultOk;
}

host::tresult MemoryStream::write(void* buffer, std::int32_t numBytes, std::int32_t* numBytesWritten) {
    ++write_calls_;
    if (numBytesWritten != nullptr) *numBytesWritten = 0;
    if (buffer == nullptr || numBytes < 0) return host::kInvalidArgument;
    std::size_t n = static_cast<std::size_t>(numBytes);
    if (faults_.write_chunk > 0) n = std::min<std::size_t>(n, static_cast<std::size_t>(faults_.write_chunk));
    if (faults_.refuse_writes_after) {
        const std::size_t room =
            *faults_.refuse_writes_after > position_ ? *faults_.refuse_writes_after - position_ : 0;
        if (room == 0) return host::kResultFalse;
        n = std::min(n, room);
    }
    if (bytes_.size() < position_ + n) bytes_.resize(position_ + n);
    std::memcpy(bytes_.data() + position_, buffer, n);
    position_ += n;
    if (numBytesWritten != nullptr) *numBytesWritten = static_cast<std::int32_t>(n);
    return host::kResultOk;
}

host::tresult MemoryStream::seek(std::int64_t pos, std::int32_t mode, std::int64_t* result) {
    // Modes: 0 from the start, 1 from the current position, 2 from the end.
    std::int64_t base = 0;
    if (mode == 1) {
        base = static_cast<std::int64_t>(position_);
    } else if (mode == 2) {
        base = static_cast<std::int64_t>(bytes_.size());
    } else if (mode != 0) {
        return host::kInvalidArgument;
    }
    const std::int64_t target = base + pos;
    if (target < 0 || target > static_cast<std::int64_t>(bytes_.size())) return host::kResultFalse;
    position_ = static_cast<std::size_t>(target);
    if (result != nullptr) *result = target;
    return host::kResultOk;
}

host::tresult MemoryStream::tell(std::int64_t* pos) {
    if (pos == nullptr) return host::kInvalidArgument;
    *pos = static_cast<std::int64_t>(position_);
    return host::kResultOk;
}

// ---------------------------------------------------------------------------

AttributeList::AttributeList() { ++live_lists; }
AttributeList::~AttributeList() { --live_lists; }
AttributeList* AttributeList::make() { return new AttributeList(); }
std::int64_t AttributeList::live() noexcept { return live_lists.load(); }

host::tresult AttributeList::queryInterface(const char* iid, void** obj) {
    return answer_query(this, iid, obj, host::uid::IAttributeList);
}

std::uint32_t AttributeList::release() {
    const std::int64_t after = count_.drop();
    if (after == 0) delete this;
    return static_cast<std::uint32_t>(after);
}

host::tresult AttributeList::setInt(const char* id, std::int64_t value) {
    if (id == nullptr) return host::kInvalidArgument;
    values_[id] = value;
    return host::kResultOk;
}

host::tresult AttributeList::getInt(const char* id, std::int64_t& value) {
    if (id == nullptr) return host::kInvalidArgument;
    const auto it = values_.find(std::string_view(id));
    if (it == values_.end() || !std::holds_alternative<std::int64_t>(it->second)) return host::kResultFalse;
    value = std::get<std::int64_t>(it->second);
    return host::kResultOk;
}

host::tresult AttributeList::setFloat(const char* id, double value) {
    if (id == nullptr) return host::kInvalidArgument;
    values_[id] = value;
    return host::kResultOk;
}

host::tresult AttributeList::getFloat(const char* id, double& value) {
    if (id == nullptr) return host::kInvalidArgument;
    const auto it = values_.find(std::string_view(id));
    if (it == values_.end() || !std::holds_alternative<double>(it->second)) return host::kResultFalse;
    value = std::get<double>(it->second);
    return host::kResultOk;
}

host::tresult AttributeList::setString(const char* id, const host::TChar* string) {
    if (id == nullptr || string == nullptr) return host::kInvalidArgument;
    values_[id] = std::u16string(string);
    return host::kResultOk;
}

host::tresult AttributeList::getString(const char* id, host::TChar* string, std::uint32_t sizeInBytes) {
    if (id == nullptr || string == nullptr) return host::kInvalidArgument;
    const auto it = values_.find(std::string_view(id));
    if (it == values_.end() || !std::holds_alternative<std::u16string>(it->second)) return host::kResultFalse;
    const std::u16string& text = std::get<std::u16string>(it->second);
    const std::size_t units = sizeInBytes / sizeof(host::TChar);
    if (units == 0) return host::kResultFalse;
    const std::size_t n = std::min(units - 1, text.size());
    std::memcpy(string, text.data(), n * sizeof(host::TChar));
    string[n] = 0;
    return host::kResultOk;
}

host::tresult AttributeList::setBinary(const char* id, const void* data, std::uint32_t sizeInBytes) {
    if (id == nullptr || (data == nullptr && sizeInBytes > 0)) return host::kInvalidArgument;
    const auto* p = static_cast<const std::uint8_t*>(data);
    values_[id] = std::vector<std::uint8_t>(p, p + sizeInBytes);
    return host::kResultOk;
}

host::tresult AttributeList::getBinary(const char* id, const void*& data, std::uint32_t& sizeInBytes) {
    if (id == nullptr) return host::kInvalidArgument;
    const auto it = values_.find(std::string_view(id));
    if (it == values_.end() || !std::holds_alternative<std::vector<std::uint8_t>>(it->second)) {
        return host::kResultFalse;
    }
    const auto& bytes = std::get<std::vector<std::uint8_t>>(it->second);
    data = bytes.data();
    sizeInBytes = static_cast<std::uint32_t>(bytes.size());
    return host::kResultOk;
}

// ---------------------------------------------------------------------------

Message::Message() : attributes_(AttributeList::make()) { ++live_messages; }
Message::~Message() {
    drop_attributes();
    --live_messages;
}
Message* Message::make() { return new Message(); }
void Message::drop_attributes() {
    if (attributes_ != nullptr) attributes_->release();
    attributes_ = nullptr;
}
std::int64_t Message::live() noexcept { return live_messages.load(); }

Message* Message::make_binary(const char* id, const char* attribute, const std::vector<std::uint8_t>& bytes) {
    Message* message = make();
    message->setMessageID(id);
    message->attributes_->setBinary(attribute, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return message;
}

host::tresult Message::queryInterface(const char* iid, void** obj) {
    return answer_query(this, iid, obj, host::uid::IMessage);
}

std::uint32_t Message::release() {
    const std::int64_t after = count_.drop();
    if (after == 0) delete this;
    return static_cast<std::uint32_t>(after);
}

void Message::setMessageID(const char* id) {
    has_id_ = id != nullptr;
    id_ = id != nullptr ? id : "";
}

// ---------------------------------------------------------------------------

host::tresult HostApplication::queryInterface(const char* iid, void** obj) {
    return answer_query(this, iid, obj, host::uid::IHostApplication);
}

host::tresult HostApplication::getName(host::TChar* name) {
    if (name == nullptr) return host::kInvalidArgument;
    const std::u16string_view text = u"Orrin test host";
    std::fill(name, name + 128, host::TChar{0});
    std::copy(text.begin(), text.end(), name);
    return host::kResultOk;
}

host::tresult HostApplication::createInstance(char* cid, char* iid, void** obj) {
    if (cid == nullptr || iid == nullptr || obj == nullptr) return host::kInvalidArgument;
    *obj = nullptr;
    if (faults_.refuse_create) return host::kResultFalse;
    if (host::same(cid, host::uid::IMessage) && host::same(iid, host::uid::IMessage)) {
        Message* message = Message::make();
        if (faults_.null_attributes) message->drop_attributes();
        *obj = static_cast<host::IMessage*>(message);
    } else if (host::same(cid, host::uid::IAttributeList) && host::same(iid, host::uid::IAttributeList)) {
        *obj = static_cast<host::IAttributeList*>(AttributeList::make());
    } else {
        return host::kNoInterface;
    }
    ++created_;
    return host::kResultOk;
}

// ---------------------------------------------------------------------------

host::Event note_on(std::int32_t offset, std::int16_t channel, std::int16_t pitch, float velocity, std::int32_t note_id,
                    float tuning) {
    host::Event e = event(offset, 0);
    put(e, 0, channel);
    put(e, 2, pitch);
    put(e, 4, tuning);
    put(e, 8, velocity);
    put(e, 16, note_id);
    return e;
}

host::Event note_off(std::int32_t offset, std::int16_t channel, std::int16_t pitch, std::int32_t note_id) {
    host::Event e = event(offset, 1);
    put(e, 0, channel);
    put(e, 2, pitch);
    put(e, 8, note_id);
    return e;
}

host::Event poly_pressure(std::int32_t offset, std::int16_t channel, std::int16_t pitch, float pressure,
                          std::int32_t note_id) {
    host::Event e = event(offset, 3);
    put(e, 0, channel);
    put(e, 2, pitch);
    put(e, 4, pressure);
    put(e, 8, note_id);
    return e;
}

host::Event note_expression(std::int32_t offset, std::uint32_t type, std::int32_t note_id, double value) {
    host::Event e = event(offset, 4);
    put(e, 0, type);
    put(e, 4, note_id);
    put(e, 8, value);
    return e;
}

host::Event legacy_controller(std::int32_t offset, std::uint8_t controller, std::int8_t channel, std::int8_t value) {
    host::Event e = event(offset, 65535);
    put(e, 0, controller);
    put(e, 1, channel);
    put(e, 2, value);
    return e;
}

host::Event data_event(std::int32_t offset, const std::uint8_t* bytes, std::uint32_t size) {
    host::Event e = event(offset, 2);
    put(e, 0, size);
    put(e, 8, bytes);
    return e;
}

host::tresult ScriptedEventList::queryInterface(const char* iid, void** obj) {
    return answer_query(this, iid, obj, host::uid::IEventList);
}

std::int32_t ScriptedEventList::getEventCount() {
    return count_override.value_or(static_cast<std::int32_t>(events.size()));
}

host::tresult ScriptedEventList::getEvent(std::int32_t index, host::Event& e) {
    ++get_calls;
    if (index < 0 || static_cast<std::size_t>(index) >= events.size() || fail_index == index) {
        return host::kResultFalse;
    }
    e = events[static_cast<std::size_t>(index)];
    return host::kResultOk;
}

host::tresult ScriptedEventList::addEvent(host::Event& e) {
    events.push_back(e);
    return host::kResultOk;
}

host::tresult ScriptedQueue::queryInterface(const char* iid, void** obj) {
    return answer_query(this, iid, obj, host::uid::IParamValueQueue);
}

std::int32_t ScriptedQueue::getPointCount() {
    return count_override.value_or(static_cast<std::int32_t>(points.size()));
}

host::tresult ScriptedQueue::getPoint(std::int32_t index, std::int32_t& sampleOffset, double& value) {
    ++get_calls;
    if (index < 0 || static_cast<std::size_t>(index) >= points.size() || fail_point == index) {
        return host::kResultFalse;
    }
    sampleOffset = points[static_cast<std::size_t>(index)].first;
    value = points[static_cast<std::size_t>(index)].second;
    return host::kResultOk;
}

host::tresult ScriptedQueue::addPoint(std::int32_t sampleOffset, double value, std::int32_t& index) {
    index = static_cast<std::int32_t>(points.size());
    points.emplace_back(sampleOffset, value);
    return host::kResultOk;
}

host::tresult ScriptedParameterChanges::queryInterface(const char* iid, void** obj) {
    return answer_query(this, iid, obj, host::uid::IParameterChanges);
}

std::int32_t ScriptedParameterChanges::getParameterCount() {
    return count_override.value_or(static_cast<std::int32_t>(queues.size()));
}

host::IParamValueQueue* ScriptedParameterChanges::getParameterData(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= queues.size() || null_index == index) return nullptr;
    return queues[static_cast<std::size_t>(index)].get();
}

host::IParamValueQueue* ScriptedParameterChanges::addParameterData(const std::uint32_t& id, std::int32_t& index) {
    index = static_cast<std::int32_t>(queues.size());
    return &add(id, {});
}

ScriptedQueue& ScriptedParameterChanges::add(std::uint32_t id, std::vector<std::pair<std::int32_t, double>> points) {
    queues.push_back(std::make_unique<ScriptedQueue>(id, std::move(points)));
    return *queues.back();
}

host::ProcessContext process_context(bool playing, std::optional<double> project_time_music,
                                     std::optional<double> tempo, double sample_rate) {
    host::ProcessContext context{};
    context.sampleRate = sample_rate;
    if (playing) context.state |= 1u << 1;
    if (project_time_music) {
        context.state |= 1u << 9;
        context.projectTimeMusic = *project_time_music;
    }
    if (tempo) {
        context.state |= 1u << 10;
        context.tempo = *tempo;
    }
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    return context;
}

// ---------------------------------------------------------------------------

host::tresult RecordingHandler::queryInterface(const char* iid, void** obj) {
    if (obj == nullptr) return host::kInvalidArgument;
    *obj = nullptr;
    if (iid == nullptr) return host::kInvalidArgument;
    if (host::same(iid, host::uid::FUnknown) || host::same(iid, host::uid::IComponentHandler)) {
        *obj = static_cast<host::IComponentHandler*>(this);
    } else if (second_interface && host::same(iid, host::uid::IComponentHandler2)) {
        *obj = static_cast<host::IComponentHandler2*>(this);
    } else {
        return host::kNoInterface;
    }
    count_.add();
    return host::kResultOk;
}

host::tresult RecordingHandler::record(HandlerCall call) {
    calls.push_back(call);
    if (during) during(call);
    return answer;
}

host::tresult RecordingHandler::beginEdit(std::uint32_t id) { return record({HandlerCall::Kind::begin_edit, id}); }
host::tresult RecordingHandler::performEdit(std::uint32_t id, double valueNormalized) {
    return record({HandlerCall::Kind::perform_edit, id, valueNormalized});
}
host::tresult RecordingHandler::endEdit(std::uint32_t id) { return record({HandlerCall::Kind::end_edit, id}); }
host::tresult RecordingHandler::restartComponent(std::int32_t flags) {
    return record({HandlerCall::Kind::restart, 0, 0.0, flags});
}
host::tresult RecordingHandler::setDirty(host::TBool state) {
    return record({HandlerCall::Kind::set_dirty, 0, 0.0, state});
}
host::tresult RecordingHandler::requestOpenEditor(const char*) { return record({HandlerCall::Kind::open_editor}); }
host::tresult RecordingHandler::startGroupEdit() { return record({HandlerCall::Kind::start_group}); }
host::tresult RecordingHandler::finishGroupEdit() { return record({HandlerCall::Kind::finish_group}); }

// ---------------------------------------------------------------------------

host::tresult TestPlugFrame::queryInterface(const char* iid, void** obj) {
    if (obj == nullptr) return host::kInvalidArgument;
    *obj = nullptr;
    if (iid == nullptr) return host::kInvalidArgument;
    if (host::same(iid, host::uid::FUnknown) || host::same(iid, host::uid::IPlugFrame)) {
        count_.add();
        *obj = static_cast<host::IPlugFrame*>(this);
        return host::kResultOk;
    }
    if (loop_ != nullptr && host::same(iid, host::uid::IRunLoop)) {
        loop_->addRef();
        *obj = static_cast<host::IRunLoop*>(loop_);
        return host::kResultOk;
    }
    return host::kNoInterface;
}

host::tresult TestPlugFrame::resizeView(host::IPlugView* view, host::ViewRect* newSize) {
    if (view == nullptr || newSize == nullptr) return host::kInvalidArgument;
    resizes.push_back(*newSize);
    return answer;
}

}  // namespace orrin::plugin::testing
