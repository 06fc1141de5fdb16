// Background music: one gentle loop at a time, kept across scene loads. A scene names the
// family of its music (menus, assembly, driving, rails); the same family goes on untouched
// through a scene load, another family cross-fades. The module plays into the engine's sound
// output of the moment and follows it when it changes (the window opens the device after the
// first frame).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/backend.h"
#include "engine/core/engine.h"

namespace ld {

class MusicPlayer : public EngineModule {
public:
    /// Adds the module to an engine and returns it.
    static MusicPlayer& addTo(Engine& e);

    /// Seconds a cross-fade (and a fade-out) takes.
    float fadeSeconds = 1.5f;

    /// Plays clip as the loop of family at volume (0..1). The family already playing goes on
    /// as it is (its volume follows); another one fades in while the old one fades out. An
    /// empty clip fades the music out.
    void play(const std::string& family, std::shared_ptr<const AudioClip> clip, float volume);
    /// Fades the music out; the next play() of any family starts it again.
    void stop();
    /// The family playing or fading in, "" when none.
    const std::string& family() const;
    /// Loops sounding now, fading ones included.
    std::size_t tracks() const { return tracks_.size(); }

    std::string_view moduleName() const override { return "music"; }
    void install(Engine& e) override { engine_ = &e; }
    unsigned stages() const override { return stageBit(Stage::AfterFrame); }
    void runStage(Stage, float dt) override;
    void reset() override;

private:
    struct Track {
        std::string family;
        std::shared_ptr<const AudioClip> clip;
        float volume = 0; ///< the family's volume
        float level = 0;  ///< fade position, 0 silent to 1 full
        bool fadingOut = false;
        VoiceId voice = kNoVoice;
        AudioBackend* out = nullptr; ///< the output the voice was started on
    };
    AudioBackend& output() const;
    void apply(Track& t, AudioBackend& out);

    Engine* engine_ = nullptr;
    std::vector<Track> tracks_; ///< the live family last; the others fade out
};

} // namespace ld
