/*
 * Plays the engine's sound through one SDL output device. create() opens SDL, then the audio
 * subsystem, then the device, and returns nullptr when a step fails, so the caller can go on in
 * silence. After that two threads share mixer_: SDL's audio thread pulls samples through
 * callback(), while the game's calls change voices under DeviceLock. Pausing works on the device
 * and leaves the mixer untouched.
 */
#include "app/sdl_audio.h"

#include <SDL.h>

#include "app/sdl_library.h"
#include "engine/core/log.h"

namespace ld {

// --- SdlAudioBackend --------------------------------------------------------------------

namespace {
// Holds the device lock for one scope; the callback runs under the same lock.
class DeviceLock {
public:
    explicit DeviceLock(SDL_AudioDeviceID d) : d_(d) { SDL_LockAudioDevice(d_); }
    ~DeviceLock() { SDL_UnlockAudioDevice(d_); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    SDL_AudioDeviceID d_;
};
} // namespace

std::unique_ptr<SdlAudioBackend> SdlAudioBackend::create() {
    std::string error;
    if (!openSdl(error)) {
        log::warn("Audio: ", error, "; playing without sound");
        return nullptr;
    }
    // SDL keeps this heap address as userdata, so moving the unique_ptr out to the caller does not
    // disturb the callback.
    std::unique_ptr<SdlAudioBackend> self(new SdlAudioBackend());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log::warn("Audio: cannot start SDL audio (", SDL_GetError(), "); playing without sound");
        return nullptr;
    }
    // Set only after SDL_InitSubSystem succeeded: SDL counts subsystem starts, and the destructor
    // must give back exactly the one taken here.
    self->subsystemUp_ = true;

    SDL_AudioSpec want{};
    want.freq = self->mixer_.outputRate();
    want.format = AUDIO_F32SYS;
    want.channels = Mixer::kChannels;
    want.samples = 512; // about 12 ms: taps feel immediate
    want.callback = [](void* user, Uint8* stream, int len) { callback(user, stream, len); };
    want.userdata = self.get();
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware really wants.
    self->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (self->device_ == 0) {
        log::warn("Audio: no output device could be opened (", SDL_GetError(), "); playing without sound");
        return nullptr; // the destructor shuts the subsystem down again
    }
    log::info("Audio: output open via ", SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?", ", ",
              have.freq, " Hz, ", static_cast<int>(have.channels), " channels, ", have.samples, " frames per buffer");
    // SDL opens a device paused; the callback runs only from here on, when device_ and mixer_ are
    // in place.
    SDL_PauseAudioDevice(self->device_, 0);
    return self;
}

SdlAudioBackend::~SdlAudioBackend() {
    // Closing waits for a running callback to end, so mixer_, destroyed after this body, is no
    // longer in use by then.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (subsystemUp_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioBackend::callback(void* self, std::uint8_t* stream, int len) {
    auto* backend = static_cast<SdlAudioBackend*>(self);
    // len counts bytes and a frame is one float per channel: 4096 bytes of stereo are 4096 / (4 *
    // 2) = 512 frames.
    const auto frames = static_cast<std::size_t>(len) / (sizeof(float) * Mixer::kChannels);
    backend->mixer_.mix(reinterpret_cast<float*>(stream), frames);
}

VoiceId SdlAudioBackend::play(std::shared_ptr<const AudioClip> clip, float volume, float pitch, bool loop) {
    DeviceLock lock(device_);
    return mixer_.play(std::move(clip), volume, pitch, loop);
}

void SdlAudioBackend::stop(VoiceId id) {
    DeviceLock lock(device_);
    mixer_.stop(id);
}

void SdlAudioBackend::setVoice(VoiceId id, float volume, float pitch) {
    DeviceLock lock(device_);
    mixer_.setVoice(id, volume, pitch);
}

void SdlAudioBackend::stopAll() {
    DeviceLock lock(device_);
    mixer_.stopAll();
}

void SdlAudioBackend::setMasterMute(bool mute) {
    DeviceLock lock(device_);
    mixer_.setMasterMute(mute);
}

bool SdlAudioBackend::masterMute() const {
    DeviceLock lock(device_);
    return mixer_.masterMute();
}

void SdlAudioBackend::setPaused(bool paused) {
    // The device stops asking for sound: every voice, music included, waits where it is.
    paused_ = paused;
    // play() and stop() still reach the mixer while paused; what they change is mixed only after
    // resuming.
    SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

bool SdlAudioBackend::paused() const { return paused_; }

std::size_t SdlAudioBackend::activeVoices() const {
    DeviceLock lock(device_);
    return mixer_.activeVoices();
}

} // namespace ld
