// The sound device: SDL's audio output behind the engine's AudioBackend.
#pragma once

#include <memory>
#include <mutex>

#include "engine/audio/backend.h"
#include "engine/audio/mixer.h"

namespace ld {

/// Sound through the SDL audio device (float32 stereo 44.1 kHz), mixed by a Mixer in the
/// device callback.
class SdlAudioBackend : public AudioBackend {
public:
    /// Opens the default output device; logs why and returns nullptr when there is none.
    static std::unique_ptr<SdlAudioBackend> create();
    ~SdlAudioBackend() override;
    SdlAudioBackend(const SdlAudioBackend&) = delete;
    SdlAudioBackend& operator=(const SdlAudioBackend&) = delete;

    VoiceId play(std::shared_ptr<const AudioClip> clip, float volume, float pitch, bool loop) override;
    void stop(VoiceId id) override;
    void setVoice(VoiceId id, float volume, float pitch) override;
    void stopAll() override;
    void setMasterMute(bool mute) override;
    bool masterMute() const override;
    void setPaused(bool paused) override;
    bool paused() const override;

    /// Voices sounding now (finished one-shots excluded).
    std::size_t activeVoices() const;

private:
    SdlAudioBackend() = default;
    static void callback(void* self, std::uint8_t* stream, int len);

    std::uint32_t device_ = 0;
    bool subsystemUp_ = false;
    bool paused_ = false;
    Mixer mixer_;
};

} // namespace ld
