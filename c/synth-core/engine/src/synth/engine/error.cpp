/*
 * Builds the tagged error values for failed instrument builds, refused graph budgets and failed
 * output renders, and turns them into codes and text. A factory sets the kind and the fields which
 * that kind uses; the readers branch on the kind, so they may touch only what the matching factory
 * filled in. The output render error instead wraps one of several error types in a variant and
 * takes its kind and text from whichever one it holds.
 */
#include "orrin/synth/engine/error.hpp"

#include <fmt/format.h>

namespace orrin::synth {

InstrumentBuildError InstrumentBuildError::resource(SynthesisStorageError error) noexcept {
    InstrumentBuildError e(Kind::Resource);
    // code(), message() and debug() dereference storage_ without a check for this kind, so it has
    // to be set here.
    e.storage_ = error;
    return e;
}

InstrumentBuildError InstrumentBuildError::input_out_of_range(std::uint8_t input) noexcept {
    InstrumentBuildError e(Kind::InputOutOfRange);
    e.first_ = input;
    return e;
}

InstrumentBuildError InstrumentBuildError::duplicate_input(std::uint8_t input) noexcept {
    InstrumentBuildError e(Kind::DuplicateInput);
    e.first_ = input;
    return e;
}

InstrumentBuildError InstrumentBuildError::shared_track(std::uint8_t track) noexcept {
    InstrumentBuildError e(Kind::SharedTrack);
    e.first_ = track;
    return e;
}

InstrumentBuildError InstrumentBuildError::unsupported_track(std::uint8_t input, std::uint8_t track) noexcept {
    InstrumentBuildError e(Kind::UnsupportedTrack);
    // The text functions read first_ as the input and second_ as the track, so the two must keep
    // this order.
    e.first_ = input;
    e.second_ = track;
    return e;
}

InstrumentBuildError InstrumentBuildError::invalid_zones(std::uint8_t lower, std::uint8_t upper) noexcept {
    InstrumentBuildError e(Kind::InvalidZones);
    e.first_ = lower;
    e.second_ = upper;
    return e;
}

std::uint8_t InstrumentBuildError::code() const noexcept {
    // Kinds other than Resource get 4 plus their enumerator value, so changing an enumerator's
    // value changes the code callers see.
    if (kind_ != Kind::Resource) return static_cast<std::uint8_t>(4 + static_cast<std::uint8_t>(kind_));
    // Storage errors split further: 0 for a layout failure, 1 for another resource failure, and
    // from 2 up for an admission refusal. With no resource inside, admission() has to be set,
    // since it is dereferenced next.
    if (const auto* resource = storage_->resource()) return resource->is_layout() ? 0 : 1;
    return static_cast<std::uint8_t>(2 + static_cast<std::uint8_t>(*storage_->admission()));
}

std::string InstrumentBuildError::message() const {
    switch (kind_) {
        case Kind::Resource: return std::string(storage_->message());
        case Kind::InputOutOfRange: return fmt::format("MPE input {} is outside 0..16", first_);
        case Kind::DuplicateInput: return fmt::format("MPE input {} is configured more than once", first_);
        case Kind::SharedTrack: return fmt::format("MPE track {} is shared by multiple zones or inputs", first_);
        case Kind::UnsupportedTrack:
            return fmt::format("MPE input {} track {} does not support independent notes and global expression", first_,
                               second_);
        case Kind::InvalidZones: return fmt::format("invalid MPE member counts: lower {}, upper {}", first_, second_);
    }
    // Reached only if kind_ holds a value outside the listed cases.
    return {};
}

std::string InstrumentBuildError::debug() const {
    switch (kind_) {
        case Kind::Resource: return fmt::format("Resource({})", storage_->debug());
        case Kind::InputOutOfRange: return fmt::format("InputOutOfRange {{ input: {} }}", first_);
        // Doubled braces are fmt's escape for literal ones: input 3 prints as "DuplicateInput {
        // input: 3 }".
        case Kind::DuplicateInput: return fmt::format("DuplicateInput {{ input: {} }}", first_);
        case Kind::SharedTrack: return fmt::format("SharedTrack {{ track: {} }}", first_);
        case Kind::UnsupportedTrack: return fmt::format("UnsupportedTrack {{ input: {}, track: {} }}", first_, second_);
        case Kind::InvalidZones: return fmt::format("InvalidZones {{ lower: {}, upper: {} }}", first_, second_);
    }
    return {};
}

GraphBudgetError GraphBudgetError::unmodelled_track(std::uint64_t track) noexcept {
    GraphBudgetError e(Kind::UnmodelledTrack);
    e.track_ = track;
    return e;
}

GraphBudgetError GraphBudgetError::in_use(GraphWorkViolation violation) noexcept {
    GraphBudgetError e(Kind::InUse);
    e.violation_ = violation;
    return e;
}

std::string GraphBudgetError::message() const {
    if (kind_ == Kind::UnmodelledTrack) return fmt::format("track {} has no immutable graph work model", track_);
    // A kind other than UnmodelledTrack is taken to be InUse, so a new kind needs its own branch
    // here and in debug().
    return fmt::format("current graph work already exceeds the proposed budget: {}", violation_.debug());
}

std::string GraphBudgetError::debug() const {
    if (kind_ == Kind::UnmodelledTrack) return fmt::format("UnmodelledTrack {{ track: {} }}", track_);
    return fmt::format("InUse({})", violation_.debug());
}

OutputRenderError::Kind OutputRenderError::kind() const noexcept {
    // Indexed by the variant's active alternative, so the order must match the alternatives of
    // value_, as must the names table in debug().
    constexpr Kind kinds[] = {Kind::MusicalTime, Kind::Effects,     Kind::Mpe,
                              Kind::Graph,       Kind::Replacement, Kind::Resource};
    return kinds[value_.index()];
}

std::string OutputRenderError::message() const {
    // Only the musical time error gets a prefix; the other alternatives supply their whole message
    // themselves.
    if (const auto* e = get<MusicalTimeError>()) return fmt::format("invalid musical time: {}", e->message());
    return std::visit([](const auto& e) { return std::string(e.message()); }, value_);
}

std::string OutputRenderError::debug() const {
    constexpr const char* names[] = {"MusicalTime", "Effects", "Mpe", "Graph", "Replacement", "Resource"};
    return fmt::format("{}({})", names[value_.index()], std::visit([](const auto& e) { return e.debug(); }, value_));
}

}  // namespace orrin::synth
