// The sound mixer: sums the playing voices into interleaved stereo float frames. It knows
// nothing of devices; SdlAudioBackend calls mix() from the audio callback and guards every
// other call with the device lock. Not thread-safe on its own.
#pragma once

#include "engine/audio/clip.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ld {

using VoiceId = std::uint32_t;
/// Returned when nothing was started (no clip, empty clip, every voice busy with a loop).
constexpr VoiceId kNoVoice = 0;

class Mixer {
public:
    static constexpr int kChannels = 2;
    static constexpr float kMinPitch = 0.01f;
    static constexpr float kMaxPitch = 16.0f;

    /// outputRate is the device rate in frames per second; maxVoices the number of sounds
    /// that can sound at once.
    explicit Mixer(int outputRate = 44100, std::size_t maxVoices = 32);

    /// Starts clip at volume (0..1) and pitch (1 = as recorded, 2 = twice as fast and an
    /// octave up; clamped to kMinPitch..kMaxPitch). When every voice is busy the oldest
    /// one-shot is cut off; loops are never stolen.
    VoiceId play(std::shared_ptr<const AudioClip> clip, float volume, float pitch, bool loop);
    /// Stops one voice; unknown or finished ids are ignored.
    void stop(VoiceId id);
    /// Changes a playing voice. Volume glides to the new value over the next mixed block.
    void setVoice(VoiceId id, float volume, float pitch);
    void stopAll();
    /// Muted output is silence; voices keep running so loops stay in time.
    void setMasterMute(bool mute);
    bool masterMute() const;

    bool isPlaying(VoiceId id) const;
    std::size_t activeVoices() const;
    int outputRate() const { return outputRate_; }

    /// Fills out (frames * kChannels floats) with the next frames of sound, clipped to -1..1.
    /// Voices that reach their end stop. Does not allocate or free memory.
    void mix(float* out, std::size_t frames);

private:
    struct Voice {
        std::shared_ptr<const AudioClip> clip; // kept after the voice ends; released on the caller's thread
        VoiceId id = kNoVoice;
        bool active = false;
        bool loop = false;
        double pos = 0.0;  // read position in clip samples
        double step = 1.0; // clip samples per output frame
        float gain = 0.0f;
        float targetGain = 0.0f;
        std::uint64_t order = 0; // start order, for stealing the oldest
    };

    Voice* find(VoiceId id);
    const Voice* find(VoiceId id) const;
    double stepFor(const AudioClip& clip, float pitch) const;
    void releaseFinished();

    int outputRate_;
    std::vector<Voice> voices_;
    VoiceId nextId_ = 1;
    std::uint64_t started_ = 0;
    bool mute_ = false;
};

} // namespace ld
