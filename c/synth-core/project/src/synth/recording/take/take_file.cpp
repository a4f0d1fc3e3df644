/*
 * Turns a Take into a binary document and back: magic, version, header fields, then frame,
 * sequence and encoded command for each entry. The version is not a free choice: encode derives
 * the lowest one that covers the commands, and decode refuses a file whose stated version is above
 * or below what its commands need. Rules on frame range, order and sequence are left to
 * Take::validate, which decode calls last.
 */
#include "orrin/synth/recording/take/take_file.hpp"

#include <algorithm>
#include <new>
#include <variant>

#include "orrin/synth/engine/command_bytes.hpp"

namespace orrin::synth::performance_file {
namespace {

constexpr std::uint8_t kMagic[8] = {'B', 'N', 'R', 'E', 'C', 0x00, 0x0D, 0x0A};
constexpr std::uint32_t kMaxVersion = 6;

std::uint32_t modular_version(const ModularUpdate& update) noexcept {
    if (std::holds_alternative<modular_update::Macro64>(update)) return 6;
    if (std::holds_alternative<modular_update::Parameter64>(update)) return 5;
    if (std::holds_alternative<modular_update::GlobalControl>(update) ||
        std::holds_alternative<GlobalControlState>(update)) {
        return 4;
    }
    // Only wide macro ids raise the version: id 255 still fits version 1, id 256 needs version 3.
    if (const auto* macro = std::get_if<modular_update::Macro>(&update); macro && macro->id >= 256) return 3;
    return 1;
}

RecordingError write_error(WriteStatus status) noexcept {
    return status == WriteStatus::Limit ? RecordingError::TooLarge : RecordingError::InvalidFile;
}

RecordingError read_error(ReadCode code) noexcept {
    return code == ReadCode::Limit ? RecordingError::TooLarge : RecordingError::InvalidFile;
}

// Drops the read code, so a failed header or record field is reported as InvalidFile; read_error,
// used for command bodies, keeps Limit apart as TooLarge.
template <class T>
Result<T, RecordingError> need(Result<T, ReadCode> r) noexcept {
    if (!r) return fail(RecordingError::InvalidFile);
    return *r;
}

}  // namespace

std::uint32_t command_version(const EngineCommand& command) noexcept {
    if (std::holds_alternative<command::MusicalTime>(command)) return 2;
    if (const auto* params = std::get_if<command::Params>(&command)) {
        if (const auto* modular = std::get_if<ModularUpdate>(&params->params)) return modular_version(*modular);
    }
    return 1;
}

std::uint32_t take_version(std::span<const RecordedCommand> commands) noexcept {
    // Starting at 1 gives an empty take version 1, the one version decode accepts without seeing a
    // command that needs it.
    std::uint32_t version = 1;
    for (const RecordedCommand& c : commands) version = std::max(version, command_version(c.command));
    return version;
}

Result<std::vector<std::uint8_t>, RecordingError> encode(const Take& take) {
    const TakeMetadata& m = take.metadata();
    DocumentWriter writer;
    WriteStatus status = writer.put_bytes(std::span<const std::uint8_t>(kMagic));
    // Keeps the first failure, so a later success cannot hide it. The argument is evaluated before
    // the lambda runs, so header writes are still attempted after a failure; the command loop
    // tests status itself to stop early.
    const auto put = [&](WriteStatus s) {
        if (status == WriteStatus::Written) status = s;
    };
    put(writer.put_u32(take_version(take.commands())));
    put(writer.put_u32(m.sample_rate));
    put(writer.put_u64(m.start_frame));
    put(writer.put_u64(m.end_frame));
    put(writer.put_u64(m.next_sequence));
    put(writer.put_u32(m.gap_flags));
    put(writer.put_u64(take.commands().size()));
    for (const RecordedCommand& c : take.commands()) {
        if (status != WriteStatus::Written) break;
        put(writer.put_u64(c.frame));
        put(writer.put_u64(c.sequence));
        if (status == WriteStatus::Written) put(encode_engine_command(writer, c.command));
    }
    if (status != WriteStatus::Written) return fail(write_error(status));
    return writer.take();
}

Result<Take, RecordingError> decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > DocumentWriter::kCapacityLimit) return fail(RecordingError::TooLarge);
    // Twelve bytes are the magic and the version. Testing for just those first lets a short file
    // with an unknown version be reported as UnsupportedVersion; the full header length is tested
    // afterwards.
    if (bytes.size() < 12 || !std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin())) {
        return fail(RecordingError::InvalidFile);
    }
    DocumentCursor cursor(bytes.subspan(8));
    ORRIN_ASSIGN_OR_RETURN(const std::uint32_t version, need(cursor.read_u32()));
    if (version < 1 || version > kMaxVersion) return fail(RecordingError::UnsupportedVersion);
    if (bytes.size() < kHeaderBytes) return fail(RecordingError::InvalidFile);
    TakeMetadata m;
    // The format has no field for this, and validate refuses a take that is not closed.
    m.closed = true;
    ORRIN_ASSIGN_OR_RETURN(m.sample_rate, need(cursor.read_u32()));
    ORRIN_ASSIGN_OR_RETURN(m.start_frame, need(cursor.read_u64()));
    ORRIN_ASSIGN_OR_RETURN(m.end_frame, need(cursor.read_u64()));
    ORRIN_ASSIGN_OR_RETURN(m.next_sequence, need(cursor.read_u64()));
    ORRIN_ASSIGN_OR_RETURN(m.gap_flags, need(cursor.read_u32()));
    ORRIN_ASSIGN_OR_RETURN(m.command_count, need(cursor.read_u64()));
    if (m.command_count > kMaxTakeCommands) return fail(RecordingError::TooLarge);
    // Dividing the bytes left, rather than multiplying the count, cannot overflow, and it refuses
    // an impossible count before the loop allocates anything.
    if (m.command_count > (bytes.size() - kHeaderBytes) / kMinCommandBytes) return fail(RecordingError::InvalidFile);

    // A command takes ten times more room in memory than its smallest record in
    // the file, so the room grows with the commands read (doubling, up to the
    // count) rather than being claimed for the count at once.
    std::vector<RecordedCommand> commands;
    bool own_feature = version == 1;
    for (std::uint64_t i = 0; i < m.command_count; ++i) {
        // Growing here keeps push_back from reallocating, so an allocation failure is caught and
        // returned as TooLarge. A count of 5000 asks for room for 1024, 2048, 4096, then 5000.
        if (commands.size() == commands.capacity()) {
            try {
                commands.reserve(std::min<std::uint64_t>(m.command_count, std::max<std::uint64_t>(i * 2, 1024)));
            } catch (const std::bad_alloc&) {
                return fail(RecordingError::TooLarge);
            }
        }
        if (cursor.remaining() < 16) return fail(RecordingError::InvalidFile);
        RecordedCommand c;
        ORRIN_ASSIGN_OR_RETURN(c.frame, need(cursor.read_u64()));
        ORRIN_ASSIGN_OR_RETURN(c.sequence, need(cursor.read_u64()));
        ORRIN_ASSIGN_OR_RETURN_WITH(auto command, decode_engine_command(cursor), read_error);
        c.command = command;
        const std::uint32_t needed = command_version(c.command);
        if (needed > version) return fail(RecordingError::InvalidFile);
        // At least one command must need the stated version itself. A file marked 5 whose commands
        // need at most 3 is refused after the loop, as are bytes left over behind the last
        // command.
        own_feature = own_feature || needed == version;
        commands.push_back(c);
    }
    if (cursor.remaining() != 0 || !own_feature) return fail(RecordingError::InvalidFile);
    return Take::validate(m, std::move(commands));
}

}  // namespace orrin::synth::performance_file
