/*
 * Hands out counted name and tag pairs, so equal pairs of one table share a Rep. A shared Rep is
 * not edited: change() swaps it for another, and the last release() takes it out of its table and
 * frees it.
 */
#include "engine/core/names.h"

#include <utility>

namespace ld {

NameAndTag::Rep* NameAndTag::make(std::string&& name, const std::string* tag, NameTable* table) {
    return table ? table->acquire(std::move(name), tag) : new Rep{std::move(name), tag, nullptr, 1};
}

NameAndTag::NameAndTag(std::string name, const std::string* tag, NameTable* table)
    : rep_(make(std::move(name), tag, table)) {}

void NameAndTag::change(std::string name, const std::string* tag) {
    if (tag == rep_->tag && name == rep_->name) return;
    Rep* old = rep_;
    // The new pair is made before the old is released, so if making it throws, the object still
    // holds its old one.
    rep_ = make(std::move(name), tag, old->table);
    release(old);
}

void NameAndTag::release(Rep* r) {
    if (--r->holders != 0) return;
    // The table's key views the name inside r, so the entry must go before r is deleted.
    if (r->table) r->table->forget(r);
    delete r;
}

NameAndTag::Rep* NameTable::acquire(std::string&& name, const std::string* tag) {
    if (last_ && last_->tag == tag && last_->name == name) {
        ++last_->holders;
        return last_;
    }
    auto it = byKey_.find(Key{name, tag});
    if (it != byKey_.end()) {
        ++it->second->holders;
        return last_ = it->second;
    }
    auto* r = new NameAndTag::Rep{std::move(name), tag, this, 1};
    try {
        // The key must view r->name, which lives as long as the entry; name has been moved from.
        byKey_.emplace(Key{r->name, tag}, r);
    } catch (...) {
        delete r;
        throw;
    }
    return last_ = r;
}

void NameTable::forget(NameAndTag::Rep* r) {
    if (last_ == r) last_ = nullptr;
    byKey_.erase(Key{r->name, r->tag});
}

NameTable::~NameTable() {
    // Pairs still held belong to objects that outlived their engine: they keep their copies.
    for (auto& [key, r] : byKey_) r->table = nullptr;
}

} // namespace ld
