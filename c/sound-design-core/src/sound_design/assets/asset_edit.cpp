/*
 * Applies edits to the sample, wavetable and spectral banks stored in a patch, and cuts decoded
 * audio into the frames of a new wavetable bank. An edit enters through apply_asset_edit, which
 * visits the variant with Apply; its handlers look the bank up by id, refuse an unknown one with a
 * message, and then write into the patch in place. Sample edits that can bring in a new reduction
 * law also raise the patch's schema version, and a spectral reshape carries its new partial count
 * over to the morph nodes that read the bank. build_wavetable_frames works apart from the patch
 * and returns a bank for the caller to add.
 */
#include "orrin/sound_design/assets/asset_edit.hpp"

#include <algorithm>
#include <bit>
#include <vector>

#include "orrin/sound_design/edit/selection.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/schema_gate.hpp"

namespace orrin::sound_design {

namespace {

using namespace asset_edits;

// One limit for both frames and partials; it also keeps the partial count small enough for the
// narrowing to std::uint8_t in reshape.
constexpr std::uint64_t kMaxSpectralShape = 64;

// Works for each bank type with an `id` member and returns the first match or null. The pointer
// goes into the vector itself, so adding or erasing banks can invalidate it.
template <class Bank>
Bank* find_bank(std::vector<Bank>& banks, std::uint32_t id) {
    const auto found = std::ranges::find_if(banks, [id](const Bank& bank) { return bank.id == id; });
    return found == banks.end() ? nullptr : &*found;
}

template <class Bank>
Status<AuthoringError> remove_bank(std::vector<Bank>& banks, std::uint32_t id) {
    const Bank* bank = find_bank(banks, id);
    if (bank == nullptr) return fail(AuthoringError::message("unknown source bank"));
    // The pointer's distance from data() is the bank's index, which turns it back into the
    // iterator that erase needs; `bank` must not be used after this.
    banks.erase(std::next(banks.begin(), bank - banks.data()));
    return {};
}

// A sample's reduction law may need a newer schema than the patch has.
void raise_for_samples(synth::Patch& patch) { raise_schema(patch, synth::required_schema(patch)); }

// Gives the sample handlers one shared lookup and error text; the pointer handed back lets them
// change the patch's own record.
Result<synth::SampleSpec*, AuthoringError> find_sample(synth::Patch& patch, std::uint32_t id) {
    synth::SampleSpec* sample = find_bank(patch.samples, id);
    if (sample == nullptr) return fail(AuthoringError::message("unknown sample bank"));
    return sample;
}

// Point `index` of frame `frame` of `bank`, when all three exist.
template <class Bank>
auto* find_point(Bank* bank, std::uint64_t frame, std::uint64_t index) {
    using Point = typename decltype(bank->frames)::value_type::value_type;
    // Both indices are compared as 64-bit values before they are narrowed to std::size_t, so a
    // huge index cannot wrap into range. The cast gives this return the same type as the one
    // below, as the deduced return type requires.
    if (bank == nullptr || frame >= bank->frames.size()) return static_cast<Point*>(nullptr);
    auto& points = bank->frames[static_cast<std::size_t>(frame)];
    return index < points.size() ? &points[static_cast<std::size_t>(index)] : nullptr;
}

// A morph node follows its bank's new partial count; stored values of partial
// slots the new count no longer has are dropped.
void reshape_morph_nodes(synth::Patch& patch, std::uint32_t bank, std::uint8_t partials) {
    for (synth::NodeSpec& node : patch.nodes) {
        if (node.kind.code() != synth::NodeKindCode::SpectralMorph || node.kind.bank() != bank) continue;
        // The kind is rebuilt whole, since the partial count is part of it; the interpolation is
        // read from the old kind before the assignment replaces it.
        node.kind = synth::NodeKind::spectral_morph(partials, bank, *node.kind.interpolation());
        // Must follow the kind change, because the lookup of supported parameters goes by
        // node.kind.
        drop_unsupported_parameters(node);
    }
}

// All refusals come before the first write, so a failed reshape leaves the patch as it was.
// Existing frames and partials that still fit keep their values.
Status<AuthoringError> reshape(synth::Patch& patch, const ReshapeSpectrum& edit) {
    if (edit.frames < 1 || edit.frames > kMaxSpectralShape || edit.partials < 1 || edit.partials > kMaxSpectralShape)
        return fail(AuthoringError::message("spectral shape requires 1..=64 frames and partials"));
    synth::SpectrumSpec* bank = find_bank(patch.spectra, edit.bank);
    if (bank == nullptr) return fail(AuthoringError::message("unknown spectral bank"));
    // An empty bank has no last frame to copy, and back() on an empty vector is undefined.
    if (bank->frames.empty()) return fail(AuthoringError::message("empty spectral bank"));
    const std::vector<synth::SpectralPartial> last = bank->frames.back();
    // Growing repeats the last frame: going from 2 frames to 4 makes frames 2 and 3 copies of
    // frame 1. Shrinking cuts frames from the end and leaves the copy unused.
    bank->frames.resize(static_cast<std::size_t>(edit.frames), last);
    for (auto& frame : bank->frames) {
        const std::size_t had = frame.size();
        frame.resize(static_cast<std::size_t>(edit.partials));
        // Added slots get their one-based position as first value and zeros for the rest: growing
        // from 4 to 6 partials adds {5, 0, 0} and {6, 0, 0}. `had` is taken per frame, so frames
        // of unequal length are each filled from their own end.
        for (std::size_t i = had; i < frame.size(); ++i)
            frame[i] = synth::SpectralPartial{static_cast<float>(i + 1), 0.0f, 0.0f};
    }
    reshape_morph_nodes(patch, edit.bank, static_cast<std::uint8_t>(edit.partials));
    return {};
}

// One overload per edit type, so std::visit picks the handler at compile time and an edit type
// that no overload accepts does not build. The operators are const yet change the patch, because
// the member is a reference.
struct Apply {
    synth::Patch& patch;

    Status<AuthoringError> operator()(const ReshapeSpectrum& edit) const { return reshape(patch, edit); }
    Status<AuthoringError> operator()(const SetSampleRoot& edit) const {
        ORRIN_ASSIGN_OR_RETURN(synth::SampleSpec * sample, find_sample(patch, edit.sample));
        sample->root_frequency = edit.root_frequency;
        sample->edge = edit.edge;
        return {};
    }
    Status<AuthoringError> operator()(const SetSampleReduction& edit) const {
        ORRIN_ASSIGN_OR_RETURN(synth::SampleSpec * sample, find_sample(patch, edit.sample));
        sample->reduction = edit.reduction;
        // Runs after the new reduction is stored, since the required schema is worked out from the
        // patch's current contents.
        raise_for_samples(patch);
        return {};
    }
    Status<AuthoringError> operator()(const SetWavetablePoint& edit) const {
        float* point = find_point(find_bank(patch.wavetables, edit.bank), edit.frame, edit.point);
        if (point == nullptr) return fail(AuthoringError::message("unknown wavetable point"));
        *point = edit.value;
        return {};
    }
    Status<AuthoringError> operator()(const SetSpectralPartial& edit) const {
        synth::SpectralPartial* partial = find_point(find_bank(patch.spectra, edit.bank), edit.frame, edit.partial);
        if (partial == nullptr) return fail(AuthoringError::message("unknown spectral partial"));
        *partial = edit.value;
        return {};
    }
    Status<AuthoringError> operator()(const AddSample& edit) const {
        patch.samples.push_back(edit.sample);
        raise_for_samples(patch);
        return {};
    }
    Status<AuthoringError> operator()(const ReplaceSample& edit) const {
        // The id inside the new sample selects the record to overwrite, so a replacement cannot
        // change a sample's id.
        ORRIN_ASSIGN_OR_RETURN(synth::SampleSpec * sample, find_sample(patch, edit.sample.id));
        *sample = edit.sample;
        raise_for_samples(patch);
        return {};
    }
    Status<AuthoringError> operator()(const RemoveSample& edit) const {
        return remove_bank(patch.samples, edit.sample);
    }
    Status<AuthoringError> operator()(const AddWavetable& edit) const {
        patch.wavetables.push_back(edit.bank);
        return {};
    }
    Status<AuthoringError> operator()(const ReplaceWavetable& edit) const {
        synth::WavetableSpec* bank = find_bank(patch.wavetables, edit.bank.id);
        if (bank == nullptr) return fail(AuthoringError::message("unknown wavetable bank"));
        // Takes over just the frames; the bank keeps its place in the list and its id.
        bank->frames = edit.bank.frames;
        return {};
    }
    Status<AuthoringError> operator()(const RemoveWavetable& edit) const {
        return remove_bank(patch.wavetables, edit.bank);
    }
    Status<AuthoringError> operator()(const AddSpectrum& edit) const {
        patch.spectra.push_back(edit.bank);
        return {};
    }
    Status<AuthoringError> operator()(const ReplaceSpectrum& edit) const {
        synth::SpectrumSpec* bank = find_bank(patch.spectra, edit.bank.id);
        if (bank == nullptr) return fail(AuthoringError::message("unknown spectral bank"));
        bank->frames = edit.bank.frames;
        return {};
    }
    Status<AuthoringError> operator()(const RemoveSpectrum& edit) const {
        return remove_bank(patch.spectra, edit.bank);
    }
};

// The smallest and largest frame size, the frame count and the total length are separate limits
// that hold together: 4096-point frames reach the total at 16 frames, while 32 frames fit at sizes
// up to 2048.
constexpr std::uint64_t kMinFrameSize = 256;
constexpr std::uint64_t kMaxFrameSize = 4096;
constexpr std::uint64_t kMaxFrames = 32;
constexpr std::uint64_t kMaxPoints = 65536;
}  // namespace

// Ids are gathered first and removed afterwards, so the index loop does not walk a list that is
// changing under it.
void drop_unsupported_parameters(synth::NodeSpec& node) {
    const auto key = synth::parameter_catalog::key_of(node.kind);
    std::vector<synth::ParameterId> gone;
    for (std::size_t i = 0; i < node.parameters.size(); ++i)
        if (synth::parameter_catalog::descriptor(key, node.parameters.id_at(i)) == nullptr)
            gone.push_back(node.parameters.id_at(i));
    for (synth::ParameterId id : gone) node.parameters.remove(id);
}

Status<AuthoringError> apply_asset_edit(synth::Patch& patch, const AssetEdit& edit) {
    return std::visit(Apply{patch}, edit);
}

Result<synth::WavetableSpec, AuthoringError> build_wavetable_frames(std::uint32_t id, const synth::DecodedAudio& audio,
                                                                    std::uint64_t frame_size, SourceChannel channel) {
    const std::uint64_t channels = synth::channel_count(audio);
    const std::uint64_t count = audio.values.size();
    // The channel count is tested first, so the remainder is never taken with zero channels.
    if ((channels != 1 && channels != 2) || count % channels != 0)
        return fail(AuthoringError::message("wavetable input requires complete mono/stereo frames"));
    const std::uint64_t points = count / channels;
    // Zero is not a single-bit value, so the short circuit also keeps a zero frame size away from
    // the remainder and division. For example, 4096 stereo values are 2048 points, which a frame
    // size of 1024 cuts into 2 frames.
    if (!std::has_single_bit(frame_size) || frame_size < kMinFrameSize || frame_size > kMaxFrameSize || points == 0 ||
        points % frame_size != 0 || points / frame_size > kMaxFrames || points > kMaxPoints)
        return fail(
            AuthoringError::message("wavetable input must contain 1..=32 complete periodic frames of "
                                    "256..=4096 power-of-two samples, at most 65536 samples"));
    if (channel == SourceChannel::Right && channels != 2)
        return fail(AuthoringError::message("right channel requires stereo input"));
    if (!std::ranges::all_of(audio.values, synth::pcm_value_valid))
        return fail(AuthoringError::message("source amplitudes must be finite and within +/-4"));

    const auto at = [&](std::uint64_t t, std::uint64_t c) {
        return synth::decoded_value(audio, static_cast<std::size_t>(channels), static_cast<std::size_t>(t),
                                    static_cast<std::size_t>(c));
    };
    const auto point = [&](std::uint64_t t) {
        if (channel == SourceChannel::Left) return at(t, 0);
        if (channel == SourceChannel::Right) return at(t, 1);
        // Negative zero is the neutral start for float addition: starting from +0.0 would turn a
        // -0.0 sample into +0.0, while this way a mono source comes through bit for bit.
        float sum = -0.0f;
        for (std::uint64_t c = 0; c < channels; ++c) sum += at(t, c);
        return sum / static_cast<float>(channels);
    };
    synth::WavetableSpec bank;
    bank.id = id;
    bank.frames.resize(static_cast<std::size_t>(points / frame_size));
    for (std::size_t k = 0; k < bank.frames.size(); ++k) {
        std::vector<float>& frame = bank.frames[k];
        frame.reserve(static_cast<std::size_t>(frame_size));
        // Frame k covers points k * frame_size up to (k + 1) * frame_size, so frames are adjacent
        // and, as the length divides evenly, use up every point.
        for (std::uint64_t t = k * frame_size; t < (k + 1) * frame_size; ++t) frame.push_back(point(t));
    }
    return bank;
}

}  // namespace orrin::sound_design
