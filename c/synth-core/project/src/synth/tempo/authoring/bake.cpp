/*
 * Turns a tempo automation into musical-time commands inside a performance project. bake builds a
 * tempo map, walks the recorded take in order and moves an AuthoringClock across it; the clock
 * adds commands where the tempo changes, and usable recorded changes are replaced in place and
 * become its new anchor. Both write to one Composer, and a project is made only when compose runs
 * at the end, so an error on the way returns no partial result. The order is emit at frame 0, then
 * advance and anchor per change, then a last advance to the take's end.
 */
#include "orrin/synth/tempo/authoring/bake.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include "orrin/synth/project/compose/composer.hpp"

namespace orrin::synth {
namespace {

using rhythm::MusicalClock;
using rhythm::TempoMap;

std::unexpected<MusicalClockError> map_error(rhythm::RhythmError error) {
    return std::unexpected(MusicalClockError::tempo_map(error));
}

std::unexpected<MusicalClockError> project_error(const PerformanceProjectError& error) {
    return std::unexpected(MusicalClockError::wrapped(MusicalClockError::Kind::Project, error.message()));
}

// Negative positions are allowed, as the bound applies to the magnitude; isfinite keeps out NaN
// and infinities.
bool valid_position(double beat) { return std::isfinite(beat) && std::fabs(beat) <= kMaxQuarterNotePosition; }
bool valid_tempo(double bpm) { return std::isfinite(bpm) && bpm > 0.0 && bpm <= kMaxTempoBpm; }

// The map's tempo at a position, both checked.
Result<double, MusicalClockError> checked_tempo(const TempoMap& map, double position) {
    // The position is checked before the map sees it and the tempo after, so a caller can put both
    // straight into a command.
    if (!valid_position(position)) return fail(MusicalClockError::position_out_of_range());
    auto tempo = map.tempo_at(position);
    if (!tempo) return map_error(tempo.error());
    if (!valid_tempo(*tempo)) return fail(MusicalClockError::tempo_out_of_range());
    return *tempo;
}

// The musical clock as the take's recorded commands move it, anchored at the
// last recorded change; added commands go through the composer.
class AuthoringClock {
public:
    static Result<AuthoringClock, MusicalClockError> start(std::shared_ptr<const TempoMap> map, double position,
                                                           bool running, std::uint32_t rate, std::uint32_t quantum,
                                                           Composer& composer) {
        if (!valid_position(position)) return fail(MusicalClockError::position_out_of_range());
        // The tempo is looked up only to refuse a bad start early; emit looks it up again for its
        // command.
        ORRIN_TRY(checked_tempo(*map, position));
        auto clock = MusicalClock::create(map, 0, position, rate);
        if (!clock) return map_error(clock.error());
        return AuthoringClock(std::move(map), std::move(*clock), position, running, rate, quantum, composer);
    }

    Status<MusicalClockError> emit(std::uint64_t frame) {
        // A stopped clock reports its anchored position whatever the frame; a running one converts
        // the frame to a beat.
        double position = position_;
        if (running_) {
            auto beat = clock_.beat_at_frame(frame);
            if (!beat) return map_error(beat.error());
            position = *beat;
        }
        ORRIN_ASSIGN_OR_RETURN(const double tempo, checked_tempo(*map_, position));
        if (auto pushed = composer_.push_command(frame, command::MusicalTime{{position, tempo, running_}}); !pushed) {
            return project_error(pushed.error());
        }
        return {};
    }

    // Adds the commands needed after last_ and up to `to`. A stopped clock, or a frame not past
    // last_, adds nothing. The end beat is checked first, so an unusable end fails before a
    // command is pushed.
    Status<MusicalClockError> advance(std::uint64_t to) {
        if (!running_ || to <= last_) return {};
        auto end_beat = clock_.beat_at_frame(to);
        if (!end_beat) return map_error(end_beat.error());
        if (!valid_position(*end_beat)) return fail(MusicalClockError::position_out_of_range());
        ORRIN_TRY(checked_tempo(*map_, *end_beat));
        // Each tempo point passed on the way is emitted where the clock reaches it.
        for (const rhythm::TempoPoint& point : map_->points()) {
            // position_ is the beat of the last anchor. A point exactly on it is left out because
            // the command at the anchor already carries the tempo there.
            if (!(point.beat > position_ && point.beat <= *end_beat)) continue;
            auto reached = clock_.frame_at_beat(last_, to, point.beat);
            if (!reached) return map_error(reached.error());
            // A point without a frame, or with one not past last_, adds nothing, so two points
            // that land on the same frame give one command.
            if (*reached && **reached > last_) {
                ORRIN_TRY(sample(last_, **reached));
                ORRIN_TRY(emit(**reached));
                last_ = **reached;
            }
        }
        ORRIN_TRY(sample(last_, to));
        // A changing stretch gets a closing command at `to`; a constant one needs none. The two
        // frames are equal when a tempo point has landed on `to` and was emitted there.
        if (last_ < to) {
            ORRIN_ASSIGN_OR_RETURN(const bool constant, constant_at(last_));
            if (!constant) ORRIN_TRY(emit(to));
        }
        last_ = to;
        return {};
    }

    // Re-anchors at a recorded change: `position` holds from `frame` on.
    Status<MusicalClockError> anchor(std::uint64_t frame, double position, bool running) {
        // The new clock is made before a field changes, so a failure leaves the old anchor whole.
        // bake has already passed the position through checked_tempo.
        auto clock = MusicalClock::create(map_, frame, position, rate_);
        if (!clock) return map_error(clock.error());
        clock_ = std::move(*clock);
        last_ = frame;
        position_ = position;
        running_ = running;
        return {};
    }

    bool running() const noexcept { return running_; }
    double position() const noexcept { return position_; }
    const MusicalClock& clock() const noexcept { return clock_; }
    const TempoMap& map() const noexcept { return *map_; }

private:
    AuthoringClock(std::shared_ptr<const TempoMap> map, MusicalClock clock, double position, bool running,
                   std::uint32_t rate, std::uint32_t quantum, Composer& composer)
        : map_(std::move(map)),
          clock_(std::move(clock)),
          position_(position),
          running_(running),
          rate_(rate),
          quantum_(quantum),
          composer_(composer) {}

    Result<bool, MusicalClockError> constant_at(std::uint64_t frame) const {
        auto beat = clock_.beat_at_frame(frame);
        if (!beat) return map_error(beat.error());
        auto constant = map_->is_constant_at(*beat);
        if (!constant) return map_error(constant.error());
        return *constant;
    }

    // Samples strictly between `from` and `to` while the tempo there changes.
    Status<MusicalClockError> sample(std::uint64_t from, std::uint64_t to) {
        if (from >= to) return {};
        ORRIN_ASSIGN_OR_RETURN(const bool constant, constant_at(from));
        if (constant) return {};
        // Leaves out `to`, which advance deals with itself: from 0 to 1024 with a quantum of 256
        // gives 1023 / 256 = 3 samples, at 256, 512 and 768. quantum_ is a divisor and must not be
        // zero.
        const std::uint64_t count = (to - from - 1) / quantum_;
        // Tested before the loop, so a ramp that needs too many commands fails without first
        // filling the composer. The count must stay below the room left, which keeps at least one
        // slot free.
        if (count >= kMaxComposedCommands - (composer_.present_count() + composer_.added_count())) {
            return fail(MusicalClockError::size());
        }
        for (std::uint64_t i = 1; i <= count; ++i) ORRIN_TRY(emit(from + i * quantum_));
        return {};
    }

    std::shared_ptr<const TempoMap> map_;
    MusicalClock clock_;
    // Frame up to which advance has worked, or that of the last anchor if later.
    std::uint64_t last_ = 0;
    // Beat at the last anchor; advance does not move it.
    double position_;
    bool running_;
    std::uint32_t rate_;
    std::uint32_t quantum_;
    // Borrowed, so the composer must outlive the clock.
    Composer& composer_;
};

}  // namespace

Result<PerformanceProject, MusicalClockError> TempoAuthoring::bake(const TempoAutomation& tempo,
                                                                   const PerformanceProject& project) {
    ORRIN_ASSIGN_OR_RETURN(auto built, tempo.validate());
    auto map = std::make_shared<const TempoMap>(std::move(built));
    const std::optional<MusicalTimeRecord>& start = project.scene().description.musical_time;
    // With no recorded start the clock runs from beat 0.
    const double position = start && start->position ? *start->position : 0.0;
    const bool running = start ? start->running : true;
    const std::uint32_t rate = project.scene().sample_rate;
    if (rate < rhythm::kMinClockSampleRate || rate > rhythm::kMaxClockSampleRate) {
        return map_error(rhythm::RhythmError::InvalidSampleRate);
    }

    Composer composer(project);
    ORRIN_ASSIGN_OR_RETURN(
        auto clock, AuthoringClock::start(map, position, running, rate, tempo.sampling.quantum_frames, composer));
    ORRIN_TRY(clock.emit(0));

    const auto commands = project.take().commands();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const auto* recorded = std::get_if<command::MusicalTime>(&commands[i].command);
        if (recorded == nullptr) continue;
        const MusicalTimeRecord& change = recorded->change;
        // A change the engine would refuse stays as it was recorded.
        if ((change.position && !valid_position(*change.position)) || (change.tempo && !valid_tempo(*change.tempo))) {
            // Skipping before advance means the refused change neither moves the anchor nor splits
            // the sampling around it.
            continue;
        }
        const std::uint64_t frame = commands[i].frame;
        // The stretch before the change must be sampled first, as it depends on the old anchor and
        // running state that anchor replaces.
        ORRIN_TRY(clock.advance(frame));
        // While the clock runs this is still the old anchor's beat, so the beat at the frame is
        // used instead. A position in the change itself overrides both.
        double next = clock.position();
        if (clock.running()) {
            auto beat = clock.clock().beat_at_frame(frame);
            if (!beat) return map_error(beat.error());
            next = *beat;
        }
        if (change.position) next = *change.position;
        ORRIN_ASSIGN_OR_RETURN(const double bpm, checked_tempo(*map, next));
        ORRIN_TRY(clock.anchor(frame, next, change.running));
        // The tempo comes from the map even where the recorded change had its own. The index
        // counts recorded commands only, not those the clock added.
        if (auto replaced = composer.replace_command(i, command::MusicalTime{{next, bpm, change.running}}); !replaced) {
            return project_error(replaced.error());
        }
    }
    // Samples what follows the last change; without this a ramp there would get no commands.
    ORRIN_TRY(clock.advance(project.take().metadata().end_frame));
    auto composed = std::move(composer).compose();
    if (!composed) return project_error(composed.error());
    return std::move(*composed);
}

Result<PerformanceProject, MusicalClockError> TempoAuthoring::compose(const std::optional<TempoAutomation>& tempo,
                                                                      const AutomationDocument& document) {
    if (!tempo) return document.baked();
    // The tempo goes on top of the project that already has the automation lanes baked in.
    return bake(*tempo, document.baked());
}

}  // namespace orrin::synth
