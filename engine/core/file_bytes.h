// Reading a whole file whose size has an upper bound: the size is known, and a file above the
// bound refused, before a byte of it is read.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

namespace ld {

enum class FileBytes {
    Ok,         ///< the bytes are read; size says how many (0 for an empty file)
    CannotOpen, ///< the file cannot be opened
    TooLarge,   ///< larger than maxBytes; size says how large, nothing is read
    CannotRead, ///< its size cannot be read, or reading stopped short
};

/// Reads the whole file into bytes (a vector or string of char-sized elements) when it holds at
/// most maxBytes; size is the file's size in bytes whenever it could be read.
template <class Bytes>
FileBytes readFileBytes(const std::string& file, std::size_t maxBytes, Bytes& bytes, std::size_t& size) {
    static_assert(sizeof(typename Bytes::value_type) == 1, "a container of bytes");
    size = 0;
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return FileBytes::CannotOpen;
    const std::streamoff end = in.tellg();
    if (end < 0) return FileBytes::CannotRead;
    size = static_cast<std::size_t>(end);
    if (size > maxBytes) return FileBytes::TooLarge;
    bytes.resize(size);
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return FileBytes::CannotRead;
    return FileBytes::Ok;
}

} // namespace ld
