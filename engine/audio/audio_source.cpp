#include "engine/audio/audio_source.h"

namespace ld {

void AudioSource::describe(ClassBuilder<AudioSource>& b) {
    b.name("AudioSource")
        .field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("pitch", &AudioSource::pitch)
        .field("loop", &AudioSource::loop)
        .field("playOnAwake", &AudioSource::playOnAwake);
}

AudioBackend& audioOutput() {
    Engine& e = Engine::current();
    if (auto* a = e.findService<AudioBackend>()) return *a;
    auto silent = std::make_shared<SilentAudioBackend>();
    e.setService<AudioBackend>(silent);
    return *silent;
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale) {
    if (!c) return; // a clip not set: nothing is heard
    audioOutput().play(c, volume * volumeScale, pitch, false);
}

void AudioSource::Play() {
    Stop();
    if (!clip) return;
    voice_ = audioOutput().play(clip, volume, pitch, loop);
}

void AudioSource::Stop() {
    if (voice_) audioOutput().stop(voice_);
    voice_ = 0;
}

void AudioSource::apply() {
    if (voice_) audioOutput().setVoice(voice_, volume, pitch);
}

void AudioSource::onEnable() {
    if (playOnAwake) Play();
}
void AudioSource::onDisable() {
    if (loop) Stop();
}
void AudioSource::onDestroy() {
    if (loop) Stop();
}

void registerAudioTypes() { Registry::get().add<AudioSource>(); }

} // namespace ld
