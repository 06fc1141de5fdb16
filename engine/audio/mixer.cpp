/*
 * Mixes a fixed pool of voices into stereo blocks. play() claims a slot and returns an id; later
 * calls search the pool for that id, so one whose voice has ended or been replaced finds nothing
 * and the call does nothing. mix() moves the active voices forward and clears their flag at the
 * end, but leaves the clip pointer in the slot. The next play() drops those pointers, which keeps
 * the freeing of samples out of mixing.
 */
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace ld {
namespace {

// std::clamp lets NaN through, so non-finite values are replaced first: silence for a volume,
// normal speed for a pitch.
float cleanVolume(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
float cleanPitch(float p) { return std::isfinite(p) ? std::clamp(p, Mixer::kMinPitch, Mixer::kMaxPitch) : 1.0f; }

} // namespace

Mixer::Mixer(int outputRate, std::size_t maxVoices)
    : outputRate_(outputRate > 0 ? outputRate : 44100), voices_(std::max<std::size_t>(maxVoices, 1)) {}

double Mixer::stepFor(const AudioClip& clip, float pitch) const {
    // A 22050 Hz clip at pitch 2 on a 44100 Hz output advances 2 * 22050 / 44100 = 1 sample per
    // frame.
    return static_cast<double>(cleanPitch(pitch)) * clip.sampleRate / outputRate_;
}

Mixer::Voice* Mixer::find(VoiceId id) {
    if (id == kNoVoice) return nullptr;
    for (auto& v : voices_)
        if (v.active && v.id == id) return &v;
    return nullptr;
}

const Mixer::Voice* Mixer::find(VoiceId id) const { return const_cast<Mixer*>(this)->find(id); }

void Mixer::releaseFinished() {
    for (auto& v : voices_)
        if (!v.active) v.clip.reset();
}

VoiceId Mixer::play(std::shared_ptr<const AudioClip> clip, float volume, float pitch, bool loop) {
    if (!clip || clip->samples.empty() || clip->sampleRate <= 0) return kNoVoice;
    releaseFinished();

    Voice* slot = nullptr;
    for (auto& v : voices_)
        if (!v.active) {
            slot = &v;
            break;
        }
    if (!slot) {
        // Age goes by order, not id, because ids wrap round.
        for (auto& v : voices_)
            if (!v.loop && (!slot || v.order < slot->order)) slot = &v;
        if (!slot) return kNoVoice;
    }

    VoiceId id = nextId_++;
    if (nextId_ == kNoVoice) nextId_ = 1;
    // Has to come before the move below, which empties clip.
    slot->step = stepFor(*clip, pitch);
    slot->clip = std::move(clip);
    slot->id = id;
    slot->active = true;
    slot->loop = loop;
    slot->pos = 0.0;
    slot->gain = slot->targetGain = cleanVolume(volume);
    slot->order = started_++;
    return id;
}

void Mixer::stop(VoiceId id) {
    if (Voice* v = find(id)) {
        v->active = false;
        v->clip.reset();
    }
}

void Mixer::setVoice(VoiceId id, float volume, float pitch) {
    if (Voice* v = find(id)) {
        v->targetGain = cleanVolume(volume);
        v->step = stepFor(*v->clip, pitch);
    }
}

void Mixer::stopAll() {
    for (auto& v : voices_) {
        v.active = false;
        v.clip.reset();
    }
}

void Mixer::setMasterMute(bool mute) { mute_ = mute; }
bool Mixer::masterMute() const { return mute_; }

bool Mixer::isPlaying(VoiceId id) const { return find(id) != nullptr; }

std::size_t Mixer::activeVoices() const {
    return static_cast<std::size_t>(
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.active; }));
}

void Mixer::mix(float* out, std::size_t frames) {
    std::fill(out, out + frames * kChannels, 0.0f);
    // Also keeps the glide below from dividing by zero.
    if (frames == 0) return;

    for (auto& v : voices_) {
        if (!v.active) continue;
        const float* s = v.clip->samples.data();
        const std::size_t n = v.clip->samples.size();
        const double len = static_cast<double>(n);
        const float gainStep = (v.targetGain - v.gain) / static_cast<float>(frames);
        float gain = v.gain;
        double pos = v.pos;
        for (std::size_t i = 0; i < frames; ++i) {
            if (pos >= len) {
                if (!v.loop) {
                    v.active = false;
                    break;
                }
                // A step can be longer than a short loop, so one subtraction may not be enough:
                // position 10 in 4 samples becomes 2.
                pos = std::fmod(pos, len);
            }
            const auto idx = static_cast<std::size_t>(pos);
            const float frac = static_cast<float>(pos - static_cast<double>(idx));
            const float a = s[idx];
            // The last sample blends into the first in a loop and into silence otherwise. With a =
            // 0.4, b = 0.8 and frac = 0.25 the result is 0.5 before gain.
            const float b = idx + 1 < n ? s[idx + 1] : (v.loop ? s[0] : 0.0f);
            const float sample = (a + (b - a) * frac) * gain;
            out[i * kChannels] += sample;
            out[i * kChannels + 1] += sample;
            gain += gainStep;
            pos += v.step;
        }
        v.pos = pos;
        // Set exactly, so rounding in the summed steps does not carry into the next block.
        v.gain = v.targetGain;
        // A one-shot ending exactly with the block stops now, not at the next mix().
        if (!v.loop && pos >= len) v.active = false;
    }

    if (mute_) {
        std::fill(out, out + frames * kChannels, 0.0f);
        return;
    }
    for (std::size_t i = 0; i < frames * kChannels; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

} // namespace ld
