// Objects' names and tags, shared: the objects of one engine that bear the same name and tag
// ("Wheel", "Untagged"; a template's copies) keep one copy of the pair, counted, freed with the
// last of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ld {

class NameTable;

/// An object's name and tag, as the object holds them: a pointer to the shared pair.
class NameAndTag {
public:
    /// In the table (shared with the pairs there like it) or, with no table, a pair of its own.
    /// `tag` is the process's one copy of the tag (sharedTag).
    NameAndTag(std::string name, const std::string* tag, NameTable* table);
    ~NameAndTag() { release(rep_); }
    NameAndTag(const NameAndTag&) = delete;
    NameAndTag& operator=(const NameAndTag&) = delete;

    const std::string& name() const { return rep_->name; }
    const std::string& tag() const { return *rep_->tag; }
    /// Takes another name or tag (from the same table).
    void setName(std::string name) { change(std::move(name), rep_->tag); }
    void setTag(const std::string* tag) { change(rep_->name, tag); }

private:
    friend class NameTable;
    struct Rep {
        std::string name;
        const std::string* tag;
        NameTable* table;
        std::uint32_t holders;
    };
    static Rep* make(std::string&& name, const std::string* tag, NameTable* table);
    void change(std::string name, const std::string* tag);
    static void release(Rep* r);
    Rep* rep_;
};

/// The names and tags of one engine's objects, one copy of each pair. Used from the engine's
/// thread only.
class NameTable {
public:
    NameTable() = default;
    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;
    ~NameTable();
    /// Distinct pairs held.
    std::size_t size() const { return byKey_.size(); }

private:
    friend class NameAndTag;
    struct Key {
        std::string_view name;
        const std::string* tag;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<std::string_view>()(k.name) ^ (std::hash<const void*>()(k.tag) * 0x9e3779b97f4a7c15ull);
        }
    };
    NameAndTag::Rep* acquire(std::string&& name, const std::string* tag);
    void forget(NameAndTag::Rep* r);
    std::unordered_map<Key, NameAndTag::Rep*, KeyHash> byKey_;
    NameAndTag::Rep* last_ = nullptr; ///< the pair taken last: objects made in a row often share it
};

} // namespace ld
