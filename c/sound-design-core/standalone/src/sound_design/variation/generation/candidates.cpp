/*
 * Generates the candidates of a variation request by drawing a new value for each target parameter
 * from a hash of the seed, the candidate index and the target. The same inputs therefore give the
 * same values, whatever other targets the request has. Both batch functions go through one loop
 * that validates the request, checks the memory budget and builds the candidates in turn; one
 * keeps them and the other only learns whether they succeed. Applying a candidate then packs the
 * chosen one with its base, request and reserved identities.
 */
#include "orrin/sound_design/variation/generation/candidates.hpp"

#include <array>
#include <bit>
#include <string_view>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/function_ref.hpp"
#include "orrin/base/saturating.hpp"
#include "orrin/synth/project/document/sha256.hpp"

namespace orrin::sound_design {

namespace {

// The explicit length of 30 takes in the closing zero byte, which a plain literal conversion would
// drop. Changing any byte changes every draw, and with it what saved requests generate.
constexpr std::string_view kVariationTag{"brenik.sound-design.variation\0", 30};

bool same_bits(const ParameterValue& a, const ParameterValue& b) noexcept {
    if (a.precision() != b.precision()) return false;
    if (a.is_binary64())
        return orrin::bit_cast<std::uint64_t>(a.binary64_value()) == orrin::bit_cast<std::uint64_t>(b.binary64_value());
    return orrin::bit_cast<std::uint32_t>(a.binary32_value()) == orrin::bit_cast<std::uint32_t>(b.binary32_value());
}

// A NaN passes through unchanged, since both comparisons are false for it.
template <class T>
T clamp_to(T value, T lo, T hi) noexcept {
    if (value < lo) value = lo;
    if (value > hi) value = hi;
    return value;
}

// The candidate record of `varied` on a copy of the base transaction.
Result<VariationCandidate, AuthoringError> build_candidate(const EditTransaction& base, VariedPatch varied) {
    // Replacing the patch consumes the transaction, so a copy is spent and the base stays usable
    // for the next candidate.
    EditTransaction copy = base;
    ORRIN_ASSIGN_OR_RETURN(PreparedEdit edit, std::move(copy).replace_patch(varied.patch));
    // An edit without a document of its own falls back to the base's document.
    std::optional<SoundDocument> document = edit.has_document() ? edit.document() : base.document();
    return VariationCandidate{std::move(edit), std::move(varied.changes), std::move(*document), std::nullopt,
                              std::nullopt};
}

// The checked request's candidates, handed to `keep` one at a time.
Result<std::vector<ResolvedTarget>, VariationError> each_candidate(const EditTransaction& base,
                                                                   const VariationRequest& request,
                                                                   FunctionRef<void(VariationCandidate&&)> keep) {
    // Targets are resolved once and shared by all the candidates.
    ORRIN_ASSIGN_OR_RETURN(std::vector<ResolvedTarget> targets, validate_variation_request(request, base));
    if (request.candidates < 1 || request.candidates > 8) return fail(VariationError::selection(CandidateError::Count));
    const std::optional<SoundDocument> document = base.document();
    // Judged from an estimate before anything is generated, so a batch over budget costs no
    // generation work.
    if (!batch_fits(request.candidates, candidate_estimate(targets.size(), *document), 0)) {
        return fail(VariationError::selection(CandidateError::Budget));
    }
    for (std::uint8_t i = 0; i < request.candidates; ++i) {
        auto candidate = build_candidate(base, VariationCandidate::generate(base, request, i, targets));
        // The error counts candidates from one: a failure at i = 0 is reported as candidate 1.
        // Earlier candidates have already been handed to `keep` by then.
        if (!candidate)
            return fail(VariationError::candidate(static_cast<std::uint8_t>(i + 1), std::move(candidate).error()));
        keep(std::move(*candidate));
    }
    return targets;
}

}  // namespace

double variation_draw(std::uint64_t seed, std::uint8_t index, const ResolvedTarget& target) noexcept {
    synth::Sha256 hash;
    const auto bytes = [](std::string_view s) {
        return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    hash.update(bytes(kVariationTag));
    // Fixed layout of 17 bytes: four leading bytes, the seed in 4 to 11, the index in 12 and the
    // node in 13 to 16. Numbers are written low byte first by shifting, so the hash does not
    // depend on the machine's byte order.
    std::array<std::uint8_t, 17> fields{1, 0, 0, 0};
    for (int i = 0; i < 8; ++i) fields[4 + i] = static_cast<std::uint8_t>(seed >> (8 * i));
    fields[12] = index;
    for (int i = 0; i < 4; ++i) fields[13 + i] = static_cast<std::uint8_t>(target.key.node.value >> (8 * i));
    hash.update(fields);
    hash.update(bytes(target.name));
    const synth::Digest digest = hash.finish();
    std::uint64_t head = 0;
    for (int i = 0; i < 8; ++i) head |= std::uint64_t{digest[i]} << (8 * i);
    // The top 53 bits fit a double exactly. Dividing by 2^53 - 1 rather than 2^53 makes both ends
    // reachable: all bits zero give 0.0 and all bits set give 1.0.
    return static_cast<double>(head >> 11) / 9007199254740991.0;
}

ParameterValue variation_target_value(std::uint64_t seed, std::uint8_t index, std::uint32_t sample_rate,
                                      const ResolvedTarget& target, float amount) noexcept {
    // Returns the baseline bit for bit; a trip through normalize and denormalize could round it,
    // and generate would then list a change.
    if (amount == 0.0f) return target.baseline;
    const bool wide = target.baseline.is_binary64();
    // A range of a single value yields that value whatever the baseline or the amount.
    if (orrin::bit_cast<std::uint32_t>(target.minimum) == orrin::bit_cast<std::uint32_t>(target.maximum)) {
        return wide ? ParameterValue::binary64(target.minimum) : ParameterValue::binary32(target.minimum);
    }
    const float rate = static_cast<float>(sample_rate);
    const synth::ParameterDescriptor& d = target.descriptor;
    const auto in_precision = [&](float v) { return wide ? ParameterValue::binary64(v) : ParameterValue::binary32(v); };
    const double lo = d.normalize(in_precision(target.minimum), rate).widened();
    const double hi = d.normalize(in_precision(target.maximum), rate).widened();
    // The draw is even over the normalized range, so the control's own mapping decides how the
    // values spread.
    const double drawn = lo + variation_draw(seed, index, target) * (hi - lo);
    const double b = d.normalize(target.baseline, rate).widened();
    // With a baseline at 0.2, a draw of 0.6 and an amount of 0.5, the result is 0.4. A full amount
    // takes the draw directly, because subtracting and adding the baseline back could round it.
    const double blended = amount == 1.0f ? drawn : (drawn - b) * static_cast<double>(amount) + b;
    const ParameterValue value =
        d.denormalize(blended, rate, wide ? synth::MapPrecision::Binary64 : synth::MapPrecision::Binary32);
    // Mapping back can round past a limit, and a baseline outside the range can pull the blend out
    // of it; the clamp holds the result to the target's bounds.
    if (wide) {
        return ParameterValue::binary64(
            clamp_to(value.binary64_value(), static_cast<double>(target.minimum), static_cast<double>(target.maximum)));
    }
    return ParameterValue::binary32(clamp_to(value.binary32_value(), target.minimum, target.maximum));
}

// Works on a copy of the base patch, where each target's node index must still point at its node.
// The change list names exactly the parameters that were set.
VariedPatch VariationCandidate::generate(const EditTransaction& base, const VariationRequest& request,
                                         std::uint8_t index, std::span<const ResolvedTarget> targets) {
    const std::optional<SoundDocument> document = base.document();
    VariedPatch out{document->patch()->document, {}};
    for (const ResolvedTarget& target : targets) {
        const ParameterValue value =
            variation_target_value(request.seed, index, request.sample_rate, target, request.amount);
        // A value with the baseline's exact bits is neither set nor listed, so an amount of zero
        // leaves the patch unchanged.
        if (same_bits(value, target.baseline)) continue;
        out.patch.nodes[target.node_index].parameters.set(target.key.parameter, value);
        out.changes.push_back(VariationChange{target.baseline, value, target.key});
    }
    return out;
}

// Overflow counts as not fitting, since a wrapped total could pass as small. A total equal to the
// budget still fits: 4 candidates of 100 bytes with 50 retained need a budget of at least 450.
bool batch_fits(std::uint64_t count, std::uint64_t per_candidate, std::uint64_t retained) noexcept {
    std::uint64_t total = 0;
    if (__builtin_mul_overflow(count, per_candidate, &total)) return false;
    if (__builtin_add_overflow(total, retained, &total)) return false;
    return total <= kBatchBudgetBytes;
}

std::uint64_t candidate_estimate(std::size_t targets, const SoundDocument& base) noexcept {
    return saturating_add(saturating_mul(std::uint64_t{targets}, kTargetEstimateBytes), base.history_cost());
}

Result<VariationBatch, VariationError> generate_variation_batch(const EditTransaction& base, VariationRequest request) {
    std::vector<VariationCandidate> candidates;
    // The count has not been validated yet, so one above 8 reserves nothing and is left for
    // each_candidate to refuse.
    candidates.reserve(request.candidates <= 8 ? request.candidates : 0);
    ORRIN_TRY(each_candidate(base, request, [&](VariationCandidate&& c) { candidates.push_back(std::move(c)); }));
    std::optional<SoundDocument> document = base.document();
    return VariationBatch{std::nullopt, std::move(candidates), std::move(*document), std::nullopt,
                          std::make_shared<const VariationRequest>(std::move(request))};
}

// Runs the same generation and reports the same errors as generate_variation_batch, but drops each
// candidate before building the next, so the results never pile up.
Status<VariationError> check_variation_batch(const EditTransaction& base, const VariationRequest& request) {
    ORRIN_TRY(each_candidate(base, request, [](VariationCandidate&&) {}));
    return {};
}

Result<AppliedCandidate, CandidateError> apply_variation_candidate(const VariationBatch& batch, std::size_t index) {
    check(batch.creation_request() == nullptr, "a created candidate is not kept as a variation");
    if (index >= batch.candidates.size()) return fail(CandidateError::Missing);
    const VariationCandidate& chosen = batch.candidates[index];
    // The chosen edit's reservations are extended with the identities its document uses, so the
    // result carries both.
    IdentityReservations reservations = chosen.edit.reservations();
    reservations.absorb(chosen.document);
    return AppliedCandidate{static_cast<std::uint8_t>(index),
                            batch.base,
                            chosen.document,
                            batch.variation_request(),
                            reservations,
                            batch.replay_source,
                            batch.origin,
                            chosen.correspondence};
}

}  // namespace orrin::sound_design
