// synth_sounds OUTDIR
//
// Writes the game's sound effects as 16-bit mono 44.1 kHz WAV files, and its four music loops
// at 22.05 kHz. Every sound is built
// from sine partials (no square or raw saw edges), shaped by smooth attack and release
// curves and scaled to a peak of 0.5, so the set stays gentle on small ears and speakers.
// Output is identical on every run: the noise generator has a fixed seed.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr float kPeak = 0.5f;

using Buffer = std::vector<float>;

Buffer silence(double seconds) { return Buffer(static_cast<std::size_t>(std::lround(seconds * kRate)), 0.0f); }

// Small deterministic noise source (xorshift32), uniform in -1..1.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : s_(seed ? seed : 1) {}
    float next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return static_cast<float>(s_ >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
    }

private:
    std::uint32_t s_;
};

// Raised-cosine ramps: no corners in the amplitude, so no clicks.
double riseCurve(double x) { return x >= 1.0 ? 1.0 : (x <= 0.0 ? 0.0 : 0.5 - 0.5 * std::cos(kPi * x)); }

struct Partial {
    double ratio;    // multiple of the note's frequency
    double amp;      // relative level
    double decayMul; // how much faster than the note this partial dies away
};

struct Note {
    double start = 0.0;     // seconds into the clip
    double length = 0.1;    // seconds, release included
    double freq = 440.0;    // Hz at the start
    double freqEnd = 0.0;   // Hz at the end (0: same as freq); glides exponentially
    double glideTime = 0.0; // seconds the glide takes (0: the whole note)
    double amp = 1.0;
    double attack = 0.005; // seconds
    double release = 0.03; // seconds
    double decay = 0.0;    // exponential decay rate, 1/s
    double vibratoHz = 0.0;
    double vibratoDepth = 0.0; // fraction of the frequency
    std::vector<Partial> partials = {{1.0, 1.0, 1.0}};
};

void addNote(Buffer& out, const Note& n) {
    const auto first = static_cast<std::size_t>(std::lround(n.start * kRate));
    const auto count = static_cast<std::size_t>(std::lround(n.length * kRate));
    const double endFreq = n.freqEnd > 0.0 ? n.freqEnd : n.freq;
    const double glide = n.glideTime > 0.0 ? n.glideTime : n.length;
    std::vector<double> phase(n.partials.size(), 0.0);
    for (std::size_t i = 0; i < count && first + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double g = std::min(t / glide, 1.0);
        double f = n.freq * std::pow(endFreq / n.freq, g);
        if (n.vibratoDepth > 0.0) f *= 1.0 + n.vibratoDepth * std::sin(2.0 * kPi * n.vibratoHz * t);
        const double env = riseCurve(t / n.attack) * riseCurve((n.length - t) / n.release);
        double v = 0.0;
        for (std::size_t k = 0; k < n.partials.size(); ++k) {
            const Partial& p = n.partials[k];
            phase[k] += 2.0 * kPi * f * p.ratio / kRate;
            if (f * p.ratio >= kRate / 2.0) continue; // keep clear of aliasing
            v += p.amp * std::exp(-n.decay * p.decayMul * t) * std::sin(phase[k]);
        }
        out[first + i] += static_cast<float>(n.amp * env * v);
    }
}

// One-pole low-pass, for softening noise and rumble.
void lowPass(Buffer& b, double cutoffHz) {
    const double a = 1.0 - std::exp(-2.0 * kPi * cutoffHz / kRate);
    double y = 0.0;
    for (float& s : b) {
        y += a * (s - y);
        s = static_cast<float>(y);
    }
}

// Scales to the target peak and guarantees the first and last samples are silent.
void finish(Buffer& b) {
    float peak = 0.0f;
    for (float s : b) peak = std::max(peak, std::fabs(s));
    if (peak > 0.0f)
        for (float& s : b) s *= kPeak / peak;
    const std::size_t edge = std::min<std::size_t>(b.size() / 2, kRate / 500); // 2 ms
    for (std::size_t i = 0; i < edge; ++i) {
        const auto w = static_cast<float>(riseCurve(static_cast<double>(i) / static_cast<double>(edge)));
        b[i] *= w;
        b[b.size() - 1 - i] *= w;
    }
}

const std::vector<Partial> kSoft = {{1.0, 1.0, 1.0}, {2.0, 0.15, 1.5}};
const std::vector<Partial> kVoice = {{1.0, 1.0, 1.0}, {2.0, 0.35, 1.0}, {3.0, 0.12, 1.0}};
const std::vector<Partial> kBell = {{1.0, 1.0, 1.0}, {2.0, 0.3, 1.6}, {3.0, 0.12, 2.2}, {4.0, 0.05, 3.0}};
const std::vector<Partial> kChime = {{1.0, 1.0, 1.0}, {2.76, 0.22, 2.0}, {5.4, 0.07, 3.0}};
const std::vector<Partial> kHorn = {{1.0, 1.0, 1.0}, {2.0, 0.45, 1.0}, {3.0, 0.22, 1.0}, {4.0, 0.09, 1.0}};

// Button press: a quick downward blip over a soft low pop.
Buffer click() {
    Buffer b = silence(0.06);
    Note blip;
    blip.length = 0.06;
    blip.freq = 1400.0;
    blip.freqEnd = 700.0;
    blip.glideTime = 0.03;
    blip.attack = 0.002;
    blip.release = 0.02;
    blip.decay = 55.0;
    blip.partials = kSoft;
    addNote(b, blip);
    Note pop = blip;
    pop.freq = 320.0;
    pop.freqEnd = 200.0;
    pop.amp = 0.5;
    pop.decay = 80.0;
    pop.partials = {{1.0, 1.0, 1.0}};
    addNote(b, pop);
    finish(b);
    return b;
}

// Game over: three falling notes, the last sagging down like a sympathetic "aww".
Buffer gameOver() {
    Buffer b = silence(0.8);
    const double notes[3][2] = {{0.0, 392.00}, {0.2, 329.63}, {0.4, 261.63}};
    for (int i = 0; i < 3; ++i) {
        Note n;
        n.start = notes[i][0];
        n.freq = notes[i][1];
        n.length = i < 2 ? 0.22 : 0.4;
        n.attack = 0.02;
        n.release = i < 2 ? 0.06 : 0.25;
        n.decay = 1.5;
        n.partials = kVoice;
        if (i == 2) {
            n.freqEnd = n.freq * 0.89;
            n.vibratoHz = 5.0;
            n.vibratoDepth = 0.012;
        }
        addNote(b, n);
    }
    finish(b);
    return b;
}

// Win: a bright rising arpeggio that lands on a ringing major chord.
Buffer gameWin() {
    Buffer b = silence(1.2);
    const double arp[] = {523.25, 659.25, 783.99, 1046.50};
    for (int i = 0; i < 4; ++i) {
        Note n;
        n.start = 0.1 * i;
        n.length = 0.3;
        n.freq = arp[i];
        n.attack = 0.004;
        n.release = 0.1;
        n.decay = 6.0;
        n.partials = kBell;
        addNote(b, n);
    }
    for (double f : {523.25, 659.25, 783.99, 1046.50}) {
        Note n;
        n.start = 0.45;
        n.length = 0.75;
        n.freq = f;
        n.amp = 0.6;
        n.attack = 0.01;
        n.release = 0.3;
        n.decay = 2.5;
        n.vibratoHz = 6.0;
        n.vibratoDepth = 0.003;
        n.partials = kBell;
        addNote(b, n);
    }
    finish(b);
    return b;
}

// Part placed: a soft wooden clunk followed by a small bright ding.
Buffer placePart() {
    Buffer b = silence(0.25);
    Note thump;
    thump.length = 0.11;
    thump.freq = 180.0;
    thump.freqEnd = 90.0;
    thump.attack = 0.002;
    thump.release = 0.04;
    thump.decay = 30.0;
    thump.partials = {{1.0, 1.0, 1.0}, {2.0, 0.25, 2.0}};
    addNote(b, thump);

    Buffer knock = silence(0.03);
    Noise noise(0x1D3905u);
    for (std::size_t i = 0; i < knock.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        knock[i] = noise.next() * static_cast<float>(riseCurve(t / 0.002) * std::exp(-t * 120.0));
    }
    lowPass(knock, 1200.0);
    lowPass(knock, 1200.0);
    for (std::size_t i = 0; i < knock.size(); ++i) b[i] += 1.5f * knock[i];

    Note ding;
    ding.start = 0.05;
    ding.length = 0.2;
    ding.freq = 1318.51;
    ding.amp = 0.55;
    ding.attack = 0.003;
    ding.release = 0.06;
    ding.decay = 14.0;
    ding.partials = kChime;
    addNote(b, ding);
    finish(b);
    return b;
}

// Toy engine: a rounded low rumble that revs up, with the lumpy beat of a little motor.
Buffer motor() {
    const double length = 1.2;
    Buffer b = silence(length);
    Noise noise(0xB0B0u);
    Buffer rumble(b.size());
    for (float& s : rumble) s = noise.next();
    lowPass(rumble, 180.0);
    lowPass(rumble, 180.0);

    double phase = 0.0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double f = 48.0 + 72.0 * (1.0 - std::exp(-2.6 * t)); // revs up from 48 Hz toward 120 Hz
        phase += 2.0 * kPi * f / kRate;
        double v = 0.0;
        for (int k = 1; k <= 8; ++k) v += std::sin(k * phase) / std::pow(k, 1.4);
        const double beat = 0.7 + 0.3 * std::sin(0.5 * phase); // every other stroke a bit stronger
        const double env = riseCurve(t / 0.08) * riseCurve((length - t) / 0.3) * (0.8 + 0.2 * t / length);
        b[i] = static_cast<float>(env * beat * (v + 6.0 * rumble[i]));
    }
    lowPass(b, 1100.0);
    finish(b);
    return b;
}

// Signal horn: two friendly "beep"s, each a major third sounded together.
Buffer signalHorn() {
    Buffer b = silence(0.6);
    for (double start : {0.0, 0.32}) {
        for (double f : {523.25, 659.25}) {
            Note n;
            n.start = start;
            n.length = 0.25;
            n.freq = f * 0.96;
            n.freqEnd = f;
            n.glideTime = 0.03;
            n.attack = 0.015;
            n.release = 0.05;
            n.decay = 0.8;
            n.partials = kHorn;
            addNote(b, n);
        }
    }
    lowPass(b, 3000.0);
    finish(b);
    return b;
}

// Coin: the short low note and the ringing high one.
Buffer coin() {
    Buffer b = silence(0.35);
    Note lo;
    lo.length = 0.09;
    lo.freq = 987.77;
    lo.attack = 0.002;
    lo.release = 0.015;
    lo.partials = {{1.0, 1.0, 1.0}, {2.0, 0.25, 1.0}, {3.0, 0.08, 1.0}};
    addNote(b, lo);
    Note hi = lo;
    hi.start = 0.08;
    hi.length = 0.27;
    hi.freq = 1318.51;
    hi.attack = 0.004;
    hi.release = 0.1;
    hi.decay = 7.0;
    addNote(b, hi);
    finish(b);
    return b;
}

// ---- touch answers: picking up, a wrong drop, the main menu's props, closing the advert ----

// Pick-up: a quick soft upward "blip", lighter than the placing clunk.
Buffer pickUp() {
    Buffer b = silence(0.14);
    Note n;
    n.length = 0.14;
    n.freq = 520.0;
    n.freqEnd = 1040.0;
    n.glideTime = 0.07;
    n.attack = 0.004;
    n.release = 0.05;
    n.decay = 16.0;
    n.partials = kSoft;
    addNote(b, n);
    finish(b);
    return b;
}

// Wrong drop: a soft springy "boing", a low note wobbling as it sags and rises back.
Buffer boing() {
    Buffer b = silence(0.45);
    Note n;
    n.length = 0.45;
    n.freq = 330.0;
    n.freqEnd = 220.0;
    n.glideTime = 0.2;
    n.attack = 0.006;
    n.release = 0.15;
    n.decay = 5.0;
    n.vibratoHz = 11.0;
    n.vibratoDepth = 0.06;
    n.partials = kSoft;
    addNote(b, n);
    lowPass(b, 2500.0);
    finish(b);
    return b;
}

// Chick: two small high "peep"s.
Buffer chick() {
    Buffer b = silence(0.36);
    for (double start : {0.0, 0.18}) {
        Note n;
        n.start = start;
        n.length = 0.15;
        n.freq = 2200.0;
        n.freqEnd = 3000.0;
        n.glideTime = 0.05;
        n.attack = 0.006;
        n.release = 0.06;
        n.decay = 8.0;
        n.partials = kSoft;
        addNote(b, n);
    }
    finish(b);
    return b;
}

// Sheep: a gentle "baa", a voice with a bleating wobble that sags at its end.
Buffer sheep() {
    Buffer b = silence(0.7);
    Note n;
    n.length = 0.7;
    n.freq = 300.0;
    n.freqEnd = 260.0;
    n.attack = 0.04;
    n.release = 0.25;
    n.decay = 1.0;
    n.vibratoHz = 7.5;
    n.vibratoDepth = 0.035;
    n.partials = {{1.0, 1.0, 1.0}, {2.0, 0.6, 1.0}, {3.0, 0.45, 1.0}, {4.0, 0.2, 1.2}, {5.0, 0.1, 1.5}};
    addNote(b, n);
    lowPass(b, 2200.0);
    finish(b);
    return b;
}

// Windmill: a soft "whoosh" of wind rising and falling, under a wooden creak.
Buffer windmill() {
    const double length = 0.9;
    Buffer b = silence(length);
    Noise noise(0x5A11u);
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        b[i] = noise.next() * static_cast<float>(std::sin(kPi * t / length));
    }
    lowPass(b, 700.0);
    lowPass(b, 700.0);
    Note creak;
    creak.start = 0.1;
    creak.length = 0.3;
    creak.freq = 180.0;
    creak.freqEnd = 140.0;
    creak.amp = 0.05;
    creak.attack = 0.03;
    creak.release = 0.1;
    creak.vibratoHz = 25.0;
    creak.vibratoDepth = 0.04;
    creak.partials = kVoice;
    addNote(b, creak);
    finish(b);
    return b;
}

// Chest: the treasure's twinkle, four quick bell notes stepping up.
Buffer chestTwinkle() {
    Buffer b = silence(0.7);
    const double notes[] = {1174.66, 1396.91, 1760.00, 2349.32};
    for (int i = 0; i < 4; ++i) {
        Note n;
        n.start = 0.07 * i;
        n.length = 0.4;
        n.freq = notes[i];
        n.amp = i == 3 ? 1.0 : 0.7;
        n.attack = 0.003;
        n.release = 0.15;
        n.decay = 7.0;
        n.partials = kChime;
        addNote(b, n);
    }
    finish(b);
    return b;
}

// Sun: a warm rising glow, a soft major chord that swells in and fades.
Buffer sunGlow() {
    Buffer b = silence(0.9);
    for (double f : {392.00, 493.88, 587.33}) {
        Note n;
        n.length = 0.9;
        n.freq = f * 0.94;
        n.freqEnd = f;
        n.glideTime = 0.25;
        n.amp = 0.6;
        n.attack = 0.15;
        n.release = 0.45;
        n.vibratoHz = 5.0;
        n.vibratoDepth = 0.004;
        n.partials = kBell;
        addNote(b, n);
    }
    finish(b);
    return b;
}

// Advert closed: a soft downward "whoop", the picture going away.
Buffer advertClose() {
    Buffer b = silence(0.22);
    Note n;
    n.length = 0.22;
    n.freq = 900.0;
    n.freqEnd = 350.0;
    n.attack = 0.005;
    n.release = 0.08;
    n.decay = 6.0;
    n.partials = kSoft;
    addNote(b, n);
    finish(b);
    return b;
}

// Steam whistle, a train leaving: a bright three-note chord that slides up into pitch, held
// with a little vibrato, with a breath of soft noise at its start.
Buffer whistle() {
    Buffer b = silence(0.75);
    for (double f : {784.0, 987.77, 1174.66}) {
        Note n;
        n.length = 0.7;
        n.freq = f * 0.9;
        n.freqEnd = f;
        n.glideTime = 0.08;
        n.amp = f > 1000.0 ? 0.6 : 1.0;
        n.attack = 0.04;
        n.release = 0.2;
        n.decay = 0.6;
        n.vibratoHz = 6.0;
        n.vibratoDepth = 0.004;
        n.partials = {{1.0, 1.0, 1.0}, {2.0, 0.2, 1.0}};
        addNote(b, n);
    }
    Buffer steam = silence(0.75);
    Noise noise(20);
    for (std::size_t i = 0; i < steam.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        steam[i] = static_cast<float>(0.25 * noise.next() * riseCurve(t / 0.02) * std::exp(-t * 6.0));
    }
    lowPass(steam, 2500.0);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] += steam[i];
    lowPass(b, 5000.0);
    finish(b);
    return b;
}

// ---- music loops ---------------------------------------------------------------------------
// Four bars of soft pad, a round bass note on every other beat and a small bell tune, made to
// repeat without a seam: what rings on past the last bar is folded back onto the first. Music
// plays well under the effects (the scenes give it a low volume), at half the effects' sample
// rate: its soft sines need no more, and the loops stay small.

struct Tune {
    double bpm;
    double root;                               // Hz of the key's tonic
    int chords[4][3];                          // per bar, semitones above the root
    std::vector<std::array<double, 3>> melody; // beat, semitones above the root, length in beats
    std::vector<Partial> bell;                 // the tune's timbre
};

double semis(double root, double s) { return root * std::pow(2.0, s / 12.0); }

Buffer musicLoop(const Tune& t) {
    const double beat = 60.0 / t.bpm;
    const double loop = 16 * beat;
    Buffer b = silence(loop + 3.0);
    for (int bar = 0; bar < 4; ++bar) {
        for (int k = 0; k < 3; ++k) {
            Note pad;
            pad.start = bar * 4 * beat;
            pad.length = 4 * beat + 0.6;
            pad.freq = semis(t.root, t.chords[bar][k]);
            pad.amp = 0.16;
            pad.attack = 0.5;
            pad.release = 0.9;
            pad.vibratoHz = 4.5;
            pad.vibratoDepth = 0.002;
            pad.partials = kSoft;
            addNote(b, pad);
        }
        for (int half = 0; half < 2; ++half) {
            Note bass;
            bass.start = (bar * 4 + half * 2) * beat;
            bass.length = 1.8 * beat;
            bass.freq = semis(t.root / 2, t.chords[bar][0]);
            bass.amp = 0.3;
            bass.attack = 0.02;
            bass.release = 0.3;
            bass.decay = 1.8;
            bass.partials = {{1.0, 1.0, 1.0}, {2.0, 0.2, 1.5}};
            addNote(b, bass);
        }
    }
    for (const auto& m : t.melody) {
        Note n;
        n.start = m[0] * beat;
        n.length = m[2] * beat + 0.5;
        n.freq = semis(t.root * 2, m[1]);
        n.amp = 0.3;
        n.attack = 0.01;
        n.release = 0.4;
        n.decay = 3.0;
        n.partials = t.bell;
        addNote(b, n);
    }
    // Fold the tail onto the start so the loop point is seamless.
    const auto n = static_cast<std::size_t>(std::lround(loop * kRate));
    for (std::size_t i = n; i < b.size(); ++i) b[i - n] += b[i];
    b.resize(n);
    lowPass(b, 6000.0);
    lowPass(b, 6000.0);
    float peak = 0.0f;
    for (float s : b) peak = std::max(peak, std::fabs(s));
    if (peak > 0.0f)
        for (float& s : b) s *= kPeak / peak;
    // Half rate: every other sample of the softened signal.
    Buffer half(n / 2);
    for (std::size_t i = 0; i < half.size(); ++i) half[i] = b[2 * i];
    return half;
}

// Menus: slow and warm, C major.
Buffer musicMenus() {
    return musicLoop({84,
                      261.63,
                      {{0, 4, 7}, {-3, 0, 4}, {-7, -3, 0}, {-5, -1, 2}},
                      {{0, 4, 1},
                       {1, 7, 1},
                       {2, 9, 2},
                       {4, 7, 1},
                       {5, 4, 1},
                       {6, 2, 2},
                       {8, 0, 1},
                       {9, 2, 1},
                       {10, 4, 2},
                       {12, 2, 1},
                       {13, 4, 1},
                       {14, 2, 1},
                       {15, -1, 1}},
                      kChime});
}

// Assembly: a busy little workshop tune, F major, bouncing quarter notes.
Buffer musicAssembly() {
    return musicLoop({96,
                      174.61 * 2,
                      {{0, 4, 7}, {5, 9, 12}, {2, 5, 9}, {7, 11, 14}},
                      {{0, 0, 0.5},
                       {0.5, 4, 0.5},
                       {1, 7, 1},
                       {2, 4, 1},
                       {3, 7, 1},
                       {4, 9, 1},
                       {5, 7, 0.5},
                       {5.5, 5, 0.5},
                       {6, 4, 2},
                       {8, 5, 1},
                       {9, 4, 1},
                       {10, 2, 1},
                       {11, 4, 1},
                       {12, 7, 1},
                       {13, 4, 1},
                       {14, 2, 2}},
                      kBell});
}

// Driving: a rolling road song, G major, a little quicker.
Buffer musicDriving() {
    return musicLoop({108,
                      196.00,
                      {{0, 4, 7}, {5, 9, 12}, {-3, 0, 4}, {2, 7, 11}},
                      {{0, 7, 1},
                       {1, 9, 0.5},
                       {1.5, 7, 0.5},
                       {2, 4, 1},
                       {3, 2, 1},
                       {4, 5, 1.5},
                       {5.5, 4, 0.5},
                       {6, 2, 2},
                       {8, 0, 1},
                       {9, 4, 1},
                       {10, 7, 1},
                       {11, 9, 1},
                       {12, 7, 1.5},
                       {13.5, 4, 0.5},
                       {14, 2, 1},
                       {15, 0, 1}},
                      kVoice});
}

// Rails: the clickety-clack of a toy train, D major, steady eighths in the tune's answer.
Buffer musicRails() {
    return musicLoop({100,
                      293.66,
                      {{0, 4, 7}, {-5, 2, 7}, {-3, 0, 4}, {-5, -1, 2}},
                      {{0, 0, 1},
                       {1, 4, 1},
                       {2, 7, 1},
                       {3, 4, 1},
                       {4, 2, 0.5},
                       {4.5, 2, 0.5},
                       {5, 7, 1},
                       {6, 2, 2},
                       {8, 4, 0.5},
                       {8.5, 4, 0.5},
                       {9, 9, 1},
                       {10, 7, 1},
                       {11, 4, 1},
                       {12, 2, 1},
                       {13, -1, 1},
                       {14, 0, 2}},
                      kChime});
}

// Game 3's truck: a soft, round engine hum that loops seamlessly (a whole number of periods of
// every partial and of the throb in one second); the player raises its pitch with the speed.
Buffer engineHum() {
    Buffer b = silence(1.0);
    const double f = 88.0;
    const double partials[][2] = {{1, 1.0}, {2, 0.55}, {3, 0.3}, {4, 0.12}, {6, 0.05}};
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = 0.0;
        for (const auto& p : partials) v += p[1] * std::sin(2.0 * kPi * f * p[0] * t);
        const double throb = 0.8 + 0.2 * std::sin(2.0 * kPi * 11.0 * t);
        b[i] = static_cast<float>(v * throb);
    }
    float peak = 0.0f;
    for (float s : b) peak = std::max(peak, std::fabs(s));
    for (float& s : b) s *= 0.6f * kPeak / peak;
    return b;
}

void put16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, static_cast<std::uint16_t>(v & 0xffff));
    put16(s, static_cast<std::uint16_t>(v >> 16));
}

bool writeWav(const std::filesystem::path& file, const Buffer& samples, int rate = kRate) {
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, static_cast<std::uint32_t>(rate));
    put32(out, static_cast<std::uint32_t>(rate) * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    for (float s : samples) {
        const long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
        put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    f.close();
    return static_cast<bool>(f);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: synth_sounds OUTDIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "synth_sounds: cannot create %s: %s\n", dir.string().c_str(), ec.message().c_str());
        return 1;
    }

    const struct {
        const char* file;
        std::function<Buffer()> make;
        int rate;
    } sounds[] = {
        {"click.wav", click, kRate},
        {"gameover.wav", gameOver, kRate},
        {"gamewin.wav", gameWin, kRate},
        {"placepart.wav", placePart, kRate},
        {"motor.wav", motor, kRate},
        {"signal.wav", signalHorn, kRate},
        {"coin.wav", coin, kRate},
        {"music-menus.wav", musicMenus, kRate / 2},
        {"music-assembly.wav", musicAssembly, kRate / 2},
        {"music-driving.wav", musicDriving, kRate / 2},
        {"music-rails.wav", musicRails, kRate / 2},
        {"pickup.wav", pickUp, kRate},
        {"boing.wav", boing, kRate},
        {"chick.wav", chick, kRate},
        {"sheep.wav", sheep, kRate},
        {"windmill.wav", windmill, kRate},
        {"chest.wav", chestTwinkle, kRate},
        {"sun.wav", sunGlow, kRate},
        {"advertclose.wav", advertClose, kRate},
        {"engine-hum.wav", engineHum, kRate},
        {"whistle.wav", whistle, kRate},
    };
    for (const auto& s : sounds) {
        const auto path = dir / s.file;
        if (!writeWav(path, s.make(), s.rate)) {
            std::fprintf(stderr, "synth_sounds: cannot write %s\n", path.string().c_str());
            return 1;
        }
    }
    std::printf("synth_sounds: wrote %zu clips to %s\n", std::size(sounds), dir.string().c_str());
    return 0;
}
