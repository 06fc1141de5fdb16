// A sound source on an object: plays its clip, or one-shots that overlap.
#pragma once

#include <memory>

#include "engine/audio/backend.h"
#include "engine/audio/clip.h"
#include "engine/core/behaviour.h"

namespace ld {

class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool playOnAwake = false;
    static void describe(ClassBuilder<AudioSource>& b);

    /// Plays a clip once at volume * volumeScale and pitch * pitchScale; earlier one-shots
    /// keep sounding and later pitch changes of the source do not reach it.
    void PlayOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale = 1, float pitchScale = 1);
    /// Plays (or restarts) the source's own clip.
    void Play();
    void Stop();
    /// Applies volume and pitch changes to the playing clip.
    void apply();
    /// Sets the pitch (1 normal, 2 an octave up) and applies it to the playing clip at once:
    /// a looping engine sound follows it live.
    void setPitch(float p);
    void setVolume(float v);

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    /// The engine's sound output (a silent one of the engine's own when none was set).
    AudioBackend& output() const;
    VoiceId voice_ = 0;
};

void registerAudioTypes();

} // namespace ld
