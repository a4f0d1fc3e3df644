/*
 * Pins the exact message and debug string of the engine's error types. Four functions build tables
 * of Rendered rows, each holding what an error produced next to the literal expected from it, and
 * the first test walks all four tables and compares both pairs. Many rows wrap one error in
 * another, which fixes how much of the inner text and debug form survives at the outer level. Two
 * smaller tests cover what the strings can't show: the cause of a scene error, its equality, and
 * the mapping from document read codes.
 */
#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "orrin/synth/engine/error.hpp"
#include "orrin/synth/observation/error.hpp"
#include "orrin/synth/offline/error.hpp"
#include "orrin/synth/recording/error.hpp"
#include "orrin/synth/recording/replacement_error.hpp"
#include "orrin/synth/render/source_error.hpp"
#include "orrin/synth/replacement/error.hpp"
#include "orrin/synth/scene/document/error.hpp"
#include "orrin/synth/tempo/state.hpp"

namespace {

using namespace orrin::synth;
using orrin::dsp::LimitExceeded;
using orrin::dsp::StorageLayoutError;
using orrin::dsp::SynthesisResourceError;

// The produced strings are owned copies, while the expected ones are bare pointers. That is enough
// because they point to string literals, which live as long as the program, so a row can be
// returned from the function that built it.
struct Rendered {
    std::string text;
    std::string debug;
    const char* expected_text;
    const char* expected_debug;
};

// Works for an error type that has message() and debug() members. The message is copied into a
// std::string at once, so the row doesn't depend on the error, which is usually a temporary that
// is gone by the end of the full expression. RecordingError has free functions instead, so
// recording_rows fills its rows by hand.
template <class E>
Rendered row(const E& e, const char* text, const char* debug) {
    return {std::string(e.message()), e.debug(), text, debug};
}

// These three storage errors are shared by the tables so that the same inner error can be seen
// bare and wrapped. kShape alone prints Layout(InvalidShape), and inside an effect control error
// it prints Resource(Layout(InvalidShape)), with the same message in both cases.
const SynthesisStorageError kShape(SynthesisResourceError(StorageLayoutError::InvalidShape));
const SynthesisStorageError kOverflow(SynthesisResourceError(StorageLayoutError::CapacityOverflow));
// The pairs are required, retained and limits, each as bytes and then allocations. All six numbers
// differ, so two swapped fields would change the debug string. They also fit the message: 8 bytes
// retained plus 9 required make 17, over the limit of 16, while 2 plus 1 allocations stay within
// 4.
const SynthesisStorageError kBudget(SynthesisResourceError(LimitExceeded{{9, 1}, {8, 2}, {16, 4}}));
// Serves only the bare kBudget row. The rows that wrap kBudget spell the whole string out again,
// because adjacent literals can be joined by the compiler but a pointer like this one can't, so a
// change to this format has to be made in those rows too.
constexpr const char* kBudgetDebug =
    "LimitExceeded { required: StorageSize { bytes: 9, allocations: 1 }, retained: StorageSize { bytes: 8, "
    "allocations: 2 }, limits: ResourceLimits { maximum_bytes: 16, maximum_allocations: 4 } }";

// Covers storage admission, instrument building, graph budgets and musical time. The debug names
// are fixed strings of their own and needn't match the C++ enumerators: NoInstrumentLayout prints
// UnsupportedInstrument, and SourcesNotAdmitted prints UnadmittedAssets. Renaming an enumerator is
// therefore no reason to change the string expected here.
std::vector<Rendered> storage_and_build_rows() {
    using A = SynthesisStorageError::Admission;
    using IB = InstrumentBuildError;
    // The limit comes before the proposed value, so this describes work of 120 against a limit of
    // 100.
    const GraphWorkViolation in_use{WorkDimension::NodeEvaluations, 100, 120};
    // Wrapping kBudget in an instrument build error keeps its message and puts Resource( ) around
    // its debug form. The in_use row differs from the others, as its message contains the debug
    // form of the violation, so a change to that form shows up in both of its strings. The two
    // musical time rows have no variant name: their debug form is the type name around the quoted
    // message. Where a factory takes two numbers, the row uses different ones, so that swapped
    // arguments are noticed.
    return {
        row(kShape, "synthesis storage does not match a valid construction shape", "Layout(InvalidShape)"),
        row(kOverflow, "synthesis storage exceeds an addressable allocation layout", "Layout(CapacityOverflow)"),
        row(kBudget, "synthesis memory budget exceeded", kBudgetDebug),
        row(SynthesisStorageError(A::NoInstrumentLayout), "this instrument has no admitted synthesis storage layout",
            "UnsupportedInstrument"),
        row(SynthesisStorageError(A::SourcesNotAdmitted),
            "prepared source payloads have not been admitted to this resource pool", "UnadmittedAssets"),
        row(SynthesisStorageError(A::PatchNotAdmitted),
            "compiled patch and document have not been admitted to this resource pool", "UnadmittedPreparation"),
        row(IB::resource(kBudget), "synthesis memory budget exceeded",
            "Resource(LimitExceeded { required: StorageSize { bytes: 9, allocations: 1 }, retained: StorageSize "
            "{ bytes: 8, allocations: 2 }, limits: ResourceLimits { maximum_bytes: 16, maximum_allocations: 4 } "
            "})"),
        row(IB::input_out_of_range(17), "MPE input 17 is outside 0..16", "InputOutOfRange { input: 17 }"),
        row(IB::duplicate_input(3), "MPE input 3 is configured more than once", "DuplicateInput { input: 3 }"),
        row(IB::shared_track(9), "MPE track 9 is shared by multiple zones or inputs", "SharedTrack { track: 9 }"),
        row(IB::unsupported_track(2, 5), "MPE input 2 track 5 does not support independent notes and global expression",
            "UnsupportedTrack { input: 2, track: 5 }"),
        row(IB::invalid_zones(16, 0), "invalid MPE member counts: lower 16, upper 0",
            "InvalidZones { lower: 16, upper: 0 }"),
        row(GraphBudgetError::unmodelled_track(3), "track 3 has no immutable graph work model",
            "UnmodelledTrack { track: 3 }"),
        row(GraphBudgetError::in_use(in_use),
            "current graph work already exceeds the proposed budget: GraphWorkViolation { dimension: "
            "NodeEvaluations, limit: 100, proposed: 120 }",
            "InUse(GraphWorkViolation { dimension: NodeEvaluations, limit: 100, proposed: 120 })"),
        row(MusicalTimeError::tempo_out_of_range(), "tempo must be finite and in (0, 1000000] BPM",
            "MusicalTimeError(\"tempo must be finite and in (0, 1000000] BPM\")"),
        row(MusicalTimeError::position_out_of_range(), "quarter-note position outside the supported finite range",
            "MusicalTimeError(\"quarter-note position outside the supported finite range\")"),
    };
}

// Covers effect controls, mapping continuation and track replacement, the last of which can wrap
// the other two. Variants without data are made with of(Kind), and those that carry numbers or
// another error have a factory of their own. The short aliases matter when reading a row, because
// some kinds exist in more than one type: a stale generation of 7 against 9 has the same debug
// string in EC and R, and only the message tells them apart.
std::vector<Rendered> replacement_rows() {
    using EC = EffectControlError;
    using MC = MappingContinuationError;
    using R = ReplacementError;
    // A wrapped error keeps its message and gains one debug layer: stale_generation(1, 2) inside R
    // prints EffectControls(StaleGeneration { expected: 1, actual: 2 }). Two latency rows fix how
    // floats are printed. 8.0f must come out as 8 without a fraction, and 0.1f as 0.1, although
    // widening it to double and printing all digits would give 0.10000000149011612. The track
    // number 18446744073709551615 is the largest unsigned 64-bit value, so a signed or narrower
    // conversion on the way to the text would show up as another number.
    return {
        row(EC::of(EC::Kind::WrongEngine), "effect controls belong to a different engine", "WrongEngine"),
        row(EC::stale_generation(7, 9), "effect control source generation 7 is stale; current is 9",
            "StaleGeneration { expected: 7, actual: 9 }"),
        row(EC::of(EC::Kind::InvalidTopology), "effect controls require the same complete routing topology",
            "InvalidTopology"),
        row(EC::of(EC::Kind::UnknownParameter), "effect control address is unavailable", "UnknownParameter"),
        row(EC::of(EC::Kind::InvalidValue), "effect control value is outside its portable physical domain",
            "InvalidValue"),
        row(EC::of(EC::Kind::InvalidCount), "effect control batch must contain 1..=256 updates", "InvalidCount"),
        row(EC::of(EC::Kind::DuplicateParameter), "effect control batch contains a duplicate target",
            "DuplicateParameter"),
        row(EC::of(EC::Kind::AlreadyCommitted), "effect controls were already committed", "AlreadyCommitted"),
        row(EC::resource(kShape), "synthesis storage does not match a valid construction shape",
            "Resource(Layout(InvalidShape))"),
        row(MC::resource(kOverflow), "synthesis storage exceeds an addressable allocation layout",
            "Resource(Layout(CapacityOverflow))"),
        row(MC::of(MC::Kind::UnsupportedInstrument), "mapping continuation requires a modular instrument",
            "UnsupportedInstrument"),
        row(MC::of(MC::Kind::IncompatibleTopology), "mapping continuation requires the same DSP topology",
            "IncompatibleTopology"),
        row(MC::of(MC::Kind::WrongSource), "mapping continuation belongs to a different installed source",
            "WrongSource"),
        row(MC::of(MC::Kind::IncompatibleRuntime), "mapping continuation has an incompatible runtime owner or layout",
            "IncompatibleRuntime"),
        row(MC::of(MC::Kind::InvalidControls), "mapping continuation contains invalid authored control updates",
            "InvalidControls"),
        row(R::effect_controls(EC::stale_generation(1, 2)), "effect control source generation 1 is stale; current is 2",
            "EffectControls(StaleGeneration { expected: 1, actual: 2 })"),
        row(R::of(R::Kind::InvalidEffectControlBinding),
            "source publication has incompatible effects or recording owners", "InvalidEffectControlBinding"),
        row(R::of(R::Kind::SourceProgramRefused), "source program publication or ownership preflight refused the group",
            "SourceProgramRefused"),
        row(R::mapping(MC::of(MC::Kind::UnsupportedInstrument)), "mapping continuation requires a modular instrument",
            "Mapping(UnsupportedInstrument)"),
        row(R::resource(kBudget), "synthesis memory budget exceeded",
            "Resource(LimitExceeded { required: StorageSize { bytes: 9, allocations: 1 }, retained: StorageSize "
            "{ bytes: 8, allocations: 2 }, limits: ResourceLimits { maximum_bytes: 16, maximum_allocations: 4 } "
            "})"),
        row(R::of(R::Kind::VoiceWorkersUnavailable), "replacement background voice workers could not be prepared",
            "VoiceWorkersUnavailable"),
        row(R::of(R::Kind::InvalidPolicy), "invalid replacement latency reservation or tail capacity", "InvalidPolicy"),
        row(R::of(R::Kind::AlreadyRunning),
            "track replacement must be enabled before rendering, sounding notes or publishing telemetry",
            "AlreadyRunning"),
        row(R::unknown_track(2), "track 2 does not exist", "UnknownTrack { track: 2 }"),
        row(R::latency_exceeded(12.5f, 8.0f), "instrument latency 12.5 exceeds reserved native ceiling 8",
            "LatencyExceeded { samples: 12.5, maximum: 8 }"),
        row(R::latency_exceeded(0.1f, 64.0f), "instrument latency 0.1 exceeds reserved native ceiling 64",
            "LatencyExceeded { samples: 0.1, maximum: 64 }"),
        row(R::of(R::Kind::WrongEngine), "replacement belongs to another engine stream", "WrongEngine"),
        row(R::stale_generation(7, 9), "track generation differs: expected 7, actual 9",
            "StaleGeneration { expected: 7, actual: 9 }"),
        row(R::of(R::Kind::GenerationExhausted), "track replacement generation is exhausted", "GenerationExhausted"),
        row(R::of(R::Kind::MpeUnsupported), "prepared instrument does not support this track's MPE input",
            "MpeUnsupported"),
        row(R::of(R::Kind::UnmodelledGraph), "prepared instrument has no graph work model under the active budget",
            "UnmodelledGraph"),
        row(R::of(R::Kind::TailCapacity), "no reserved old-tail slot is available", "TailCapacity"),
        row(R::of(R::Kind::Superseded), "a newer pending replacement superseded this request", "Superseded"),
        row(R::invalid_group_size(0, 64), "replacement group has 0 tracks; expected 1..=64",
            "InvalidGroupSize { tracks: 0, maximum: 64 }"),
        row(R::duplicate_track(18446744073709551615u), "replacement group repeats track 18446744073709551615",
            "DuplicateTrack { track: 18446744073709551615 }"),
        row(R::of(R::Kind::IncompatibleEffectState), "source publication has incompatible retained effect state",
            "IncompatibleEffectState"),
    };
}

// Covers the errors met while rendering: output rendering, instrument sources, offline execution
// and offline output. OutputRenderError and OfflineOutputError are built straight from the error
// they wrap, so the type of the argument picks the debug layer, for example Graph( ) for a
// GraphBudgetError and Mpe( ) for an InstrumentBuildError.
std::vector<Rendered> render_rows() {
    using O = OutputRenderError;
    using ISE = InstrumentSourceError;
    using OX = OfflineExecutionError;
    using orrin::pcm::RenderAheadError;
    // The first row takes its error from a real call: 1000000.5 BPM is just above the inclusive
    // limit of 1000000, so apply_change refuses it and error() has something to return. Most
    // wrappers here pass the inner message on unchanged, but three put words in front: musical
    // time inside an output error, wavetable preparation, and source program refusals. For the
    // last two the debug form holds just the inner name, as in SourceProgram(CursorCommit). Layers
    // add up, so kBudget inside a replacement error inside an output error prints
    // Replacement(Resource(LimitExceeded { ... })).
    return {
        // A refused tempo change as the engine reports it.
        row(O(TempoState{}.apply_change(std::nullopt, 1'000'000.5, true).error()),
            "invalid musical time: tempo must be finite and in (0, 1000000] BPM",
            "MusicalTime(MusicalTimeError(\"tempo must be finite and in (0, 1000000] BPM\"))"),
        row(O(InstrumentBuildError::shared_track(1)), "MPE track 1 is shared by multiple zones or inputs",
            "Mpe(SharedTrack { track: 1 })"),
        row(O(GraphBudgetError::unmodelled_track(3)), "track 3 has no immutable graph work model",
            "Graph(UnmodelledTrack { track: 3 })"),
        row(O(ReplacementError::resource(kBudget)), "synthesis memory budget exceeded",
            "Replacement(Resource(LimitExceeded { required: StorageSize { bytes: 9, allocations: 1 }, retained: "
            "StorageSize { bytes: 8, allocations: 2 }, limits: ResourceLimits { maximum_bytes: 16, "
            "maximum_allocations: 4 } }))"),
        row(O(kShape), "synthesis storage does not match a valid construction shape", "Resource(Layout(InvalidShape))"),
        row(ISE::wavetable_preparation(WavetablePreparationFault::TaylorPreparation),
            "wavetable mixture preparation: TaylorPreparation", "WavetablePreparation(TaylorPreparation)"),
        row(ISE::wavetable_preparation(WavetablePreparationFault::InvalidRate),
            "wavetable mixture preparation: InvalidRate", "WavetablePreparation(InvalidRate)"),
        row(ISE::wavetable_preparation(WavetablePreparationFault::UnsupportedArithmetic),
            "wavetable mixture preparation: UnsupportedArithmetic", "WavetablePreparation(UnsupportedArithmetic)"),
        row(ISE::wavetable_preparation(WavetablePreparationFault::HarmonicPreparation),
            "wavetable mixture preparation: HarmonicPreparation", "WavetablePreparation(HarmonicPreparation)"),
        row(ISE::wavetable_preparation(WavetablePreparationFault::ReaderPreparation),
            "wavetable mixture preparation: ReaderPreparation", "WavetablePreparation(ReaderPreparation)"),
        row(ISE::wavetable_preparation(WavetablePreparationFault::NonfiniteBounds),
            "wavetable mixture preparation: NonfiniteBounds", "WavetablePreparation(NonfiniteBounds)"),
        row(ISE::of(ISE::Kind::NonfiniteSample), "nonfinite instrument source sample", "NonfiniteSample"),
        row(ISE::of(ISE::Kind::WorkOverflow), "instrument render work counter overflow", "WorkOverflow"),
        row(ISE::of(ISE::Kind::SourceRejected), "instrument source rejected the frame", "SourceRejected"),
        row(ISE::source_program(SourceCallbackError::EventCapacity),
            "source program refused the block: source program event block exceeds the shared callback budget",
            "SourceProgram(EventCapacity)"),
        row(ISE::source_program(SourceCallbackError::ExternalCommand),
            "source program refused the block: legacy input attempted to mutate a track reserved by source "
            "programs",
            "SourceProgram(ExternalCommand)"),
        row(ISE::source_program(SourceCallbackError::CursorCommit),
            "source program refused the block: source program cursor rejected its applied prefix",
            "SourceProgram(CursorCommit)"),
        row(OX::invalid_threads(), "offline worker count must be 0 (automatic) or 1..=16", "InvalidThreads"),
        row(OX::already_rendering(), "offline execution must be prepared before the first engine render",
            "AlreadyRendering"),
        row(OX::workers("Resource temporarily unavailable"),
            "could not create offline workers: Resource temporarily unavailable",
            "Workers(\"Resource temporarily unavailable\")"),
        row(OfflineOutputError(RenderAheadError::of(RenderAheadError::Kind::InvalidPolicy)),
            "render-ahead requires 1..=4096 block frames and 2..=16 ahead blocks", "Buffering(InvalidPolicy)"),
        row(OfflineOutputError(OX::invalid_threads()), "offline worker count must be 0 (automatic) or 1..=16",
            "VoiceExecution(InvalidThreads)"),
    };
}

// Covers recording, scene, replacement recording, observation and probe errors. Plain enumerators
// are checked in two loops over tables, and the errors that carry data, or that belong to the
// other types, are added afterwards one by one.
std::vector<Rendered> recording_rows() {
    using RR = ReplacementRecordingError;
    using OE = ObservationError;
    using P = ProbeError;
    std::vector<Rendered> rows;
    // A row's position is the numeric value of its enumerator, so the table has to follow the
    // enum's order. Row 10, for instance, is compared with static_cast<RecordingError>(10). An
    // enumerator inserted in the middle of the enum shifts all later rows and needs its own row at
    // the same place.
    const char* recording[][2] = {
        {"recording sample rate must be8..=384kHz", "InvalidSampleRate"},
        {"recording capacity exceeds16384 commands", "InvalidCapacity"},
        {"recording writer is still active", "StillRecording"},
        {"recording queue has unread commands", "UnreadCommands"},
        {"take metadata, frame order or execution order is invalid", "InvalidTake"},
        {"take contains an explicit recording gap", "IncompleteTake"},
        {"take exceeds the portable command/byte limit", "TooLarge"},
        {"invalid or truncated performance file", "InvalidFile"},
        {"unsupported performance file version", "UnsupportedVersion"},
        {"replay engine sample rate does not match the take", "SampleRateMismatch"},
        {"replay block extends beyond the take or exhausts its frame clock", "FrameOutOfRange"},
        {"replay block needs more preallocated command slots", "ReplayCapacity"},
        {"a saved graph replacement was refused; project replay cannot continue", "ReplacementRefused"},
        {"DSP rendering stopped after a committed frame and command prefix", "RenderFault"},
    };
    // The count is written by hand and has to match the table: a larger one would read past its
    // end, and a smaller one would silently leave the last rows unchecked.
    for (int i = 0; i < 14; ++i) {
        const auto e = static_cast<RecordingError>(i);
        // The table is local, but only its pointers are copied into the row, and the literals
        // behind them outlive this function.
        rows.push_back({std::string(message(e)), std::string(debug(e)), recording[i][0], recording[i][1]});
    }
    // Uses the same indexing by numeric value, here for the seven scene kinds from 0 to 6 that
    // need no further data. Descriptions, policy errors and I/O errors carry a payload, so they
    // are built by factories below.
    const char* scene[][2] = {
        {"scene sample rate must be 8..=384kHz", "InvalidSampleRate"},
        {"scene exceeds its bounded document/assets/notes limit", "TooLarge"},
        {"invalid or noncanonical scene file", "InvalidFile"},
        {"unsupported scene schema or engine/work-model contract", "UnsupportedVersion"},
        {"streamed scene asset requires an explicit resolver", "MissingExternalAsset"},
        {"external scene asset content differs from its saved reference", "AssetMismatch"},
        {"scene source requires piano-streaming support", "UnsupportedSource"},
    };
    for (int i = 0; i < 7; ++i) rows.push_back(row(SceneError(SceneError::Kind(i)), scene[i][0], scene[i][1]));
    // Three levels deep: a replacement error in an output error in a scene error. The message is
    // still the innermost one, while the debug form names each layer as
    // Policy(Replacement(UnknownTrack { track: 2 })).
    const auto policy = SceneError::policy(OutputRenderError(ReplacementError::unknown_track(2)));
    // make_error_code on a std::errc value gives the generic category, which is why the debug form
    // says "generic". The code 2 and the wording come from the platform's own error table, so this
    // row depends on the system's C library.
    const auto no_file = SceneError::io(std::make_error_code(std::errc::no_such_file_or_directory));
    // The description with quotes in it shows the difference between the two forms: the message
    // keeps the quotes as they are, and the debug form puts the text in quotes and escapes those
    // inside. Payload names are also fixed here, as sample_rate_mismatch(44100, 48000) calls the
    // first number the observation rate in its message but expected in its debug form.
    // AwaitingRender appears twice, once bare and once inside an observation error, with the same
    // message and an added Probe( ) layer.
    rows.insert(
        rows.end(),
        {
            row(SceneError::invalid_description("track \"lead\" has no instrument"),
                "invalid scene description: track \"lead\" has no instrument",
                "InvalidDescription(\"track \\\"lead\\\" has no instrument\")"),
            row(policy, "track 2 does not exist", "Policy(Replacement(UnknownTrack { track: 2 }))"),
            row(no_file, "No such file or directory",
                "Io(IoError { category: \"generic\", code: 2, message: \"No such file or directory\" })"),
            row(RR::of(RR::Kind::SnapshotCapacity), "replacement snapshot capacity or byte budget is exhausted",
                "SnapshotCapacity"),
            row(RR::of(RR::Kind::IdentitiesExhausted), "replacement recording identities are exhausted",
                "IdentitiesExhausted"),
            row(RR::of(RR::Kind::SampleRateDiffers),
                "replacement recording sample rate differs from the prepared engine", "SampleRateDiffers"),
            row(RR::scene(SceneError::TooLarge), "scene exceeds its bounded document/assets/notes limit",
                "Scene(TooLarge)"),
            row(RR::effects(EffectGraphError::invalid("unknown effect track")),
                "invalid effect graph: unknown effect track", "Effects(Invalid(\"unknown effect track\"))"),
            row(RR::recording(RecordingError::IncompleteTake), "take contains an explicit recording gap",
                "Recording(IncompleteTake)"),
            row(RR::replacement(ReplacementError::of(ReplacementError::Kind::Superseded)),
                "a newer pending replacement superseded this request", "Replacement(Superseded)"),
            row(OE::of(OE::Kind::InvalidPolicy),
                "observation policy requires 1..=64 packets and 1..=1000000 interval microseconds", "InvalidPolicy"),
            row(OE::of(OE::Kind::InvalidRate), "observation sample rate must be 8..=384kHz", "InvalidRate"),
            row(OE::sample_rate_mismatch(44100, 48000), "observation rate 44100 differs from engine rate 48000",
                "SampleRateMismatch { expected: 44100, actual: 48000 }"),
            row(OE::of(OE::Kind::RequestExhausted), "observation request identities are exhausted", "RequestExhausted"),
            row(OE::of(OE::Kind::Disconnected), "observation source stopped", "Disconnected"),
            row(OE::of(OE::Kind::NoSelection), "no observation selected", "NoSelection"),
            row(OE::of(OE::Kind::TrackUnavailable), "selected audio track is unavailable", "TrackUnavailable"),
            row(OE::graph_changed(12), "audio graph changed to generation 12", "GraphChanged { actual: 12 }"),
            row(OE::of(OE::Kind::ClockDiscontinuity), "observation source clock moved backwards", "ClockDiscontinuity"),
            row(OE::of(OE::Kind::ClockAlreadyStarted), "observation source clock already started",
                "ClockAlreadyStarted"),
            row(OE::of(OE::Kind::SourceUnavailable), "source rendering did not leave a safely observable sample",
                "SourceUnavailable"),
            row(OE::probe(P::of(P::Kind::AwaitingRender)), "selected note has not rendered yet",
                "Probe(AwaitingRender)"),
            row(P::of(P::Kind::UnsupportedInstrument), "instrument does not support modular probes",
                "UnsupportedInstrument"),
            row(P::of(P::Kind::EmptySelection), "select at least one graph signal or parameter", "EmptySelection"),
            row(P::unknown_tap(255), "graph probe address 255 is unavailable", "UnknownTap { index: 255 }"),
            row(P::of(P::Kind::VoiceUnavailable), "selected voice is not audible", "VoiceUnavailable"),
            row(P::of(P::Kind::AwaitingRender), "selected note has not rendered yet", "AwaitingRender"),
            row(P::of(P::Kind::ActivationExhausted), "voice activation identities are exhausted",
                "ActivationExhausted"),
        });
    return rows;
}

// Every variant's text and debug form; wrapped errors keep their innermost text.
TEST(EngineErrorTexts, EveryVariantRendersItsTextAndDebugForm) {
    // The braced list holds the four returned vectors and lives until the loop ends, so the
    // reference to each stays valid. A new table has to be added to this list to be checked.
    for (const auto& rows : {storage_and_build_rows(), replacement_rows(), render_rows(), recording_rows()}) {
        for (const Rendered& r : rows) {
            // Each check prints the other expected form when it fails, which identifies the row,
            // since the loop itself gives no index. EXPECT rather than ASSERT lets the remaining
            // rows run, so one changed wording doesn't hide another.
            EXPECT_EQ(r.text, r.expected_text) << r.expected_debug;
            EXPECT_EQ(r.debug, r.expected_debug) << r.expected_text;
        }
    }
}

TEST(EngineErrorTexts, OnlyAnIoFailureHasACause) {
    // The same seven payload-free kinds as in the scene table of recording_rows.
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(SceneError(SceneError::Kind(i)).cause()) << i;
    EXPECT_FALSE(SceneError::invalid_description("x").cause());
    // A wrapped error is not a cause: the policy error shows the inner message as its own, yet
    // cause() stays empty.
    EXPECT_FALSE(SceneError::policy(OutputRenderError(kShape)).cause());
    // The operating system's own error reports no cause ...
    EXPECT_FALSE(SceneError::io(std::make_error_code(std::errc::permission_denied)).cause());
    // ... one raised above it reports the error it came from.
    const auto raised = SceneError::io(std::make_error_code(std::errc::io_error),
                                       std::make_error_code(std::errc::no_such_file_or_directory));
    // The second argument to io() is what cause() returns, while the message comes from the first
    // argument alone. The two codes differ, so mixing them up would fail one of these two checks.
    EXPECT_EQ(raised.cause(), std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(raised.message(), std::make_error_code(std::errc::io_error).message());
}

TEST(EngineErrorTexts, DocumentFailuresMapToSceneKinds) {
    // The error returned is compared directly with a SceneError kind, which works for kinds that
    // carry no data. Reaching a limit while reading has to stay distinct from malformed content,
    // as the two have different messages in the scene table.
    EXPECT_EQ(scene_read_error(orrin::synth::ReadCode::Limit), SceneError::TooLarge);
    EXPECT_EQ(scene_read_error(orrin::synth::ReadCode::Invalid), SceneError::InvalidFile);
    // Both errors have the same kind, so this holds only because equality also compares the
    // description.
    EXPECT_NE(SceneError::invalid_description("a"), SceneError::invalid_description("b"));
}

}  // namespace
