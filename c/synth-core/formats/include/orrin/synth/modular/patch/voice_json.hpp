// JSON forms of the voice section (voice.hpp). Reading is strict (see
// orrin/json/mapping.hpp); writing follows the field order of each record.
#pragma once

#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/patch/voice.hpp"

namespace orrin::synth {

Status<json::Error> read_voice_config(const json::Value& value, VoiceConfig& out);
Status<json::Error> read_play_mode(const json::Value& value, PlayMode& out);
Status<json::Error> read_glide(const json::Value& value, Glide& out);
Status<json::Error> read_mono_config(const json::Value& value, MonoConfig& out);
// null reads as absent.
Status<json::Error> read_control_memory(const json::Value& value, std::optional<ControlMemory>& out);

// The four members in their order; a non-finite one is written as null and
// makes the writer's finish() refuse the document.
void write_adsr_config(json::Writer& writer, const AdsrConfig& envelope);
void write_voice_config(json::Writer& writer, const VoiceConfig& voice);
void write_play_mode(json::Writer& writer, const PlayMode& mode);
void write_glide(json::Writer& writer, const Glide& glide);
void write_mono_config(json::Writer& writer, const MonoConfig& mono);
void write_control_memory(json::Writer& writer, const ControlMemory& memory);

}  // namespace orrin::synth
