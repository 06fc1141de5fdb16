#include "engine/core/names.h"

#include <utility>

namespace ld {

SharedName::SharedName(std::string text, NameTable* table)
    : rep_(table ? table->acquire(std::move(text)) : new Rep{std::move(text), nullptr, 1}) {}

void SharedName::assign(std::string text) {
    if (text == rep_->text) return;
    Rep* old = rep_;
    rep_ = old->table ? old->table->acquire(std::move(text)) : new Rep{std::move(text), nullptr, 1};
    release(old);
}

void SharedName::release(Rep* r) {
    if (--r->holders != 0) return;
    if (r->table) r->table->forget(r);
    delete r;
}

SharedName::Rep* NameTable::acquire(std::string&& text) {
    if (last_ && last_->text == text) {
        ++last_->holders;
        return last_;
    }
    auto it = byText_.find(text);
    if (it != byText_.end()) {
        ++it->second->holders;
        return last_ = it->second;
    }
    auto* r = new SharedName::Rep{std::move(text), this, 1};
    try {
        byText_.emplace(r->text, r);
    } catch (...) {
        delete r;
        throw;
    }
    return last_ = r;
}

void NameTable::forget(SharedName::Rep* r) {
    if (last_ == r) last_ = nullptr;
    byText_.erase(r->text);
}

NameTable::~NameTable() {
    // Names still held belong to objects that outlived their engine: they keep their copies.
    for (auto& [text, r] : byText_) r->table = nullptr;
}

} // namespace ld
