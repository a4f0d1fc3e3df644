/*
 * Checks decoded audio, turns it into an interleaved sample record and prepares that record for
 * playback. Import tests the shape, rate and values of the decoded audio, copies them frame by
 * frame and then runs the same validation that can also be called on a record directly.
 * Preparation splits the interleaved values into one array per channel, builds a source from them
 * and applies the record's edge and reduction settings. It checks only that the channel count is
 * not zero, so a record should have passed validation before it gets there.
 */
#include "orrin/synth/modular/patch/assets.hpp"

#include <fmt/format.h>

#include <cmath>

#include "orrin/base/assert.hpp"

namespace orrin::synth {

namespace {

std::unexpected<RecordError> refuse_sample(std::string reason) {
    return std::unexpected(RecordError(RecordError::Kind::Sample, std::move(reason)));
}

bool rate_and_root_valid(std::uint32_t rate, float root) {
    return rate >= 8000 && rate <= 384000 && std::isfinite(root) && root >= 1.0f && root <= 384000.0f;
}

}  // namespace

bool pcm_value_valid(float v) noexcept { return std::isfinite(v) && v >= -4.0f && v <= 4.0f; }

std::uint32_t channel_count(const DecodedAudio& audio) noexcept {
    switch (audio.layout) {
        case ChannelLayout::Mono: return 1;
        case ChannelLayout::Stereo: return 2;
        case ChannelLayout::Stated: return audio.stated_channels;
    }
    return 0;
}

// Divides by the channel count, so the caller must pass a nonzero one. Six stereo values make 3
// frames: frame 1 of channel 1 is at 1 * 3 + 1 = 4 when planar and at 1 * 2 + 1 = 3 when
// interleaved.
float decoded_value(const DecodedAudio& audio, std::size_t channels, std::size_t frame, std::size_t channel) noexcept {
    const std::size_t frames = audio.values.size() / channels;
    return audio.values[audio.planar ? channel * frames + frame : frame * channels + channel];
}

Result<void, RecordError> validate_sample_asset(const SampleSpec& s) {
    if (!rate_and_root_valid(s.sample_rate, s.root_frequency)) {
        return refuse_sample(fmt::format("invalid sample {} source rate/root frequency", s.id));
    }
    // The channel test stands first so that the remainder at the end is not taken with a count of
    // zero.
    if ((s.channels != 1 && s.channels != 2) || s.pcm.empty() || s.pcm.size() > kMaxSamplePcmValues ||
        s.pcm.size() % s.channels != 0) {
        return refuse_sample(fmt::format("invalid sample {} mono/stereo frame shape or point budget", s.id));
    }
    for (std::size_t i = 0; i < s.pcm.size(); ++i) {
        if (!pcm_value_valid(s.pcm[i])) {
            return refuse_sample(fmt::format("invalid sample {} PCM value {}; expected finite +/-4", s.id, i));
        }
    }
    return {};
}

Result<SampleSpec, RecordError> import_sample_asset(std::uint32_t id, const DecodedAudio& audio, float root_frequency) {
    const std::uint32_t channels = channel_count(audio);
    const std::size_t n = audio.values.size();
    // A stated layout can carry any channel count and an unlisted layout yields 0; both are
    // refused here, before the division by channels further down.
    if ((channels != 1 && channels != 2) || n == 0 || n > kMaxSamplePcmValues || n % channels != 0) {
        return refuse_sample("sample assets require complete mono or stereo frames");
    }
    bool values_ok = rate_and_root_valid(audio.sample_rate, root_frequency);
    // The flag is also the loop condition, so a bad rate skips the scan and the first bad value
    // ends it.
    for (std::size_t i = 0; values_ok && i < n; ++i) values_ok = pcm_value_valid(audio.values[i]);
    if (!values_ok) return refuse_sample("sample import requires valid rate/root and finite +/-4 PCM");

    SampleSpec s;
    s.id = id;
    s.sample_rate = audio.sample_rate;
    s.root_frequency = root_frequency;
    s.channels = static_cast<std::uint8_t>(channels);
    s.pcm.resize(n);
    const std::size_t frames = n / channels;
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < channels; ++c) {
            s.pcm[f * channels + c] = decoded_value(audio, channels, f, c);
        }
    }
    ORRIN_TRY(validate_sample_asset(s));
    return s;
}

Result<PreparedSampleAsset, RecordError> prepare_sample_asset(const SampleSpec& s) {
    check(s.channels != 0, "sample asset channel count");
    const std::size_t c = s.channels;
    const std::size_t frames = s.pcm.size() / c;
    std::vector<float> left(frames);
    std::vector<float> right;
    for (std::size_t f = 0; f < frames; ++f) left[f] = s.pcm[f * c];
    if (c == 2) {
        right.resize(frames);
        for (std::size_t f = 0; f < frames; ++f) right[f] = s.pcm[f * c + 1];
    }
    // Mono passes an absent right channel, not an empty one.
    ORRIN_ASSIGN_OR_RETURN(auto source, c == 2
                                            ? prepare_sample_source(left, std::span<const float>(right), s.sample_rate)
                                            : prepare_sample_source(left, std::nullopt, s.sample_rate));
    apply_sample_edge_and_reduction(source, s.edge, s.reduction);
    return PreparedSampleAsset{std::move(source), s.sample_rate, s.root_frequency, s.id};
}

}  // namespace orrin::synth
