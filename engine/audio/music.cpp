#include "engine/audio/music.h"

#include <algorithm>

namespace ld {

namespace {
const std::string kNone;
} // namespace

MusicPlayer& MusicPlayer::addTo(Engine& e) {
    if (auto* m = e.findModule<MusicPlayer>()) return *m;
    return e.addModule<MusicPlayer>();
}

AudioBackend& MusicPlayer::output() const {
    if (auto* a = engine_->findService<AudioBackend>()) return *a;
    return engine_->state<SilentAudioBackend>();
}

const std::string& MusicPlayer::family() const {
    if (tracks_.empty() || tracks_.back().fadingOut) return kNone;
    return tracks_.back().family;
}

void MusicPlayer::play(const std::string& family, std::shared_ptr<const AudioClip> clip, float volume) {
    if (!clip || clip->samples.empty()) {
        stop();
        return;
    }
    volume = std::clamp(volume, 0.0f, 1.0f);
    if (!tracks_.empty() && !tracks_.back().fadingOut && tracks_.back().family == family &&
        tracks_.back().clip == clip) {
        tracks_.back().volume = volume;
        apply(tracks_.back(), output());
        return;
    }
    stop();
    // The family may still be fading out from an earlier visit: bring it back from where it is.
    auto again = std::find_if(tracks_.begin(), tracks_.end(),
                              [&](const Track& t) { return t.family == family && t.clip == clip; });
    Track t;
    if (again != tracks_.end()) {
        t = *again;
        tracks_.erase(again);
    } else {
        t.family = family;
        t.clip = std::move(clip);
    }
    t.volume = volume;
    t.fadingOut = false;
    tracks_.push_back(std::move(t));
    apply(tracks_.back(), output());
}

void MusicPlayer::stop() {
    for (Track& t : tracks_) t.fadingOut = true;
}

void MusicPlayer::apply(Track& t, AudioBackend& out) {
    const float gain = t.volume * t.level;
    if (t.out != &out || t.voice == kNoVoice) {
        // A new output (or none yet): the loop starts there; the old output's voice is left to
        // its owner, which may be gone.
        t.out = &out;
        t.voice = out.play(t.clip, gain, 1.0f, true);
        return;
    }
    out.setVoice(t.voice, gain, 1.0f);
}

void MusicPlayer::runStage(Stage, float dt) {
    if (tracks_.empty()) return;
    AudioBackend& out = output();
    const float step = fadeSeconds > 0 ? dt / fadeSeconds : 1.0f;
    for (auto it = tracks_.begin(); it != tracks_.end();) {
        Track& t = *it;
        t.level = std::clamp(t.level + (t.fadingOut ? -step : step), 0.0f, 1.0f);
        if (t.fadingOut && t.level <= 0.0f) {
            if (t.out == &out) out.stop(t.voice);
            it = tracks_.erase(it);
            continue;
        }
        apply(t, out);
        ++it;
    }
}

void MusicPlayer::reset() {
    // The engine is clearing everything (between tests, at shutdown): silence at once.
    if (engine_) {
        AudioBackend& out = output();
        for (Track& t : tracks_)
            if (t.out == &out) out.stop(t.voice);
    }
    tracks_.clear();
}

} // namespace ld
