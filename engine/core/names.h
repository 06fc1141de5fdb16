// Objects' names, shared: the objects of one engine that bear the same name ("Wheel", a
// template's copies) keep one copy of it, counted, freed with the last of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ld {

class NameTable;

/// One name, as an object holds it: a pointer to the shared copy.
class SharedName {
public:
    /// In the table (shared with the names there like it) or, with no table, a copy of its own.
    SharedName(std::string text, NameTable* table);
    ~SharedName() { release(rep_); }
    SharedName(const SharedName&) = delete;
    SharedName& operator=(const SharedName&) = delete;

    const std::string& str() const { return rep_->text; }
    /// Takes another name, from the same table.
    void assign(std::string text);

private:
    friend class NameTable;
    struct Rep {
        std::string text;
        NameTable* table;
        std::uint32_t holders;
    };
    static void release(Rep* r);
    Rep* rep_;
};

/// The names of one engine's objects, one copy each. Used from the engine's thread only.
class NameTable {
public:
    NameTable() = default;
    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;
    ~NameTable();
    /// Distinct names held.
    std::size_t size() const { return byText_.size(); }

private:
    friend class SharedName;
    SharedName::Rep* acquire(std::string&& text);
    void forget(SharedName::Rep* r);
    std::unordered_map<std::string_view, SharedName::Rep*> byText_;
    SharedName::Rep* last_ = nullptr; ///< the name taken last: objects made in a row often share it
};

} // namespace ld
