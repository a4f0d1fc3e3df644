/*
 * Shares the current control values between a publishing side and readers that rebuild a full
 * document from them, without locks. Values, private values, the consumed position and the global
 * block are stored as atomic words under a sequence counter that is odd while a publication is
 * under way. A snapshot copies the words, accepts them only if the counter was even and did not
 * move, and then writes them over a copy of the given state. The same code derives the first value
 * table from a state and its bank.
 */
#include "orrin/synth_host/runtime/owner/mirror.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth_host/runtime/live/bank.hpp"

namespace orrin::synth_host {

static_assert(std::is_trivially_copyable_v<synth::GlobalControlState>,
              "the global-control block is published as words");

namespace {

std::uint64_t bits_of(double v) noexcept { return orrin::bit_cast<std::uint64_t>(v); }
double value_of(std::uint64_t bits) noexcept { return orrin::bit_cast<double>(bits); }

// Shared words are stored with release and loaded with acquire instead of
// fences around relaxed accesses: a reader that sees any new word also sees
// the odd counter and retries, and ThreadSanitizer follows it (it does not
// model fences).
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr auto kPublish = std::memory_order_release;
constexpr auto kRead = std::memory_order_acquire;

// A present private value written into the document at its entry's owner.
void write_private(State& doc, const LiveBinding& entry, std::uint64_t owner, double value) {
    const HostTarget& target = entry.target();
    switch (target.kind()) {
        case HostTargetKind::Parameter: {
            check(owner < doc.patch.nodes.size(), "private control owner within the nodes");
            // A parameter takes the precision its catalog entry declares, whereas a macro keeps
            // the precision already stored in the document.
            const synth::MappingValue stored = entry.target_precision() == MapPrecision::Binary64
                                                   ? synth::MappingValue::binary64(value)
                                                   : synth::MappingValue::binary32(static_cast<float>(value));
            (void)doc.patch.nodes[owner].parameters.set(target.parameter_key().parameter, stored);
            return;
        }
        case HostTargetKind::Macro: {
            check(owner < doc.patch.macros.size(), "private control owner within the macros");
            synth::MappingValue& stored = doc.patch.macros[owner].value;
            stored = stored.is_binary64() ? synth::MappingValue::binary64(value)
                                          : synth::MappingValue::binary32(static_cast<float>(value));
            return;
        }
        case HostTargetKind::OutputEffect: {
            check(doc.output_effects.has_value(), "validated effects");
            check(owner < doc.output_effects->nodes.size(), "private control owner within the effect nodes");
            doc.output_effects->nodes[owner].parameters[target.effect_key().parameter] = value;
            return;
        }
        case HostTargetKind::Global: return;  // the global-control block carries them
    }
}

}  // namespace

// Fills three index ranges in turn: bound slots, channel controls and sustain pedals. No entry
// starts out marked as changed.
ControlValueTable initial_control_values(const State& state, const LiveBank& bank) noexcept {
    ControlValueTable table{};
    for (std::uint32_t slot = 0; slot < kControlSlotCount; ++slot) {
        const LiveBinding* binding = bank.binding(slot);
        // The normalized value is kept even for an unbound slot, whose plain value is 0.0. A state
        // with fewer stored slots reads as 0.0 for the rest.
        const double normalized = slot < state.normalized_bits.size() ? value_of(state.normalized_bits[slot]) : 0.0;
        table[slot] = {binding != nullptr ? binding->current_value() : 0.0, normalized, false};
    }
    for (std::uint32_t index = kFirstChannelControlIndex; index < kFirstSustainIndex; ++index) {
        // The dereference relies on the loop bounds: each index in this range must map to a
        // channel control.
        const ChannelControlRef ref = *channel_control_of_index(index);
        const double v = state.channels.value(ref.kind, ref.channel);
        table[index] = {channel_control_plain(ref.kind, v), v, false};
    }
    for (std::uint8_t channel = 0; channel < kChannelCount; ++channel) {
        const double v = state.pedals.value(channel);
        // The plain value is a switch while the normalized one keeps the pedal's position: 0.49
        // gives 0.0 and 0.5 gives 1.0.
        table[sustain_index(channel)] = {v >= 0.5 ? 1.0 : 0.0, v, false};
    }
    return table;
}

std::unique_ptr<Mirror> Mirror::create(std::span<const HostParameterValue> table, const LiveCatalog& catalog,
                                       const synth::GlobalControlState& globals) {
    std::unique_ptr<Mirror> mirror(new Mirror());
    const std::size_t n = std::min<std::size_t>(table.size(), kHostParameterCount);
    for (std::size_t i = 0; i < n; ++i) {
        // Relaxed stores are enough because no other thread can see the mirror yet. Handing it to
        // one must provide the ordering itself.
        mirror->values_[i].plain.store(bits_of(table[i].plain), kRelaxed);
        mirror->values_[i].normalized.store(bits_of(table[i].normalized), kRelaxed);
        mirror->values_[i].changed.store(table[i].changed ? 1 : 0, kRelaxed);
    }
    const auto privates = catalog.private_values();
    // Sized from this catalog, entry for entry. A private value's index is therefore meaningful
    // only with a catalog of the same layout.
    mirror->privates_ = std::vector<SharedPrivate>(privates.size());
    for (std::size_t i = 0; i < privates.size(); ++i) {
        mirror->privates_[i].value.store(bits_of(privates[i].value), kRelaxed);
        mirror->privates_[i].present.store(privates[i].present, kRelaxed);
    }
    mirror->session_ = catalog.session();
    mirror->store_globals(globals);
    return mirror;
}

void Mirror::store_globals(const synth::GlobalControlState& globals) noexcept {
    // Zeroed first, so bytes of the last word that the block does not cover have a defined value.
    std::array<std::uint64_t, kGlobalWords> words{};
    std::memcpy(words.data(), &globals, sizeof globals);
    for (std::size_t i = 0; i < kGlobalWords; ++i) globals_[i].store(words[i], kPublish);
}

// Meant for one publisher at a time: the counter is loaded and stored separately, so two
// overlapping calls could leave it even while words are still changing.
void Mirror::publish(std::span<const HostParameterValue> values, PrivateControlReceiver& receiver,
                     const synth::GlobalControlState& globals) noexcept {
    const std::uint64_t start = sequence_.load(kRelaxed);
    // Must come before every value store. With the counter at 4, it reads 5 throughout the copy
    // and 6 once the copy is complete.
    sequence_.store(start + 1, kRelaxed);
    // Runs while the counter is odd, so snapshots attempted during the hook cannot succeed.
    if (hook_ != nullptr) hook_(hook_context_);
    const std::size_t n = std::min<std::size_t>(values.size(), kHostParameterCount);
    for (std::size_t i = 0; i < n; ++i) {
        values_[i].plain.store(bits_of(values[i].plain), kPublish);
        values_[i].normalized.store(bits_of(values[i].normalized), kPublish);
        values_[i].changed.store(values[i].changed ? 1 : 0, kPublish);
    }
    const std::uint64_t consumed = receiver.publish(
        [this](std::size_t index, const PrivateValue& value) {
            // Indexes beyond the private entries this mirror was created with are ignored.
            if (index >= privates_.size()) return;
            privates_[index].value.store(bits_of(value.value), kPublish);
            privates_[index].present.store(value.present, kPublish);
        },
        session_);
    // Stored inside the odd window, so a snapshot pairs the consumed position with the values that
    // belong to it.
    consumed_.store(consumed, kPublish);
    store_globals(globals);
    sequence_.store(start + 2, std::memory_order_release);
}

// Reads the position alone, without the counter, so it may return a new position before that
// publication has finished.
PublishedControls Mirror::published() const noexcept { return {session_, consumed_.load(std::memory_order_acquire)}; }

// The catalog must match the one this mirror was created from, because private values are matched
// to its entries by index. Fails when no stable copy was obtained or when a copied value is
// refused.
Result<OwnerSnapshot, std::string> Mirror::snapshot(const State& state, const LiveCatalog& catalog,
                                                    SessionRevision session, AuthoringRevision authoring) const {
    std::vector<std::uint64_t> normalized(kHostParameterCount);
    std::vector<PrivateValue> privates(privates_.size());
    std::array<std::uint64_t, kGlobalWords> words{};
    std::uint64_t consumed = 0;
    bool consistent = false;
    for (int attempt = 0; attempt < kSnapshotAttempts && !consistent; ++attempt) {
        const std::uint64_t before = sequence_.load(kRead);
        // An odd counter uses up an attempt without copying, so the number of tries stays bounded
        // even if the publisher stalls.
        if ((before & 1) != 0) continue;
        for (std::size_t i = 0; i < kHostParameterCount; ++i) normalized[i] = values_[i].normalized.load(kRead);
        for (std::size_t i = 0; i < privates.size(); ++i) {
            privates[i] = {value_of(privates_[i].value.load(kRead)), privates_[i].present.load(kRead)};
        }
        for (std::size_t i = 0; i < kGlobalWords; ++i) words[i] = globals_[i].load(kRead);
        consumed = consumed_.load(kRead);
        // The acquire loads above keep this load from moving ahead of them. If the counter went
        // from 4 to 5 or 6 meanwhile, the copy may mix two publications and is thrown away.
        consistent = sequence_.load(kRelaxed) == before;
    }
    if (!consistent) return fail(std::string(kSnapshotBusy));

    // Starts from a copy of the caller's state, so whatever is not overwritten below keeps its
    // value there. The fence holds the consumed position from the accepted attempt.
    OwnerSnapshot out{state, session, authoring, ControlFence{session_, consumed}};
    State& doc = out.state;
    doc.normalized_bits.resize(kControlSlotCount);
    for (std::uint32_t slot = 0; slot < kControlSlotCount; ++slot) doc.normalized_bits[slot] = normalized[slot];
    for (std::uint32_t index = kFirstChannelControlIndex; index < kFirstSustainIndex; ++index) {
        const ChannelControlRef ref = *channel_control_of_index(index);
        ORRIN_TRY_WITH(doc.channels.set(ref.kind, ref.channel, value_of(normalized[index])), error_message);
    }
    for (std::uint8_t channel = 0; channel < kChannelCount; ++channel) {
        ORRIN_TRY_WITH(doc.pedals.set(channel, value_of(normalized[sustain_index(channel)])), error_message);
    }
    const std::size_t entries = std::min(privates.size(), catalog.size());
    for (std::size_t i = 0; i < entries; ++i) {
        // An absent private value leaves the document's own value in place.
        if (privates[i].present == 0) continue;
        write_private(doc, catalog.entry(i), catalog.owner(i), privates[i].value);
    }
    synth::GlobalControlState globals;
    // Trivially copyable (asserted above): the words hold a published state.
    std::memcpy(static_cast<void*>(&globals), words.data(), sizeof globals);
    // Validated before being written into the patch, so a rejected block yields an error and no
    // snapshot.
    if (!synth::global_controls::validate(globals)) return fail(std::string("invalid completed global control state"));
    synth::global_controls::write_patch(globals, doc.patch);
    return out;
}

}  // namespace orrin::synth_host
