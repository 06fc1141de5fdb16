// Where the engine's sounds go. Game code plays through AudioBackend; the game runs on
// SdlAudioBackend, tests and machines without a sound device on SilentAudioBackend.
#pragma once

#include "engine/audio/clip.h"
#include "engine/audio/mixer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ld {

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    /// Starts a clip; one-shots overlap freely. Returns kNoVoice when nothing started.
    virtual VoiceId play(std::shared_ptr<const AudioClip> clip, float volume, float pitch, bool loop) = 0;
    virtual void stop(VoiceId id) = 0;
    virtual void setVoice(VoiceId id, float volume, float pitch) = 0;
    virtual void stopAll() = 0;
    virtual void setMasterMute(bool mute) = 0;
    virtual bool masterMute() const = 0;
    /// Holds every voice where it is (the game in the background) until resumed.
    virtual void setPaused(bool paused) = 0;
    virtual bool paused() const = 0;
};

/// Makes no sound and records every play() for tests. No time passes here, so a one-shot
/// counts as finished at once while a loop plays until stopped.
class SilentAudioBackend : public AudioBackend {
public:
    struct Played {
        std::string path;
        float volume;
        float pitch;
        bool loop;
    };

    VoiceId play(std::shared_ptr<const AudioClip> clip, float volume, float pitch, bool loop) override;
    void stop(VoiceId id) override;
    void setVoice(VoiceId id, float volume, float pitch) override;
    void stopAll() override;
    void setMasterMute(bool mute) override { mute_ = mute; }
    bool masterMute() const override { return mute_; }
    void setPaused(bool paused) override { paused_ = paused; }
    bool paused() const override { return paused_; }

    /// Every play() with a clip since the last clearPlayed(), oldest first, as called.
    const std::vector<Played>& played() const { return played_; }
    void clearPlayed() { played_.clear(); }
    /// True for a loop not yet stopped.
    bool isPlaying(VoiceId id) const { return loops_.count(id) != 0; }
    /// A playing loop with its latest volume and pitch, or nullptr.
    const Played* voice(VoiceId id) const;

private:
    std::vector<Played> played_;
    std::unordered_map<VoiceId, Played> loops_;
    VoiceId nextId_ = 1;
    bool mute_ = false;
    bool paused_ = false;
};

} // namespace ld
