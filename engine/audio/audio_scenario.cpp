/*
 * Adds the expect-sound command, which checks how often a clip was played by counting the matching
 * plays recorded by a SilentAudioBackend.
 */
#include "engine/audio/audio_scenario.h"

#include "engine/audio/backend.h"
#include "engine/core/engine.h"

namespace ld {

namespace {

// The length is compared first because the unsigned subtraction would wrap for a tail longer than
// s.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool cmdExpectSound(ScenarioDriver& d, const ScenarioArgs& a) {
    // expect-sound CLIP N: the clip was played N times since start (headless output).
    double v;
    // The upper bound is the largest int, so the cast of v below cannot overflow.
    if (!d.need(a, 2) || !d.number(a[2], v, 0, 2147483647.0, true)) return false;
    auto* output = d.engine().findService<AudioBackend>();
    auto* silent = dynamic_cast<SilentAudioBackend*>(output);
    // Another kind of backend offers no played() list to count.
    if (output && !silent) return d.fail("a recording audio output", "a real one");
    int n = 0;
    if (silent)
        for (auto& p : silent->played())
            if (endsWith(p.path, a[1])) ++n;
    if (n == static_cast<int>(v)) return d.pass();
    return d.fail(a[1] + " played " + a[2] + " time(s)", std::to_string(n));
}

} // namespace

void addAudioScenarioCommands(ScenarioCommands& t) {
    t.add({"expect-sound", "CLIP N", "the clip (a path ending: click.wav) was played N times (headless output)", false,
           cmdExpectSound});
}

} // namespace ld
