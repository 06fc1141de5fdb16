/*
 * Records plays in a list and keeps the running loops in a map by voice id, so stopping or
 * changing a voice touches the map and leaves the record as called.
 */
#include "engine/audio/backend.h"

namespace ld {

// --- SilentAudioBackend -----------------------------------------------------------------

VoiceId SilentAudioBackend::play(std::shared_ptr<const AudioClip> clip, float volume, float pitch, bool loop) {
    if (!clip) return kNoVoice;
    VoiceId id = nextId_++;
    // When the counter comes round to kNoVoice it skips it, as that value means nothing started.
    if (nextId_ == kNoVoice) nextId_ = 1;
    Played p{clip->path, volume, pitch, loop};
    played_.push_back(p);
    if (loop) loops_[id] = p;
    return id;
}

void SilentAudioBackend::stop(VoiceId id) { loops_.erase(id); }

void SilentAudioBackend::setVoice(VoiceId id, float volume, float pitch) {
    auto it = loops_.find(id);
    if (it == loops_.end()) return;
    it->second.volume = volume;
    it->second.pitch = pitch;
}

void SilentAudioBackend::stopAll() { loops_.clear(); }

const SilentAudioBackend::Played* SilentAudioBackend::voice(VoiceId id) const {
    auto it = loops_.find(id);
    return it == loops_.end() ? nullptr : &it->second;
}

} // namespace ld
