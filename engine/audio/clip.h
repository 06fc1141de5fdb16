// A decoded sound: mono float samples in -1..1 at the clip's own sample rate. The mixer
// resamples on playback, so clips keep the rate they were authored at.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ld {

struct AudioClip {
    std::string path;
    int sampleRate = 44100;
    std::vector<float> samples; // mono, -1..1
    /// Duration in seconds.
    float length() const;
};

/// Reads a RIFF/WAVE file: PCM 8, 16, 24 or 32-bit integer or 32-bit float (also in the
/// extensible header), any channel count (averaged down to mono), any sample rate. Returns
/// nullptr and sets error (naming the file) when the file is missing, damaged, truncated or
/// in a format not listed.
std::shared_ptr<AudioClip> loadWav(const std::string& file, std::string& error);

/// The same, from bytes already in memory; name is used for the clip's path and in errors.
std::shared_ptr<AudioClip> decodeWav(const void* data, std::size_t size, const std::string& name, std::string& error);

} // namespace ld
