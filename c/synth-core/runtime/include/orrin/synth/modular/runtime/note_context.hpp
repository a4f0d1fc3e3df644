// What a node step reads of its voice besides its inputs: the transport and
// the eight note values the Performance node outputs, in this order.
#pragma once

namespace orrin::synth {

struct VoiceTransport;

struct NoteContext {
    const VoiceTransport* transport = nullptr;
    float frequency = 0.0f;
    float note = 0.0f;
    float gate = 0.0f;
    float velocity = 0.0f;
    float pressure = 0.0f;
    float mod_wheel = 0.0f;
    float pitch_bend = 0.0f;
    float timbre = 0.0f;
};

struct WideNoteContext {
    const VoiceTransport* transport = nullptr;
    double frequency = 0.0;
    double note = 0.0;
    double gate = 0.0;
    double velocity = 0.0;
    double pressure = 0.0;
    double mod_wheel = 0.0;
    double pitch_bend = 0.0;
    double timbre = 0.0;

    // The same context rounded to binary32 (the wide fallback's view).
    NoteContext narrow() const noexcept {
        return {transport,
                static_cast<float>(frequency),
                static_cast<float>(note),
                static_cast<float>(gate),
                static_cast<float>(velocity),
                static_cast<float>(pressure),
                static_cast<float>(mod_wheel),
                static_cast<float>(pitch_bend),
                static_cast<float>(timbre)};
    }
};

}  // namespace orrin::synth
