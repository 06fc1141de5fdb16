/*
 * Plays an AudioSource's clip through the engine's AudioBackend. Play() keeps the voice it starts
 * in voice_, which Stop() and apply() then act on, while one-shots are started without keeping
 * their voice.
 */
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

AudioBackend& AudioSource::output() const {
    // An engine without a sound device plays into a silent one of its own.
    Engine& e = engine();
    if (auto* a = e.findService<AudioBackend>()) return *a;
    return e.state<SilentAudioBackend>();
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale, float pitchScale) {
    if (!c) return; // a clip not set: nothing is heard
    output().play(c, volume * volumeScale, pitch * pitchScale, false);
}

void AudioSource::Play() {
    // The old voice must stop first, because voice_ is overwritten below and its loop could no
    // longer be stopped.
    Stop();
    if (!clip) return;
    voice_ = output().play(clip, volume, pitch, loop);
}

void AudioSource::Stop() {
    if (voice_) output().stop(voice_);
    voice_ = 0;
}

void AudioSource::apply() {
    if (voice_) output().setVoice(voice_, volume, pitch);
}

void AudioSource::setPitch(float p) {
    pitch = p;
    apply();
}

void AudioSource::setVolume(float v) {
    volume = v;
    apply();
}

void AudioSource::onEnable() {
    if (playOnAwake) Play();
}
void AudioSource::onDisable() {
    // A clip that does not loop is left to play to its end.
    if (loop) Stop();
}
void AudioSource::onDestroy() {
    if (loop) Stop();
}

void registerAudioTypes() { Registry::get().add<AudioSource>(); }

} // namespace ld
