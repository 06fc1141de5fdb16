/*
 * Exercises WAV decoding, the software mixer and two audio backends, mostly with inputs built in
 * memory. The byte helpers assemble a file from chunks, a decode wrapper hands it to the engine,
 * and the tests compare the mono samples or the error text with what is expected. Mixer tests feed
 * small clips whose values reveal the play position, so the mixed frames show which sample was
 * read and at what gain. Successive mix calls on one mixer carry on from the same voice positions,
 * so their order matters. Checks on the sound files on disk are built only when LD_ASSETS_DIR is
 * defined.
 */
#include "app/sdl_audio.h"
#include "engine/audio/backend.h"
#include "engine/audio/clip.h"
#include "engine/audio/mixer.h"

#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// --- WAV building ------------------------------------------------------------------------

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first, as RIFF requires, whatever the host byte order: 0xFFFE becomes FE FF.
// Bits above the lowest 16 are dropped.
void put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xff));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}
// Copies exactly four characters, so the tag must have at least four; shorter names need padding,
// as in "fmt " with its trailing space.
void putTag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// The size field counts the body alone. An odd body gets a zero byte after it so that the next
// chunk starts on an even offset, and a reader has to skip that byte without having been told of
// it.
void putChunk(Bytes& b, const char* tag, const Bytes& body) {
    putTag(b, tag);
    put32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() % 2) b.push_back(0);
}

// The field order matters because the tests fill this with positional braces: {1, 2, 44100, 16} is
// 16-bit stereo PCM, and a sixth value overrides the block size.
struct WavSpec {
    unsigned code = 1; // 1 PCM, 3 float, 0xFFFE extensible
    unsigned channels = 1;
    std::uint32_t rate = 44100;
    unsigned bits = 16;
    unsigned subCode = 1; // for extensible
    int blockAlign = -1;  // -1: computed
};

Bytes fmtChunk(const WavSpec& s) {
    Bytes f;
    // Bytes per frame, with integer division: 16-bit stereo gives 2 * 16 / 8 = 4, and 4-bit mono
    // gives 0. An explicit blockAlign, zero included, replaces the result so that a header can
    // contradict itself.
    unsigned align = s.blockAlign >= 0 ? static_cast<unsigned>(s.blockAlign) : s.channels * s.bits / 8;
    put16(f, s.code);
    put16(f, s.channels);
    put32(f, s.rate);
    put32(f, s.rate * align);
    put16(f, align);
    put16(f, s.bits);
    if (s.code == 0xFFFE) {
        // Number of bytes that follow in the extension: 2 for the bits, 4 for the zero word, 2 for
        // subCode and 14 for the tail. Change it together with those fields.
        put16(f, 22);
        put16(f, s.bits);
        put32(f, 0);
        put16(f, s.subCode);
        const std::uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        f.insert(f.end(), tail, tail + 14);
    }
    return f;
}

// The size covers the WAVE tag and the chunks but not the eight bytes of RIFF tag and size before
// them, hence 4 + chunks.size().
Bytes riff(const Bytes& chunks) {
    Bytes b;
    putTag(b, "RIFF");
    put32(b, static_cast<std::uint32_t>(4 + chunks.size()));
    putTag(b, "WAVE");
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

// With a plain 16-byte format body the samples start at offset 44: 12 bytes of RIFF header, 24 of
// format chunk and 8 of data chunk header.
Bytes wav(const WavSpec& s, const Bytes& pcm) {
    Bytes chunks;
    putChunk(chunks, "fmt ", fmtChunk(s));
    putChunk(chunks, "data", pcm);
    return riff(chunks);
}

// Encodes interleaved samples (-1..1) in the given integer or float format.
Bytes encode(const std::vector<float>& samples, unsigned bits, bool isFloat) {
    Bytes b;
    for (float x : samples) {
        if (isFloat) {
            put32(b, std::bit_cast<std::uint32_t>(x));
        } else if (bits == 8) {
            // 8-bit WAV samples are unsigned with silence at 128: 0.0 becomes 128, 1.0 becomes 255
            // and -0.5 becomes 64. Inputs must stay within -1..1 or the cast wraps.
            b.push_back(static_cast<std::uint8_t>(std::lround(x * 127.0f) + 128));
        } else {
            // Largest positive value of the format, 32767 for 16 bits. It is a double because a
            // float cannot hold the 32-bit maximum exactly and would round it up out of range.
            double full = std::ldexp(1.0, static_cast<int>(bits) - 1) - 1.0;
            // Going through a signed value before the unsigned one keeps the two's complement bits
            // for the byte split below: -1.0 at 16 bits is -32767, written as 01 80.
            auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(x * full)));
            for (unsigned i = 0; i < bits / 8; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xff));
        }
    }
    return b;
}

// The fixed name "test.wav" is what the tests look for in the clip's path and in error messages.
std::shared_ptr<ld::AudioClip> decode(const Bytes& b, std::string& error) {
    return ld::decodeWav(b.data(), b.size(), "test.wav", error);
}

// --- WAV reading -------------------------------------------------------------------------

struct FormatCase {
    const char* name;
    WavSpec spec;
    std::vector<float> interleaved;
    std::vector<float> expectMono;
    float tolerance;
};

// GoogleTest finds this overload by argument type and uses it to show a failing parameter by name;
// without it the struct would be printed as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class WavFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(WavFormatTest, DecodesToMono) {
    const FormatCase& c = GetParam();
    // The extensible form carries its real sample type in subCode, so both places decide whether
    // the samples are encoded as float bits or scaled integers.
    bool isFloat = c.spec.code == 3 || (c.spec.code == 0xFFFE && c.spec.subCode == 3);
    std::string error;
    auto clip = decode(wav(c.spec, encode(c.interleaved, c.spec.bits, isFloat)), error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(clip->sampleRate, static_cast<int>(c.spec.rate));
    EXPECT_EQ(clip->path, "test.wav");
    // Must stop the test on a mismatch, because the loop below indexes both vectors by the
    // expected count.
    ASSERT_EQ(clip->samples.size(), c.expectMono.size());
    for (std::size_t i = 0; i < c.expectMono.size(); ++i)
        EXPECT_NEAR(clip->samples[i], c.expectMono[i], c.tolerance) << "sample " << i;
    EXPECT_FLOAT_EQ(clip->length(), static_cast<float>(c.expectMono.size()) / static_cast<float>(c.spec.rate));
}

const float kNan = std::numeric_limits<float>::quiet_NaN();

// Tolerances follow the step size of each format: one 8-bit step is about 0.008, so 0.01 is
// allowed, while 24-bit gets 1e-6. Stereo frames are averaged: 0.5 and 0.25 give 0.375. In the
// float case 3.0 and 3.0 end at 1.0, and NaN counts as 0, so NaN with 0.5 gives 0.25 and does not
// spoil the frame.
INSTANTIATE_TEST_SUITE_P(
    Wav, WavFormatTest,
    ::testing::Values(
        FormatCase{"Pcm8Mono", {1, 1, 8000, 8}, {0.0f, 0.5f, -0.5f, 1.0f}, {0.0f, 0.5f, -0.5f, 1.0f}, 0.01f},
        FormatCase{"Pcm16Mono", {1, 1, 44100, 16}, {0.0f, 0.25f, -1.0f, 0.999f}, {0.0f, 0.25f, -1.0f, 0.999f}, 1e-4f},
        FormatCase{"Pcm16StereoMixedDown",
                   {1, 2, 48000, 16},
                   {0.5f, -0.5f, 0.5f, 0.25f, 1.0f, 1.0f},
                   {0.0f, 0.375f, 1.0f},
                   1e-4f},
        FormatCase{"Pcm24Mono", {1, 1, 96000, 24}, {0.1f, -0.7f}, {0.1f, -0.7f}, 1e-6f},
        FormatCase{"Pcm32Mono", {1, 1, 22050, 32}, {0.3f, -0.9f}, {0.3f, -0.9f}, 1e-6f},
        FormatCase{"FloatStereoClampedAndCleaned",
                   {3, 2, 44100, 32},
                   {0.2f, 0.4f, 3.0f, 3.0f, kNan, 0.5f},
                   {0.3f, 1.0f, 0.25f},
                   1e-6f},
        FormatCase{"Extensible16", {0xFFFE, 1, 44100, 16, 1}, {0.5f, -0.5f}, {0.5f, -0.5f}, 1e-4f},
        FormatCase{"ExtensibleFloat", {0xFFFE, 1, 44100, 32, 3}, {0.125f}, {0.125f}, 1e-7f}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// The 3-byte LIST and 5-byte junk chunks each carry a pad byte. A reader that moved on by the
// stated size alone would land one byte early and miss the chunks that follow.
TEST(Wav, SkipsOtherChunksIncludingOddSizedOnes) {
    Bytes chunks;
    putChunk(chunks, "LIST", Bytes{1, 2, 3}); // odd size, padded
    putChunk(chunks, "fmt ", fmtChunk({1, 1, 44100, 16}));
    putChunk(chunks, "junk", Bytes(5, 0xEE));
    putChunk(chunks, "data", encode({0.5f, 0.25f}, 16, false));
    std::string error;
    auto clip = decode(riff(chunks), error);
    ASSERT_NE(clip, nullptr) << error;
    ASSERT_EQ(clip->samples.size(), 2u);
    EXPECT_NEAR(clip->samples[1], 0.25f, 1e-4f);
}

// Two stereo frames take 8 bytes, and the extra byte makes the stated data size 9. Only whole
// 4-byte frames count, so 9 / 4 leaves 2 mono samples.
TEST(Wav, IgnoresPartialFrameAtEndOfData) {
    Bytes pcm = encode({0.5f, 0.5f, 0.25f, 0.25f}, 16, false);
    pcm.push_back(0x12); // half a sample
    std::string error;
    auto clip = decode(wav({1, 2, 44100, 16}, pcm), error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(clip->samples.size(), 2u);
}

struct BadCase {
    const char* name;
    Bytes bytes;
    const char* expect; // part of the error
};

// Wrapping the argument in std::string compares the text; comparing the pointers with a literal
// would not.
Bytes withoutChunk(const char* which) {
    Bytes chunks;
    if (std::string(which) != "fmt ") putChunk(chunks, "fmt ", fmtChunk({}));
    if (std::string(which) != "data") putChunk(chunks, "data", encode({0.1f}, 16, false));
    return riff(chunks);
}

// The data header still promises 8 bytes, but only 5 remain after the cut.
Bytes dataLongerThanFile() {
    Bytes b = wav({}, encode({0.1f, 0.2f, 0.3f, 0.4f}, 16, false));
    b.resize(b.size() - 3);
    return b;
}

// The format body stops after 6 bytes, inside the sample rate, where the plain form needs 16. Its
// chunk size is honest, so the file is not truncated, just incomplete.
Bytes shortFmt() {
    Bytes chunks;
    putChunk(chunks, "fmt ", Bytes{1, 0, 1, 0, 0x44, 0xAC});
    putChunk(chunks, "data", Bytes{0, 0});
    return riff(chunks);
}

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class WavRejectTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(WavRejectTest, FailsWithMessage) {
    const BadCase& c = GetParam();
    // Starts with old text to prove that a failed decode replaces what the caller had in the
    // string.
    std::string error = "stale";
    EXPECT_EQ(decode(c.bytes, error), nullptr);
    EXPECT_NE(error.find("test.wav"), std::string::npos) << error;
    EXPECT_NE(error.find(c.expect), std::string::npos) << error;
}

// Each input is meant to trip one check. ZeroChannels passes a block size of 2 because the
// computed one would be 0 and could fail for another reason. BlockTooSmall states 2 bytes per
// frame where 16-bit stereo needs 4.
INSTANTIATE_TEST_SUITE_P(
    Wav, WavRejectTest,
    ::testing::Values(BadCase{"Empty", {}, "too short"}, BadCase{"RiffOnly", {'R', 'I', 'F', 'F'}, "too short"},
                      BadCase{"NotRiff", Bytes(64, 'x'), "not a WAV"},
                      BadCase{"NoFmt", withoutChunk("fmt "), "no format"},
                      BadCase{"NoData", withoutChunk("data"), "no data"},
                      BadCase{"DataTruncated", dataLongerThanFile(), "truncated"},
                      BadCase{"FmtTooShort", shortFmt(), "format chunk too short"},
                      BadCase{"Adpcm", wav({2, 1, 44100, 4}, Bytes(8, 0)), "unsupported sample format"},
                      BadCase{"TwelveBit", wav({1, 1, 44100, 12}, Bytes(8, 0)), "unsupported sample format"},
                      BadCase{"Float64", wav({3, 1, 44100, 64}, Bytes(16, 0)), "unsupported sample format"},
                      BadCase{"ZeroChannels", wav({1, 0, 44100, 16, 1, 2}, Bytes(8, 0)), "zero channels"},
                      BadCase{"ZeroRate", wav({1, 1, 0, 16}, Bytes(8, 0)), "sample rate"},
                      BadCase{"BlockTooSmall", wav({1, 2, 44100, 16, 1, 2}, Bytes(8, 0)), "block size"},
                      BadCase{"EmptyData", wav({}, {}), "no audio"},
                      BadCase{"BadExtensibleGuid",
                              [] {
                                  Bytes b = wav({0xFFFE, 1, 44100, 16, 1}, Bytes(4, 0));
                                  // Skips 12 bytes of RIFF header and 8 of chunk header, then goes
                                  // 30 into the format body. The tail starts at 26 there, so this
                                  // flips its fifth byte and leaves subCode intact.
                                  b[12 + 8 + 30] ^= 0xFF;
                                  return b;
                              }(),
                              "extensible"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// Every cut of a good file, and a spread of corrupted bytes, must be refused or decoded
// sanely without reading past the buffer (run under the sanitizers to see over-reads).
TEST(Wav, SurvivesTruncationAndCorruption) {
    Bytes chunks;
    putChunk(chunks, "LIST", Bytes{9, 9, 9});
    putChunk(chunks, "fmt ", fmtChunk({1, 2, 44100, 16}));
    putChunk(chunks, "data", encode(std::vector<float>(40, 0.5f), 16, false));
    const Bytes good = riff(chunks);
    std::string error;
    ASSERT_NE(decode(good, error), nullptr) << error;

    // The data chunk comes last, so any shorter prefix lacks a header or some of the promised
    // samples and must be refused, including the empty one.
    for (std::size_t n = 0; n < good.size(); ++n) {
        Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        // Copy to an exact-size heap block so any over-read lands outside it.
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[std::max<std::size_t>(n, 1)]);
        std::copy(cut.begin(), cut.end(), exact.get());
        EXPECT_EQ(ld::decodeWav(exact.get(), n, "cut.wav", error), nullptr) << "prefix of " << n << " bytes";
        EXPECT_FALSE(error.empty());
    }

    std::uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        Bytes bad = good;
        for (int k = 0; k < 4; ++k) {
            // A fixed seed and unsigned wraparound make the same 2000 corruptions on each run, so
            // a failure can be reproduced. Bits from 8 up choose the position and the top byte is
            // the new value.
            seed = seed * 1664525u + 1013904223u;
            bad[(seed >> 8) % bad.size()] = static_cast<std::uint8_t>(seed >> 24);
        }
        auto clip = decode(bad, error);
        // Either result is acceptable here, since a changed byte may fall in sample data or
        // padding and leave a valid file. A refusal has to explain itself, and a success has to
        // meet the limits below.
        if (!clip) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_GT(clip->sampleRate, 0);
        EXPECT_FALSE(clip->samples.empty());
        // Written as two comparisons so that NaN fails as well, since it compares false with both
        // bounds.
        for (float s : clip->samples) ASSERT_TRUE(s >= -1.0f && s <= 1.0f);
    }
}

TEST(Wav, LoadsFromFileAndNamesMissingFile) {
    // The process id keeps test processes running at the same time from sharing one file.
    fs::path file = fs::temp_directory_path() / ("ld_audio_test_" + std::to_string(::getpid()) + ".wav");
    Bytes b = wav({1, 1, 16000, 16}, encode({0.5f, -0.5f, 0.0f}, 16, false));
    {
        // The inner scope closes the stream, which flushes the bytes to disk before loadWav opens
        // the file.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    std::string error;
    auto clip = ld::loadWav(file.string(), error);
    // Removed before the assertions so that a failed one leaves nothing behind, and so that the
    // second load below meets a missing file.
    fs::remove(file);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(clip->path, file.string());
    EXPECT_EQ(clip->sampleRate, 16000);
    EXPECT_EQ(clip->samples.size(), 3u);

    EXPECT_EQ(ld::loadWav(file.string(), error), nullptr);
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
}

// --- Mixer -------------------------------------------------------------------------------

std::shared_ptr<const ld::AudioClip> clipOf(std::vector<float> samples, int rate = 44100) {
    auto c = std::make_shared<ld::AudioClip>();
    c->path = "clip";
    c->sampleRate = rate;
    c->samples = std::move(samples);
    return c;
}

// Sample i holds i / 100, so a mixed value at full volume reads as a position: 0.04 means sample
// 4, and 0.005 means halfway between samples 0 and 1.
std::shared_ptr<const ld::AudioClip> ramp(std::size_t n) {
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<float>(i) / 100.0f;
    return clipOf(s);
}

// Mixes frames and returns the left channel, checking the right one matches it.
std::vector<float> mixLeft(ld::Mixer& m, std::size_t frames) {
    // Filled with a value no mix can produce, so frames that mix leaves untouched, or adds to
    // without clearing, show up as failures.
    std::vector<float> buf(frames * 2, 123.0f);
    m.mix(buf.data(), frames);
    std::vector<float> left(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = buf[2 * i];
        EXPECT_EQ(buf[2 * i], buf[2 * i + 1]) << "frame " << i;
    }
    return left;
}

// The size assertion returns from this helper only; the calling test continues after it.
void expectSamples(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << "frame " << i;
}

// Volume applies per voice before the sum: 0.25 * 1 + 0.5 * 0.5 = 0.5. Three voices at 0.6 reach
// 1.8, which is limited to 1.0, and likewise on the negative side.
TEST(Mixer, OverlappingVoicesSumAndClip) {
    ld::Mixer m;
    auto a = m.play(clipOf({0.25f, 0.25f, 0.25f}), 1.0f, 1.0f, false);
    auto b = m.play(clipOf({0.5f, 0.5f, 0.5f}), 0.5f, 1.0f, false);
    EXPECT_NE(a, b);
    EXPECT_EQ(m.activeVoices(), 2u);
    expectSamples(mixLeft(m, 2), {0.5f, 0.5f});

    ld::Mixer loud;
    for (int i = 0; i < 3; ++i) loud.play(clipOf({0.6f, -0.6f}), 1.0f, 1.0f, false);
    expectSamples(mixLeft(loud, 2), {1.0f, -1.0f});
}

TEST(Mixer, VoiceEndsAndFreesItself) {
    // The second argument is the number of voices, here one, so the later play succeeds only if
    // the finished voice gave up its slot. The new id must differ, or the old handle would control
    // the new sound.
    ld::Mixer m(44100, 1);
    auto id = m.play(ramp(10), 1.0f, 1.0f, false);
    expectSamples(mixLeft(m, 4), {0.0f, 0.01f, 0.02f, 0.03f});
    EXPECT_TRUE(m.isPlaying(id));
    // The clip runs out part way through this block: the rest is silence.
    expectSamples(mixLeft(m, 8), {0.04f, 0.05f, 0.06f, 0.07f, 0.08f, 0.09f, 0.0f, 0.0f});
    EXPECT_FALSE(m.isPlaying(id));
    EXPECT_EQ(m.activeVoices(), 0u);
    // Its only slot is free again.
    auto next = m.play(ramp(10), 1.0f, 1.0f, false);
    EXPECT_NE(next, ld::kNoVoice);
    EXPECT_NE(next, id);
}

// The fourth frame uses the last sample, so the voice must be released in this same mix call and
// not linger until the next one.
TEST(Mixer, EndingExactlyAtBlockEndFreesVoice) {
    ld::Mixer m;
    auto id = m.play(ramp(4), 1.0f, 1.0f, false);
    mixLeft(m, 4);
    EXPECT_FALSE(m.isPlaying(id));
}

TEST(Mixer, LoopWrapsAcrossBlocks) {
    ld::Mixer m;
    auto id = m.play(clipOf({0.1f, 0.2f, 0.3f}), 1.0f, 1.0f, true);
    // Five frames over three samples end after index 1 of the second pass, so the next block must
    // begin with 0.3 and not restart the clip.
    expectSamples(mixLeft(m, 5), {0.1f, 0.2f, 0.3f, 0.1f, 0.2f});
    expectSamples(mixLeft(m, 4), {0.3f, 0.1f, 0.2f, 0.3f});
    EXPECT_TRUE(m.isPlaying(id));
    m.stop(id);
    EXPECT_FALSE(m.isPlaying(id));
    expectSamples(mixLeft(m, 2), {0.0f, 0.0f});
}

TEST(Mixer, PitchAndSampleRateChangeSpeed) {
    ld::Mixer m;
    auto fast = m.play(ramp(10), 1.0f, 2.0f, false);
    // A step of 2 reads samples 0, 2, 4, 6 and 8; the next position, 10, is past the end, so the
    // sixth frame is silent and the voice is gone.
    expectSamples(mixLeft(m, 6), {0.0f, 0.02f, 0.04f, 0.06f, 0.08f, 0.0f});
    EXPECT_FALSE(m.isPlaying(fast));

    // Half speed interpolates between neighbouring samples.
    m.play(ramp(3), 1.0f, 0.5f, false);
    expectSamples(mixLeft(m, 4), {0.0f, 0.005f, 0.01f, 0.015f});

    // A clip at half the output rate plays at half speed for pitch 1.
    ld::Mixer r(44100);
    // The step is pitch times clip rate over output rate: 1 * 22050 / 44100 = 0.5, so every other
    // frame falls between two samples.
    r.play(clipOf({0.0f, 0.02f, 0.04f}, 22050), 1.0f, 1.0f, false);
    expectSamples(mixLeft(r, 4), {0.0f, 0.01f, 0.02f, 0.03f});

    // setVoice changes the speed of a voice already playing.
    ld::Mixer s;
    auto id = s.play(ramp(20), 1.0f, 1.0f, false);
    expectSamples(mixLeft(s, 2), {0.0f, 0.01f});
    s.setVoice(id, 1.0f, 2.0f);
    // The new speed applies from the current position: sample 2 comes next, then sample 4. A
    // restart or a jump would give other values.
    expectSamples(mixLeft(s, 2), {0.02f, 0.04f});
}

// The gain moves in equal steps across the block, 1, 0.75, 0.5 and 0.25 over four frames, and
// reaches the target at the start of the next block. An instant change would make an audible
// click.
TEST(Mixer, VolumeChangeGlidesOverOneBlock) {
    ld::Mixer m;
    auto id = m.play(clipOf(std::vector<float>(100, 0.5f)), 1.0f, 1.0f, false);
    m.setVoice(id, 0.0f, 1.0f);
    expectSamples(mixLeft(m, 4), {0.5f, 0.375f, 0.25f, 0.125f});
    expectSamples(mixLeft(m, 2), {0.0f, 0.0f});
}

// Three muted frames still move the voice on by three samples, so sound resumes at sample 3 as if
// it had been heard all along.
TEST(Mixer, MuteSilencesButKeepsTime) {
    ld::Mixer m;
    m.play(ramp(10), 1.0f, 1.0f, false);
    m.setMasterMute(true);
    EXPECT_TRUE(m.masterMute());
    expectSamples(mixLeft(m, 3), {0.0f, 0.0f, 0.0f});
    m.setMasterMute(false);
    expectSamples(mixLeft(m, 2), {0.03f, 0.04f});
}

TEST(Mixer, StopAllAndIgnoredCalls) {
    ld::Mixer m;
    EXPECT_EQ(m.play(nullptr, 1.0f, 1.0f, false), ld::kNoVoice);
    EXPECT_EQ(m.play(clipOf({}), 1.0f, 1.0f, false), ld::kNoVoice);
    auto a = m.play(ramp(10), 1.0f, 1.0f, true);
    m.play(ramp(10), 1.0f, 1.0f, false);
    m.stop(ld::kNoVoice);
    // An id that matches no voice is ignored; the count of two below proves that neither this call
    // nor setVoice touched the real voices.
    m.stop(a + 100);
    m.setVoice(a + 100, 0.0f, 3.0f);
    EXPECT_EQ(m.activeVoices(), 2u);
    m.stopAll();
    EXPECT_EQ(m.activeVoices(), 0u);
    expectSamples(mixLeft(m, 2), {0.0f, 0.0f});
}

// With both slots taken, the new sound replaces the one-shot and spares the loop. When loops hold
// both slots, play refuses and returns kNoVoice.
TEST(Mixer, FullMixerStealsOldestOneShotButNeverALoop) {
    ld::Mixer m(44100, 2);
    auto oneShot = m.play(ramp(50), 1.0f, 1.0f, false);
    auto loop = m.play(ramp(50), 1.0f, 1.0f, true);
    auto third = m.play(ramp(50), 1.0f, 1.0f, false);
    EXPECT_NE(third, ld::kNoVoice);
    EXPECT_FALSE(m.isPlaying(oneShot));
    EXPECT_TRUE(m.isPlaying(loop));
    EXPECT_TRUE(m.isPlaying(third));

    ld::Mixer loops(44100, 2);
    loops.play(ramp(5), 1.0f, 1.0f, true);
    loops.play(ramp(5), 1.0f, 1.0f, true);
    EXPECT_EQ(loops.play(ramp(5), 1.0f, 1.0f, false), ld::kNoVoice);
}

TEST(Mixer, OutOfRangeArgumentsAreTamed) {
    ld::Mixer m;
    // Volume 7 is limited to 1 and a NaN pitch becomes normal speed. The second voice's NaN volume
    // becomes 0, so it adds nothing and the sum stays at 0.5.
    m.play(clipOf(std::vector<float>(8, 0.5f)), 7.0f, std::numeric_limits<float>::quiet_NaN(), false);
    m.play(clipOf(std::vector<float>(8, 0.5f)), std::numeric_limits<float>::quiet_NaN(), -3.0f, true);
    auto out = mixLeft(m, 4);
    for (float s : out) EXPECT_FLOAT_EQ(s, 0.5f); // first at full volume, normal speed; second silent
}

// --- Backends ----------------------------------------------------------------------------

TEST(SilentAudioBackend, RecordsPlaysAndTracksLoops) {
    ld::SilentAudioBackend b;
    auto click = clipOf({0.1f});
    // Built by hand because clipOf gives its clips the same path, and the record must show which
    // sound was played.
    auto motor = std::make_shared<ld::AudioClip>();
    motor->path = "sounds/motor.wav";
    motor->samples = {0.2f};
    auto c = b.play(click, 0.8f, 1.0f, false);
    auto m = b.play(motor, 0.5f, 1.2f, true);
    EXPECT_EQ(b.play(nullptr, 1.0f, 1.0f, false), ld::kNoVoice);
    ASSERT_EQ(b.played().size(), 2u);
    EXPECT_EQ(b.played()[1].path, "sounds/motor.wav");
    EXPECT_FLOAT_EQ(b.played()[1].volume, 0.5f);
    EXPECT_FLOAT_EQ(b.played()[1].pitch, 1.2f);
    EXPECT_TRUE(b.played()[1].loop);
    // Nothing is rendered here, so a one-shot counts as finished at once while a loop stays active
    // until it is stopped. Both remain in the played list, and the refused null clip does not.
    EXPECT_FALSE(b.isPlaying(c));
    EXPECT_TRUE(b.isPlaying(m));

    b.setVoice(m, 0.25f, 1.5f);
    ASSERT_NE(b.voice(m), nullptr);
    EXPECT_FLOAT_EQ(b.voice(m)->pitch, 1.5f);
    b.stop(m);
    EXPECT_FALSE(b.isPlaying(m));
    b.play(motor, 1.0f, 1.0f, true);
    b.stopAll();
    EXPECT_EQ(b.voice(m), nullptr);

    b.setMasterMute(true);
    EXPECT_TRUE(b.masterMute());
    b.clearPlayed();
    EXPECT_TRUE(b.played().empty());
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        // Remembered apart from the text so that a variable that was unset is removed again
        // afterwards and not left behind as an empty one.
        had_ = old != nullptr;
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        if (old) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

TEST(SdlAudioBackend, MixesThroughTheDeviceCallback) {
    // Must come before create so that SDL picks the dummy driver and needs no sound hardware.
    // Being declared first, it is also destroyed last, after the backend.
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    auto b = ld::SdlAudioBackend::create();
    ASSERT_NE(b, nullptr);
    // A tenth of a second of sound must run out once the device pulls frames.
    auto id = b->play(clipOf(std::vector<float>(4410, 0.1f)), 1.0f, 1.0f, false);
    auto loop = b->play(clipOf({0.1f, 0.2f}), 1.0f, 1.0f, true);
    EXPECT_NE(id, ld::kNoVoice);
    b->setMasterMute(true);
    EXPECT_TRUE(b->masterMute());
    // Waits up to 200 * 10 ms = 2 s for a clip of 4410 / 44100 = 0.1 s, which leaves room for a
    // slow machine. The loop voice never ends, so the count to wait for is 1. Muting does not stop
    // the clock.
    for (int i = 0; i < 200 && b->activeVoices() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(b->activeVoices(), 1u) << "the one-shot never finished: callback not mixing";
    b->setVoice(loop, 0.5f, 2.0f);
    b->stopAll();
    EXPECT_EQ(b->activeVoices(), 0u);
}

TEST(SdlAudioBackend, NoDeviceGivesNullAndLogs) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    // Clears earlier messages so that the text found below can only come from this attempt.
    ld::log::clearHistory();
    EXPECT_EQ(ld::SdlAudioBackend::create(), nullptr);
    EXPECT_TRUE(ld::log::contains("without sound"));
}

// --- The generated sound set ---------------------------------------------------------------

#ifdef LD_ASSETS_DIR
struct SoundCase {
    const char* file;
    float minSeconds, maxSeconds;
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.file; }

class GeneratedSoundTest : public ::testing::TestWithParam<SoundCase> {};

// Keeps the sounds at a similar loudness, with a peak between 0.4 and 0.55. The first and last
// samples must be near zero because a jump from or to silence is heard as a click, and the mean
// must be near zero so the wave is not shifted to one side.
TEST_P(GeneratedSoundTest, IsShortSoftAndClickFree) {
    const SoundCase& c = GetParam();
    std::string error;
    auto clip = ld::loadWav((fs::path(LD_ASSETS_DIR) / "sounds" / c.file).string(), error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(clip->sampleRate, 44100);
    EXPECT_GE(clip->length(), c.minSeconds);
    EXPECT_LE(clip->length(), c.maxSeconds);
    float peak = 0.0f;
    // Summed as a double because a second of sound has 44100 samples and float rounding would
    // build up.
    double sum = 0.0;
    for (float s : clip->samples) {
        peak = std::max(peak, std::fabs(s));
        sum += s;
    }
    EXPECT_LT(std::fabs(sum / static_cast<double>(clip->samples.size())), 0.01) << "DC offset";
    EXPECT_GT(peak, 0.4f);
    EXPECT_LT(peak, 0.55f);
    EXPECT_LT(std::fabs(clip->samples.front()), 0.01f);
    EXPECT_LT(std::fabs(clip->samples.back()), 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Sounds, GeneratedSoundTest,
                         ::testing::Values(SoundCase{"click.wav", 0.04f, 0.09f}, SoundCase{"gameover.wav", 0.6f, 1.0f},
                                           SoundCase{"gamewin.wav", 1.0f, 1.5f},
                                           SoundCase{"placepart.wav", 0.18f, 0.35f}, SoundCase{"motor.wav", 1.0f, 1.4f},
                                           SoundCase{"signal.wav", 0.45f, 0.75f}, SoundCase{"coin.wav", 0.25f, 0.45f},
                                           SoundCase{"pickup.wav", 0.1f, 0.2f}, SoundCase{"boing.wav", 0.3f, 0.6f},
                                           SoundCase{"chick.wav", 0.25f, 0.5f}, SoundCase{"sheep.wav", 0.5f, 0.9f},
                                           SoundCase{"windmill.wav", 0.6f, 1.1f}, SoundCase{"chest.wav", 0.5f, 0.9f},
                                           SoundCase{"sun.wav", 0.6f, 1.1f}, SoundCase{"advertclose.wav", 0.15f, 0.3f}),
                         [](const ::testing::TestParamInfo<SoundCase>& info) {
                             std::string n = info.param.file;
                             // GoogleTest does not accept a dot in a test name, so "click.wav"
                             // becomes "click".
                             return n.substr(0, n.find('.'));
                         });
#endif

} // namespace
