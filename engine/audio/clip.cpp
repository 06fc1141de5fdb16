/*
 * Decodes WAV data into a mono AudioClip with samples from -1 to 1. loadWav() reads the file
 * within a size limit and hands the bytes to decodeWav(), which walks the chunks until it has both
 * format and data, checks the format, then averages the channels of each frame. The checks come
 * before the decoding because the sample loop relies on them for its widths and offsets. A failure
 * returns null with the error text set, and success clears that text.
 */
#include "engine/audio/clip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/file_bytes.h"
#include "engine/core/portable.h"

namespace ld {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// Larger files are not sound effects; refuse them rather than allocate without bound.
constexpr std::size_t kMaxFileBytes = std::size_t{256} * 1024 * 1024;
// Also keeps the rate within an int, the type AudioClip stores it in.
constexpr std::uint32_t kMaxSampleRate = 1'000'000;

// WAV numbers are little-endian. Putting them together from single bytes works on any host and at
// any alignment.
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const std::uint8_t* p) {
    // Each byte is widened to unsigned before its shift, since a top byte of 128 or more shifted
    // by 24 would overflow a signed int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct Format {
    std::uint16_t code = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bits = 0;
};

std::shared_ptr<AudioClip> failWith(std::string& error, const std::string& name, const std::string& problem) {
    error = name + ": " + problem;
    return nullptr;
}

// Bytes that are not printable ASCII become '?', so a damaged file cannot put control characters
// into the error text.
std::string chunkName(const std::uint8_t* p) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back((p[i] >= 32 && p[i] < 127) ? static_cast<char>(p[i]) : '?');
    return s;
}

// One sample of the given width, as -1..1.
float decodeSample(const std::uint8_t* p, std::uint16_t code, std::uint16_t bits) {
    if (code == kFormatFloat) {
        float f = bitCast<float>(u32(p));
        // Infinities and NaN become silence, as one NaN would spoil the sum of its whole frame.
        return std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
    }
    switch (bits) {
    case 8:
        // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255
        // gives about 0.992.
        return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
    case 16:
        return static_cast<float>(static_cast<std::int16_t>(u16(p))) / 32768.0f;
    case 24: {
        // The three bytes go to the top of a 32-bit word, so that the shift back down copies the
        // sign: FF FF FF becomes 0xFFFFFF00, which is -256, and then -1.
        std::int32_t v =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 | static_cast<std::uint32_t>(p[1]) << 16 |
                                      static_cast<std::uint32_t>(p[2]) << 24) >>
            8;
        return static_cast<float>(v) / 8388608.0f;
    }
    default:
        // Reached for 32 bits, the one other width decodeWav lets through.
        return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(u32(p))) / 2147483648.0);
    }
}

} // namespace

float AudioClip::length() const {
    // There is one sample per frame after the mix to mono, so 22050 samples at 44100 Hz last 0.5
    // seconds.
    return sampleRate > 0 ? static_cast<float>(static_cast<double>(samples.size()) / sampleRate) : 0.0f;
}

std::shared_ptr<AudioClip> decodeWav(const void* data, std::size_t size, const std::string& name, std::string& error) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (!bytes || size < 12) return failWith(error, name, "too short to be a WAV file");
    if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return failWith(error, name, "not a WAV file (no RIFF/WAVE header)");

    Format fmt;
    bool haveFmt = false;
    const std::uint8_t* pcm = nullptr;
    std::size_t pcmBytes = 0;
    std::size_t pos = 12;
    // The chunks may come in either order, and whatever follows once both are found is not looked
    // at. pos never passes size, so the unsigned subtraction cannot wrap.
    while (size - pos >= 8 && !(haveFmt && pcm)) {
        const std::uint8_t* chunk = bytes + pos;
        std::size_t body = pos + 8;
        std::size_t chunkSize = u32(chunk + 4);
        // Compared with what remains rather than by adding to body, which could overflow where
        // size_t has 32 bits.
        if (chunkSize > size - body)
            return failWith(error, name,
                            "file is truncated: chunk '" + chunkName(chunk) + "' declares " +
                                std::to_string(chunkSize) + " bytes but only " + std::to_string(size - body) +
                                " remain");
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < 16) return failWith(error, name, "format chunk too short");
            const std::uint8_t* f = bytes + body;
            fmt.code = u16(f);
            fmt.channels = u16(f + 2);
            fmt.sampleRate = u32(f + 4);
            fmt.blockAlign = u16(f + 12);
            fmt.bits = u16(f + 14);
            if (fmt.code == kFormatExtensible) {
                // The real format sits in the first two bytes of the sub-format GUID.
                static const std::uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                           0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
                // The 14 bytes of the GUID's tail start at offset 26 and end at 40, hence the
                // least size.
                if (chunkSize < 40 || std::memcmp(f + 26, kGuidTail, sizeof kGuidTail) != 0)
                    return failWith(error, name, "unsupported extensible format");
                fmt.code = u16(f + 24);
            }
            haveFmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            pcm = bytes + body;
            pcmBytes = chunkSize;
        }
        pos = body + chunkSize;
        // A chunk of 5 bytes with its body at 20 ends at 25, and the next starts at 26. A missing
        // pad byte at the end of the file is accepted.
        if (chunkSize % 2 == 1 && pos < size) ++pos; // chunks are padded to even length
    }
    if (!haveFmt) return failWith(error, name, "no format chunk");
    if (!pcm) return failWith(error, name, "no data chunk");

    // Tested after the loop, when an extensible format has already been replaced by the code found
    // in its GUID.
    bool intOk = fmt.code == kFormatPcm && (fmt.bits == 8 || fmt.bits == 16 || fmt.bits == 24 || fmt.bits == 32);
    bool floatOk = fmt.code == kFormatFloat && fmt.bits == 32;
    if (!intOk && !floatOk)
        return failWith(error, name,
                        "unsupported sample format (code " + std::to_string(fmt.code) + ", " +
                            std::to_string(fmt.bits) + " bits); expected 8/16/24/32-bit PCM or 32-bit float");
    if (fmt.channels == 0) return failWith(error, name, "zero channels");
    if (fmt.sampleRate == 0 || fmt.sampleRate > kMaxSampleRate)
        return failWith(error, name, "bad sample rate " + std::to_string(fmt.sampleRate));
    const std::size_t sampleBytes = fmt.bits / 8u;
    const std::size_t frameBytes = sampleBytes * fmt.channels;
    // Together with the check for zero channels this makes the block size at least 1, so the
    // division below is never by zero. A larger block is allowed, and its extra bytes are skipped.
    if (fmt.blockAlign < frameBytes)
        return failWith(error, name,
                        "block size " + std::to_string(fmt.blockAlign) + " too small for " +
                            std::to_string(fmt.channels) + " channels of " + std::to_string(fmt.bits) + " bits");
    const std::size_t stride = fmt.blockAlign;
    // A partial frame at the end is dropped: 10 bytes in blocks of 4 give 2 frames.
    const std::size_t frames = pcmBytes / stride;
    if (frames == 0) return failWith(error, name, "contains no audio");

    auto clip = std::make_shared<AudioClip>();
    clip->path = name;
    clip->sampleRate = static_cast<int>(fmt.sampleRate);
    clip->samples.resize(frames);
    // Averaging keeps the mix within -1 to 1 where a plain sum could leave it: 1 and 0.5 give
    // 0.75, not 1.5.
    const float scale = 1.0f / static_cast<float>(fmt.channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const std::uint8_t* frame = pcm + i * stride;
        float sum = 0.0f;
        for (std::size_t c = 0; c < fmt.channels; ++c) sum += decodeSample(frame + c * sampleBytes, fmt.code, fmt.bits);
        clip->samples[i] = sum * scale;
    }
    error.clear();
    return clip;
}

// The file name given here also becomes the clip's path and the start of each error text.
std::shared_ptr<AudioClip> loadWav(const std::string& file, std::string& error) {
    std::vector<char> bytes;
    std::size_t size = 0;
    switch (readFileBytes(file, kMaxFileBytes, bytes, size)) {
    case FileBytes::CannotOpen:
        return failWith(error, file, "cannot open");
    case FileBytes::TooLarge:
        return failWith(error, file, "too large for a sound clip");
    case FileBytes::CannotRead:
        return failWith(error, file, "cannot read");
    case FileBytes::Ok:
        break;
    }
    return decodeWav(bytes.data(), bytes.size(), file, error);
}

} // namespace ld
