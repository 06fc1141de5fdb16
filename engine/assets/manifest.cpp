/*
 * Converts an AssetManifest to and from its text and computes the two hashes it rests on, one over
 * a file's bytes and one over the registered classes and the loader's limits. What text() writes,
 * parse() reads back, filling a manifest of its own and replacing the caller's once the whole text
 * has passed. Stamps from a second manifest are merged by takeStamps(), which compares
 * fingerprints and file hashes, so both manifests must be parsed before it is called.
 */
#include "engine/assets/manifest.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "engine/assets/assets.h"
#include "engine/assets/json_reader.h"
#include "engine/core/registry.h"

namespace ld {
namespace {

constexpr std::string_view kHeader = "little-depot asset manifest 2";
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

struct Fnv {
    std::uint64_t h = kFnvOffset;
    void add(std::string_view s) {
        for (unsigned char c : s) h = (h ^ c) * kFnvPrime;
        h = (h ^ 0xffu) * kFnvPrime; // ends each part, so "ab","c" differs from "a","bc"
    }
    // Numbers are hashed as decimal digits, so the result does not depend on an integer's byte
    // order.
    void add(long long n) { add(std::string_view(std::to_string(n))); }
};

std::string hex(std::uint64_t v) {
    // Sixteen digits and the terminating zero. The padding with zeros is needed because parseHex
    // takes exactly 16 digits.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

bool parseHex(std::string_view s, std::uint64_t& out) {
    if (s.size() != 16) return false;
    out = 0;
    for (char c : s) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        out = out << 4 | static_cast<std::uint64_t>(d);
    }
    return true;
}

// The number must fill s: "12x", " 12" and an empty string fail, as does a value that long long
// cannot hold.
bool parseNumber(std::string_view s, long long& out) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// "<size> <mtime>"
bool parseStamp(std::string_view s, AssetManifest::Entry& e) {
    const std::size_t space = s.find(' ');
    return space != std::string_view::npos && parseNumber(s.substr(0, space), e.size) && e.size >= 0 &&
           parseNumber(s.substr(space + 1), e.mtime);
}

} // namespace

std::uint64_t contentHash(std::string_view bytes) {
    // FNV-1a taken eight bytes at a step; each step is a bijection of the state, so a file
    // that differs from another of its length in one word always hashes differently.
    std::uint64_t h = kFnvOffset ^ bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes.data() + i, 8);
        h = (h ^ w) * kFnvPrime;
    }
    // The up to seven bytes left over go in singly: 11 bytes make one word step and three byte
    // steps.
    for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * kFnvPrime;
    // The multiplications carry changes only upwards: fold the high bits back down.
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 32);
}

// Classes must be registered before this is called, as a class added later changes the result.
std::uint64_t schemaFingerprint(std::string_view extra) {
    Fnv f;
    f.add(kHeader);
    f.add(static_cast<long long>(kMaxObjectDepth));
    f.add(static_cast<long long>(kMaxAssetPath));
    f.add(static_cast<long long>(kMaxAssetName));
    f.add(static_cast<long long>(kMaxJsonDepth));
    f.add(extra);
    for (const ClassInfo* c : Registry::get().all()) { // by name
        f.add(c->name);
        for (const FieldInfo& field : c->fields) {
            f.add(field.name);
            f.add(field.typeName);
            f.add(static_cast<long long>(field.kind));
            for (const std::string& choice : field.choices) f.add(choice);
        }
        // Marks the end of a class, so that the next class's name cannot pass for another field or
        // choice of this one.
        f.add("}");
    }
    return f.h;
}

bool AssetManifest::parse(std::string_view text) {
    AssetManifest m;
    // The entry that stamp and uses lines add to, null until the first file line. It stays valid
    // while the map grows, since unordered_map does not move its elements.
    Entry* last = nullptr;
    bool header = false, haveFingerprint = false;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (!header) {
            if (line != kHeader) return false;
            header = true;
        } else if (line.rfind("fingerprint ", 0) == 0) {
            if (!parseHex(line.substr(12), m.fingerprint)) return false;
            haveFingerprint = true;
        } else if (line.rfind("file ", 0) == 0 && line.size() > 22 && line[21] == ' ') {
            // The hash fills columns 5 to 20, column 21 is a space and the path is the rest of the
            // line, so it may contain spaces.
            std::uint64_t h = 0;
            if (!parseHex(line.substr(5, 16), h)) return false;
            // A path listed twice starts over from an empty entry: the later record wins and keeps
            // none of the earlier uses.
            last = &m.files[std::string(line.substr(22))];
            *last = {};
            last->hash = h;
        } else if (line.rfind("stamp ", 0) == 0 && last) {
            if (!parseStamp(line.substr(6), *last)) return false;
        } else if (line.rfind("uses ", 0) == 0 && last) {
            last->uses.emplace_back(line.substr(5));
        } else if (!line.empty()) {
            // An unknown record fails the whole text, and so does a stamp or uses line ahead of
            // the first file line.
            return false;
        }
    }
    if (!header || !haveFingerprint) return false;
    *this = std::move(m);
    return true;
}

std::string assetStampsFile(const std::string& assetsDir) {
    // "data/assets//" gives "data/assets-stamps.txt"; with the slashes left on, the name would
    // land inside the folder.
    std::string dir = assetsDir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir + "-stamps.txt";
}

bool AssetManifest::takeStamps(const AssetManifest& stamps) {
    if (stamps.fingerprint != fingerprint) return false;
    for (auto& [path, e] : files) {
        const auto it = stamps.files.find(path);
        // A file whose bytes have changed since the stamp was taken has another hash and keeps the
        // stamp it had.
        if (it == stamps.files.end() || it->second.hash != e.hash || it->second.size < 0) continue;
        e.size = it->second.size;
        e.mtime = it->second.mtime;
    }
    return true;
}

std::string AssetManifest::text(bool withStamps) const {
    // The map's order is unspecified, so pointers to its entries are sorted by path to make equal
    // manifests give equal text.
    std::vector<const std::pair<const std::string, Entry>*> sorted;
    auto oneLine = [](const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; };
    for (auto& e : files) // a path that cannot be written on one line is left out (never trusted)
        if (oneLine(e.first) && std::all_of(e.second.uses.begin(), e.second.uses.end(), oneLine)) sorted.push_back(&e);
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
    std::string out = std::string(kHeader) + "\nfingerprint " + hex(fingerprint) + "\n";
    for (auto* e : sorted) {
        out += "file " + hex(e->second.hash) + " " + e->first + "\n";
        if (withStamps && e->second.size >= 0)
            out += "stamp " + std::to_string(e->second.size) + " " + std::to_string(e->second.mtime) + "\n";
        for (const std::string& u : e->second.uses) out += "uses " + u + "\n";
    }
    return out;
}

} // namespace ld
