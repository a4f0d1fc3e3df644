/*
 * Writes automation lanes to bytes and reads them back, with a layout that grows with the document
 * version. Writing goes lane by lane through Out, which keeps the first failure; reading goes
 * through need, which turns any short read into InvalidFile. Both sides must agree on which
 * version adds which byte, so a change to write_lane needs its match in read_target or read_point.
 */
#include "orrin/synth/automation/document/lanes_bytes.hpp"

#include "orrin/synth/automation/document/checks.hpp"
#include "orrin/synth/modular/patch/parameters_bytes.hpp"

namespace orrin::synth {
namespace {

// The fewest bytes a declared lane or point can take, for plausibility bounds.
constexpr std::size_t kMinLaneBytes = 28;
// A version 1 point: 8 bytes of frame, 4 of binary32 value and 1 of curve. Later versions add a
// precision byte, and a binary64 value takes 4 more.
constexpr std::size_t kMinPointBytes = 13;

enum class TargetTag : std::uint8_t { Parameter = 0, Macro = 1, Global = 2 };

TargetTag tag_of(const AutomationTarget& t) noexcept {
    if (t.is_macro()) return TargetTag::Macro;
    if (t.is_global()) return TargetTag::Global;
    return TargetTag::Parameter;
}

// Collects the first refused append; later appends are skipped.
struct Out {
    DocumentWriter& writer;
    WriteStatus status = WriteStatus::Written;
    // The append passed in has already run when this is called, so it is the ok() test before a
    // call that really skips a write.
    void put(WriteStatus s) noexcept {
        if (status == WriteStatus::Written) status = s;
    }
    bool ok() const noexcept { return status == WriteStatus::Written; }
};

// The version must be the one automation_document_version gives for the whole set of lanes. With a
// lower one the target tag or precision byte would be left out and the bytes could not be told
// apart on reading.
void write_lane(Out& out, const AutomationLane& lane, std::uint32_t version) noexcept {
    const AutomationTarget& t = lane.target;
    out.put(out.writer.put_u8(t.track));
    if (out.ok()) out.put(out.writer.put_u64(t.generation));
    if (version >= 3 && out.ok()) out.put(out.writer.put_u8(static_cast<std::uint8_t>(tag_of(t))));
    if (!out.ok()) return;
    switch (tag_of(t)) {
        case TargetTag::Parameter: {
            out.put(out.writer.put_u32(t.id));
            // Bytes that name no parameter make the whole encoding Invalid, since nothing could be
            // written that reads back as this target.
            const auto id = ParameterId::from_bytes(t.kind, t.index);
            if (out.ok()) out.put(id ? write_parameter_id(out.writer, *id) : WriteStatus::Invalid);
            break;
        }
        case TargetTag::Macro: out.put(out.writer.put_u32(t.id)); break;
        case TargetTag::Global: out.put(out.writer.put_u8(static_cast<std::uint8_t>(t.id))); break;
    }
    if (out.ok()) out.put(out.writer.put_u32(static_cast<std::uint32_t>(lane.points.size())));
    for (const AutomationPoint& p : lane.points) {
        if (!out.ok()) return;
        out.put(out.writer.put_u64(p.frame));
        if (version >= 2 && out.ok()) out.put(out.writer.put_u8(p.value.is_binary64() ? 1 : 0));
        if (!out.ok()) return;
        if (p.value.is_binary64()) {
            out.put(out.writer.put_f64(p.value.binary64_value()));
        } else {
            out.put(out.writer.put_f32(p.value.binary32_value()));
        }
        if (out.ok()) out.put(out.writer.put_u8(static_cast<std::uint8_t>(p.curve)));
    }
}

// Drops the reader's own code, so callers see one error for all malformed bytes.
template <class T>
Result<T, AutomationError> need(Result<T, ReadCode> r) noexcept {
    if (!r) return fail(AutomationError(AutomationError::Kind::InvalidFile));
    return *r;
}

Result<AutomationTarget, AutomationError> read_target(DocumentCursor& cursor, std::uint32_t version) {
    AutomationTarget t;
    ORRIN_ASSIGN_OR_RETURN(t.track, need(cursor.read_u8()));
    ORRIN_ASSIGN_OR_RETURN(t.generation, need(cursor.read_u64()));
    // Versions 1 and 2 have no tag byte and can hold parameter lanes only, hence the default.
    TargetTag tag = TargetTag::Parameter;
    if (version >= 3) {
        ORRIN_ASSIGN_OR_RETURN(const std::uint8_t byte, need(cursor.read_u8()));
        // Tag 2 needs version 4, so a version 3 file with a global lane is refused here.
        if (byte > 2 || (byte == 2 && version < 4)) return fail(AutomationError::InvalidFile);
        tag = static_cast<TargetTag>(byte);
    }
    switch (tag) {
        case TargetTag::Parameter: {
            ORRIN_ASSIGN_OR_RETURN(t.id, need(cursor.read_u32()));
            const auto id = read_parameter_id(cursor);
            if (!id) return fail(AutomationError::InvalidFile);
            t.kind = id->code_byte();
            t.index = id->index();
            break;
        }
        case TargetTag::Macro: {
            ORRIN_ASSIGN_OR_RETURN(t.id, need(cursor.read_u32()));
            // The file stores no kind for macros and globals; it is restored from the tag so that
            // the target's is_macro and is_global tests work.
            t.kind = kMacroTargetKind;
            break;
        }
        case TargetTag::Global: {
            ORRIN_ASSIGN_OR_RETURN(const std::uint8_t index, need(cursor.read_u8()));
            // Accepts 0 to 19. Index 6 gets through here and is refused afterwards by
            // check_global_lanes.
            if (index > 19) return fail(AutomationError::InvalidFile);
            t.id = index;
            t.kind = kGlobalTargetKind;
            break;
        }
    }
    return t;
}

Result<AutomationPoint, AutomationError> read_point(DocumentCursor& cursor, std::uint32_t version) {
    AutomationPoint p;
    ORRIN_ASSIGN_OR_RETURN(p.frame, need(cursor.read_u64()));
    // Version 1 has no precision byte, so its values read as binary32.
    std::uint8_t tag = 0;
    if (version >= 2) {
        ORRIN_ASSIGN_OR_RETURN(tag, need(cursor.read_u8()));
        if (tag > 1) return fail(AutomationError::InvalidFile);
    }
    if (tag == 1) {
        ORRIN_ASSIGN_OR_RETURN(const double v, need(cursor.read_f64()));
        p.value = MappingValue::binary64(v);
    } else {
        ORRIN_ASSIGN_OR_RETURN(const float v, need(cursor.read_f32()));
        p.value = MappingValue::binary32(v);
    }
    ORRIN_ASSIGN_OR_RETURN(const std::uint8_t curve, need(cursor.read_u8()));
    // Checked before the cast, so no value outside the known curves enters the enum.
    if (curve > 2) return fail(AutomationError::InvalidFile);
    p.curve = static_cast<AutomationCurve>(curve);
    return p;
}

}  // namespace

WriteStatus encode_automation_lanes(DocumentWriter& writer, std::span<const AutomationLane> lanes,
                                    std::uint32_t version) noexcept {
    Out out{writer};
    out.put(writer.put_u32(static_cast<std::uint32_t>(lanes.size())));
    for (const AutomationLane& lane : lanes) {
        if (!out.ok()) break;
        write_lane(out, lane, version);
    }
    return out.status;
}

Result<std::vector<AutomationLane>, AutomationError> decode_automation_lanes(DocumentCursor& cursor,
                                                                             std::uint32_t version) {
    ORRIN_ASSIGN_OR_RETURN(const std::uint32_t count, need(cursor.read_u32()));
    // Tested before reserve, so a large declared count cannot claim memory that the bytes do not
    // back. The smallest lane with a point is a version 4 global one: 15 bytes up to its point
    // count and 14 for the point, 29 in all, just above the bound.
    if (count > kMaxAutomationLanes || count > cursor.remaining() / kMinLaneBytes) {
        return fail(AutomationError::TooLarge);
    }
    std::vector<AutomationLane> lanes;
    lanes.reserve(count);
    std::uint64_t points = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        AutomationLane lane;
        ORRIN_ASSIGN_OR_RETURN(lane.target, read_target(cursor, version));
        ORRIN_ASSIGN_OR_RETURN(const std::uint32_t n, need(cursor.read_u32()));
        points += n;
        // Limits the running total over all lanes and this lane's own count. With 1000 bytes left,
        // at most 76 points can be declared, since 1000 / 13 rounds down to 76.
        if (points > kMaxAutomationPoints || n > cursor.remaining() / kMinPointBytes) {
            return fail(AutomationError::TooLarge);
        }
        lane.points.reserve(n);
        for (std::uint32_t k = 0; k < n; ++k) {
            ORRIN_ASSIGN_OR_RETURN(AutomationPoint p, read_point(cursor, version));
            lane.points.push_back(p);
        }
        lanes.push_back(std::move(lane));
    }
    // The lanes must use up the cursor exactly; leftover bytes would be content that no field
    // accounts for.
    if (cursor.remaining() != 0) return fail(AutomationError::InvalidFile);
    // One encoding per content: the file's version must be the writer's choice.
    if (automation_document_version(lanes) != version) return fail(AutomationError::InvalidFile);
    return lanes;
}

}  // namespace orrin::synth
