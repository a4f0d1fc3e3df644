/*
 * Merges an author's edit of the control memory into the values a performer has set since. What
 * the author left alone between old and next keeps its current value, and what the author changed
 * takes the next value. Presence and equality of whole parts are settled first; single rates are
 * compared only where old, current and next all hold the same kind of part. A separate lookup
 * reads the merged memory by control number and reports the remembered value and the mono value
 * side by side.
 */
#include "orrin/synth/modular/patch/voice.hpp"

namespace orrin::synth {

namespace {

// The author's value where the author changed it, else the performer's.
template <class T>
T pick(const T& old, const T& current, const T& next) {
    // With old 100, current 250 and next 100 the result is 250. With next 120 it is 120, although
    // the performer moved the value too.
    return next != old ? next : current;
}

LinearGlideControls merge_rates(const LinearGlideControls& old, const LinearGlideControls& current,
                                const LinearGlideControls& next) {
    return {pick(old.rise_semitones_per_second, current.rise_semitones_per_second, next.rise_semitones_per_second),
            pick(old.fall_semitones_per_second, current.fall_semitones_per_second, next.fall_semitones_per_second)};
}

ExponentialGlideControls merge_rates(const ExponentialGlideControls& old, const ExponentialGlideControls& current,
                                     const ExponentialGlideControls& next) {
    return {pick(old.rise_ms, current.rise_ms, next.rise_ms), pick(old.fall_ms, current.fall_ms, next.fall_ms)};
}

// One glide pair of the memory, each part a presence plus two rates.
template <class Rates>
std::optional<Rates> merge_pair(const std::optional<Rates>& old, const std::optional<Rates>& current,
                                const std::optional<Rates>& next) {
    // Without an old pair there is nothing to compare with: a pair the author adds wins, and
    // otherwise the performer's own pair stays.
    if (!old) {
        return next ? next : current;
    }
    if (next && *next == *old) {
        return current;
    }
    // From here on the author has changed or removed the pair. Rates can be merged singly only if
    // both sides still have one; otherwise next stands, and an empty next removes the pair.
    if (next && current) {
        return merge_rates(*old, *current, *next);
    }
    return next;
}

template <class Rates>
Glide merge_law(const Rates& old, const Glide& current, const Glide& next) {
    const auto* n = std::get_if<Rates>(&next.law);
    if (n == nullptr) {
        return next;  // the author changed the law
    }
    if (*n == old) {
        return current;
    }
    // If the performer switched to another law, there are no matching rates to pick from, so the
    // author's edited glide is taken whole.
    if (const auto* c = std::get_if<Rates>(&current.law)) {
        return Glide{merge_rates(old, *c, *n)};
    }
    return next;
}

std::optional<MonoConfig> merge_mono(const std::optional<MonoConfig>& old, const std::optional<MonoConfig>& current,
                                     const std::optional<MonoConfig>& next) {
    if (!old) {
        return next ? next : current;
    }
    if (!next) {
        return std::nullopt;  // the author removed the mono settings
    }
    if (*next == *old) {
        return current;
    }
    // The author edited settings that the performer no longer has, so the edit brings them back in
    // full.
    if (!current) {
        return next;
    }
    MonoConfig out;
    // The glide has its own merge, so an edit to legato alone leaves the performer's glide rates
    // in place.
    out.glide = Glide::merge3(old->glide, current->glide, next->glide);
    out.legato = pick(old->legato, current->legato, next->legato);
    out.velocity = pick(old->velocity, current->velocity, next->velocity);
    out.glide_application = pick(old->glide_application, current->glide_application, next->glide_application);
    out.priority = pick(old->priority, current->priority, next->priority);
    return out;
}

std::optional<double> merge_reference(const std::optional<double>& old, const std::optional<double>& current,
                                      const std::optional<double>& next) {
    // An unchanged reference yields current even when that is empty, so a value the performer
    // cleared stays cleared.
    if (old) {
        return next && *next == *old ? current : next;
    }
    return next ? next : current;
}

}  // namespace

Glide Glide::merge3(const Glide& old, const Glide& current, const Glide& next) {
    if (const auto* l = std::get_if<LinearGlideControls>(&old.law)) {
        return merge_law(*l, current, next);
    }
    if (const auto* e = std::get_if<ExponentialGlideControls>(&old.law)) {
        return merge_law(*e, current, next);
    }
    // Reached when old holds neither law with rates. If next is still off, the author changed
    // nothing and the performer's glide stays.
    return std::holds_alternative<GlideOff>(next.law) ? current : next;
}

std::optional<ControlMemory> ControlMemory::merge3(const std::optional<ControlMemory>& old,
                                                   const std::optional<ControlMemory>& current,
                                                   const std::optional<ControlMemory>& next) {
    // Two empty optionals compare equal, so the performer's memory survives when the author has
    // none on either side.
    if (old == next) {
        return current;
    }
    // Unlike the merge of the single parts, a missing side here lets next win as a whole. An empty
    // next at this point is a removal, since two empty sides were handled above.
    if (!old || !next || !current) {
        return next;
    }
    return ControlMemory{
        .mono = merge_mono(old->mono, current->mono, next->mono),
        .linear_glide = merge_pair(old->linear_glide, current->linear_glide, next->linear_glide),
        .exponential_glide = merge_pair(old->exponential_glide, current->exponential_glide, next->exponential_glide),
        .reference_hz = merge_reference(old->reference_hz, current->reference_hz, next->reference_hz),
    };
}

ControlMemory::Remembered ControlMemory::control_value(const std::optional<ControlMemory>& view,
                                                       std::uint8_t control) noexcept {
    Remembered out;
    if (!view) {
        return out;
    }
    // The binding takes the two rates by position, so both rate types must declare the rise before
    // the fall.
    const auto rate = [control](const auto& rates) -> std::optional<double> {
        // Rows 12 and 14 are rises, 13 and 15 falls.
        const auto& [rise, fall] = rates;
        return control % 2 == 0 ? rise : fall;
    };
    switch (control) {
        case 12:
        case 13:
            if (view->linear_glide) out.memory = rate(*view->linear_glide);
            break;
        case 14:
        case 15:
            if (view->exponential_glide) out.memory = rate(*view->exponential_glide);
            break;
        case 19: out.memory = view->reference_hz; break;
        default: break;
    }
    if (!view->mono) {
        return out;
    }
    const MonoConfig& mono = *view->mono;
    switch (control) {
        case 7: out.mono = static_cast<double>(mono.priority); break;
        case 8: out.mono = mono.legato ? 1.0 : 0.0; break;
        case 9: out.mono = static_cast<double>(mono.velocity); break;
        case 10: out.mono = static_cast<double>(mono.glide_application); break;
        // The number is the position of the law within its variant, so reordering the alternatives
        // would change what this control reports.
        case 11: out.mono = static_cast<double>(mono.glide.law.index()); break;
        case 12:
        case 13:
            // If the mono glide follows another law, the mono value is left as it started.
            if (const auto* l = std::get_if<LinearGlideControls>(&mono.glide.law)) out.mono = rate(*l);
            break;
        case 14:
        case 15:
            if (const auto* e = std::get_if<ExponentialGlideControls>(&mono.glide.law)) out.mono = rate(*e);
            break;
        default: break;
    }
    return out;
}

}  // namespace orrin::synth
