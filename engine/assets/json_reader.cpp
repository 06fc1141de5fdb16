/*
 * Turns JSON text, or a regular file read whole into memory, into an nlohmann document, or into an
 * error with a JSON path and a reason. Text goes first to a strict recursive parser that builds
 * the document directly and gives up without explaining. What it declines goes to nlohmann's event
 * parser, whose callbacks build the document and know where they are. Heavily indented text is
 * tried there with its blanks removed, and a failure is parsed again from the original text, so
 * reported positions match the file. The caller's document is replaced only once a parse has
 * succeeded, so a failed read leaves it as it was.
 */
#include "engine/assets/json_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/core/numbers.h"

namespace ld {
namespace {

using json = nlohmann::json;

/// Builds the document as nlohmann's own reader does, with the depth, duplicate and number
/// checks, and knows the JSON path of the value being read when something is refused.
class CheckedReader {
public:
    // Keeps a reference and writes straight into root, so root must outlive the reader and holds a
    // partial document after a refusal.
    explicit CheckedReader(json& root) : root_(root) {}

    // From here to key() the names and signatures are those nlohmann's sax_parse calls, in
    // document order; returning false stops the parse at once.
    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(json::number_integer_t v) { return put(v); }
    bool number_unsigned(json::number_unsigned_t v) { return put(v); }
    bool number_float(json::number_float_t v, const std::string&) { return put(v); }
    bool string(std::string& v) { return put(v); }
    bool binary(json::binary_t& v) { return put(v); }

    // The size argument is ignored: JSON text does not announce how many elements follow.
    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // Creates the member as null and leaves member_ pointing at it for the value event that
    // follows. The key is recorded before the duplicate test so that the fault's path ends in the
    // repeated name. Refusing differs from nlohmann's own reader, where a later value replaces the
    // earlier one.
    bool key(std::string& k) {
        auto& members = stack_.back()->get_ref<json::object_t&>();
        auto [it, fresh] = members.try_emplace(k);
        keys_.back() = k;
        if (!fresh) return refuse(path(), "duplicate key '" + k + "'");
        member_ = &it->second;
        return true;
    }

    // Called by the library for its own faults. A number too large for a double arrives as
    // out_of_range and is reported by JSON path; a syntax error gets an empty path, as its message
    // carries line and column instead.
    template <typename Exception> bool parse_error(std::size_t byte, const std::string& token, const Exception& e) {
        if constexpr (std::is_same_v<Exception, nlohmann::detail::out_of_range>)
            return refuse(path(), "number out of range: " + token);
        return refuse("", syntaxMessage(byte, e.what()));
    }

    void setText(const std::string* text) { text_ = text; }
    const JsonReadError& error() const { return error_; }

private:
    // Where the next value goes: the root when nothing is open, a new last entry in a list, or the
    // member key() just made. It appends on each call for a list, so it must be called exactly
    // once per value.
    json* slot() {
        if (stack_.empty()) return &root_;
        json& top = *stack_.back();
        if (top.is_array()) return &top.get_ref<json::array_t&>().emplace_back();
        return member_;
    }
    template <typename V> bool put(V&& v) {
        *slot() = json(std::forward<V>(v));
        return true;
    }
    bool open(json::value_t kind) {
        if (stack_.size() >= kMaxJsonDepth)
            return refuse(path(), "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        // Taken only after the depth check, because slot() would add the refused entry to a list
        // and shift the index that path() reports by one.
        json* s = slot();
        *s = json(kind);
        // The pointer stays valid while the container is open: a list grows only when it is on top
        // of the stack, so its last entry cannot be moved while something inside that entry is
        // being built, and map nodes do not move.
        stack_.push_back(s);
        // One key per open container keeps keys_ in step with stack_; for a list the key stays
        // empty and unused.
        keys_.emplace_back();
        return true;
    }
    bool close() {
        stack_.pop_back();
        keys_.pop_back();
        return true;
    }
    bool refuse(std::string at, std::string what) {
        error_ = {std::move(at), std::move(what)};
        return false;
    }
    // The path of the value being read: in a list, the entry after the last one complete.
    std::string path() const {
        std::string p;
        for (std::size_t i = 0; i < stack_.size(); ++i) {
            p += '/';
            if (stack_[i]->is_array()) {
                const std::size_t n = stack_[i]->size();
                // An outer list already holds the entry being filled, so its index is n - 1; the
                // innermost list does not yet hold the value being read, so its index is n. With a
                // repeated "name" in the second object of "objects", the list has size 2 and the
                // path is /objects/1/name.
                p += std::to_string(i + 1 == stack_.size() ? n : n - 1);
            } else {
                p += keys_[i];
            }
        }
        return p;
    }
    std::string syntaxMessage(std::size_t byte, std::string msg) const {
        std::size_t line = 1, col = 1;
        for (std::size_t i = 0; text_ && i + 1 < byte && i < text_->size(); ++i) {
            if ((*text_)[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        // Drops the library's exception id and its own position, which would repeat the line and
        // column given here.
        if (auto p = msg.find("syntax error"); p != std::string::npos) msg = msg.substr(p);
        return "invalid JSON at line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + msg;
    }

    json& root_;
    // Containers still open, outermost first; pointers into root_, not owned.
    std::vector<json*> stack_;
    std::vector<std::string> keys_;
    // Value slot of the latest key; meaningful only between key() and the value that follows it.
    json* member_ = nullptr;
    const std::string* text_ = nullptr;
    JsonReadError error_;
};

// The common case, read fast: a well-formed file of plain values, straight into the document.
// It takes a subset of what CheckedReader takes and builds the same document from it (the same
// number kinds: integers without '-' unsigned, with '-' signed, the rest doubles). Anything else
// (a fault of any kind, a duplicate key, "\u" escapes, numbers at the edge of their kind, a
// byte-order mark) makes it give up, and the checked reader reads the text for its verdict.
class FastReader {
public:
    // Borrows the range, which must outlive the reader; p_ only moves forward and there is no
    // backtracking.
    FastReader(const char* begin, const char* end) : p_(begin), end_(end) {}

    // Only blanks may follow the single top value. On false, out may be half built, so callers
    // must discard it.
    bool document(json& out) {
        if (!value(out, 0)) return false;
        skipSpace();
        return p_ == end_;
    }

private:
    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    bool literal(const char* word, std::size_t n) {
        if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
        p_ += n;
        return true;
    }
    bool value(json& out, std::size_t depth) {
        skipSpace();
        if (p_ == end_) return false;
        switch (*p_) {
        case '{':
            return object(out, depth + 1);
        case '[':
            return array(out, depth + 1);
        case '"': {
            std::string s;
            if (!string(s)) return false;
            out = std::move(s);
            return true;
        }
        case 't':
            // The comma expression stores the value and then yields true, so the result does not
            // depend on the value: "false" is a success too.
            return literal("true", 4) && (out = true, true);
        case 'f':
            return literal("false", 5) && (out = false, true);
        case 'n':
            return literal("null", 4) && (out = nullptr, true);
        default:
            // Any other character lands here, and number() rejects it if it is neither '-' nor a
            // digit. That is also how "[1,]" fails: after the comma, ']' is tried as a number.
            return number(out);
        }
    }
    bool object(json& out, std::size_t depth) {
        // The outermost container has depth 1, so one at exactly kMaxJsonDepth, which the checked
        // reader still accepts, is left to that reader. The test also bounds the recursion.
        if (depth >= kMaxJsonDepth) return false;
        ++p_;
        out = json::object();
        auto& members = out.get_ref<json::object_t&>();
        skipSpace();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        std::string key;
        while (true) {
            skipSpace();
            if (p_ == end_ || *p_ != '"' || !string(key)) return false;
            skipSpace();
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            // The key is moved into the map only when it is new; a duplicate ends the fast read
            // and is named by the checked reader.
            auto [it, fresh] = members.try_emplace(std::move(key));
            if (!fresh || !value(it->second, depth)) return false;
            skipSpace();
            if (p_ == end_) return false;
            if (*p_ == '}') {
                ++p_;
                return true;
            }
            if (*p_++ != ',') return false;
            // string() appends to its argument, and a moved-from string has unspecified contents,
            // so the key must be emptied before the next round.
            key.clear();
        }
    }
    bool array(json& out, std::size_t depth) {
        if (depth >= kMaxJsonDepth) return false;
        ++p_;
        out = json::array();
        auto& items = out.get_ref<json::array_t&>();
        skipSpace();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        while (true) {
            // The reference to the new entry stays good during the nested call, since items grows
            // again only after that call returns.
            if (!value(items.emplace_back(), depth)) return false;
            skipSpace();
            if (p_ == end_) return false;
            if (*p_ == ']') {
                ++p_;
                return true;
            }
            if (*p_++ != ',') return false;
        }
    }
    // A string of printable characters, well-formed UTF-8 and the one-letter escapes.
    bool string(std::string& out) {
        ++p_; // the opening quote
        while (true) {
            // Plain characters are gathered as a run and appended in one go; only an escape or the
            // closing quote interrupts it.
            const char* run = p_;
            while (p_ < end_) {
                const auto c = static_cast<unsigned char>(*p_);
                if (c == '"' || c == '\\' || c < 0x20) break;
                if (c < 0x80) {
                    ++p_;
                } else if (!utf8()) {
                    return false;
                }
            }
            out.append(run, p_);
            if (p_ == end_ || static_cast<unsigned char>(*p_) < 0x20) return false;
            if (*p_++ == '"') return true;
            if (p_ == end_) return false;
            switch (*p_++) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            default:
                return false; // "\u" and anything else: the checked reader's to judge
            }
        }
    }
    // One well-formed UTF-8 sequence of two to four bytes (no overlong forms, no surrogates).
    bool utf8() {
        // Entered with a byte of 0x80 or more at p_. It advances past the sequence, or leaves p_
        // in place and returns false.
        const auto* u = reinterpret_cast<const unsigned char*>(p_);
        const std::size_t left = static_cast<std::size_t>(end_ - p_);
        auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
            return i < left && u[i] >= lo && u[i] <= hi;
        };
        std::size_t n = 0;
        // The narrowed second-byte ranges do the excluding: after E0 it starts at A0 and after F0
        // at 90 (shorter forms exist below), after ED it ends at 9F (surrogates above), after F4
        // at 8F (beyond U+10FFFF). Lead bytes C0, C1 and F5 upwards match no branch, so n stays 0.
        if (u[0] >= 0xC2 && u[0] <= 0xDF)
            n = cont(1) ? 2 : 0;
        else if (u[0] == 0xE0)
            n = cont(1, 0xA0) && cont(2) ? 3 : 0;
        else if ((u[0] >= 0xE1 && u[0] <= 0xEC) || u[0] == 0xEE || u[0] == 0xEF)
            n = cont(1) && cont(2) ? 3 : 0;
        else if (u[0] == 0xED)
            n = cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
        else if (u[0] == 0xF0)
            n = cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
        else if (u[0] >= 0xF1 && u[0] <= 0xF3)
            n = cont(1) && cont(2) && cont(3) ? 4 : 0;
        else if (u[0] == 0xF4)
            n = cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
        p_ += n;
        return n > 0;
    }
    bool digits() {
        const char* start = p_;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        return p_ > start;
    }
    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool number(json& out) {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        if (p_ == end_) return false;
        // A leading zero ends the integer part. In "01" the value 0 is accepted here, and the
        // caller then fails on the '1' where it expects a separator.
        if (*p_ == '0') {
            ++p_;
        } else if (!digits()) {
            return false;
        }
        bool integer = true;
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            if (!digits()) return false;
            integer = false;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (!digits()) return false;
            integer = false;
        }
        if (integer && negative) {
            json::number_integer_t v = 0;
            const auto r = std::from_chars(start, p_, v);
            // An integer that does not fit gives an error code, so 18446744073709551616, one past
            // the unsigned 64-bit maximum, goes to the checked reader, where nlohmann stores it as
            // a double.
            if (r.ec != std::errc() || r.ptr != p_) return false;
            out = v;
        } else if (integer) {
            json::number_unsigned_t v = 0;
            const auto r = std::from_chars(start, p_, v);
            if (r.ec != std::errc() || r.ptr != p_) return false;
            out = v;
        } else {
            double v = 0;
            if (!num::parse(std::string_view(start, static_cast<std::size_t>(p_ - start)), v)) return false;
            out = v;
        }
        return true;
    }

    const char* p_;
    const char* const end_;
};

} // namespace

namespace {

bool parseChecked(const std::string& text, json& out, JsonReadError& error) {
    // Built apart from out, so that a refusal halfway leaves the caller's document untouched.
    json doc;
    CheckedReader reader(doc);
    reader.setText(&text);
    bool ok = false;
    try {
        ok = json::sax_parse(text, &reader);
    } catch (const json::exception& e) { // the reader refuses by returning false; this is a backstop
        error = {"", std::string("cannot be read: ") + e.what()};
        return false;
    }
    if (!ok) {
        error = reader.error();
        if (error.what.empty()) error.what = "invalid JSON";
        return false;
    }
    out = std::move(doc);
    return true;
}

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
// Part of a bare word (number, true, false, null): two such are never joined.
bool isWordChar(char c) {
    return c != '{' && c != '}' && c != '[' && c != ']' && c != ',' && c != ':' && c != '"' && !isSpace(c);
}

// The text without the whitespace between tokens (strings kept as they are; one space stays
// where dropping it would join two words), so "[1 2]" stays as wrong as it was.
std::string compact(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* start = p;
        while (p < end && !isSpace(*p) && *p != '"') ++p;
        out.append(start, p);
        if (p == end) break;
        if (*p == '"') {
            // A string is copied with its quotes. A backslash takes the next byte along, so an
            // escaped quote does not end it; an unterminated string is copied to the end of the
            // text and remains a fault.
            start = p++;
            while (p < end && *p != '"') p += *p == '\\' && p + 1 < end ? 2 : 1;
            if (p < end) ++p;
            out.append(start, p);
        } else {
            while (p < end && isSpace(*p)) ++p;
            // "1 , 2" becomes "1,2", but "1 2" keeps one space; joined, it would pass as the valid
            // number 12.
            if (!out.empty() && p < end && isWordChar(out.back()) && isWordChar(*p)) out += ' ';
        }
    }
    return out;
}

} // namespace

bool parseJsonText(const std::string& text, json& out, JsonReadError& error) {
    if (json doc; FastReader(text.data(), text.data() + text.size()).document(doc)) {
        out = std::move(doc);
        return true;
    }
    // The reader's cost grows with every character, blanks included: a designer's indented file
    // is read without its indentation. Any fault is found again in the text itself, for the
    // exact line and column.
    const std::string tight = compact(text);
    // The compact text is worth a separate parse only if more than about a fifth of the file was
    // blanks: for 1000 bytes, 799 qualifies (799 + 199 = 998) and 800 does not.
    if (tight.size() + tight.size() / 4 < text.size()) {
        if (parseChecked(tight, out, error)) return true;
    }
    return parseChecked(text, out, error);
}

bool readRegularFile(const std::string& fullPath, std::string& text, JsonReadError& error) {
    // Non-blocking, so that a FIFO or a device is refused instead of waited on.
    const int fd = ::open(fullPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since building the message may change errno.
        const int err = errno;
        // ENOTDIR counts as not found too: it means that a leading part of the path is a file
        // rather than a folder.
        error = {"", err == ENOENT || err == ENOTDIR ? "file not found"
                                                     : std::string("cannot be opened: ") + std::strerror(err)};
        return false;
    }
    struct stat st {};
    // Asks the open descriptor rather than the path, so the file checked is the very one read
    // below, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = {"", "not a regular file"};
        return false;
    }
    // The size is fixed here: bytes appended to the file after this point are not read.
    text.assign(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        // A signal may interrupt the read before it delivers anything; that is retried from the
        // same offset.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    return true;
}

// Parsing starts only if the file could be read, so error comes from the step that failed; faults
// of the file itself have an empty JSON path.
bool readJsonFile(const std::string& fullPath, json& out, JsonReadError& error) {
    std::string text;
    return readRegularFile(fullPath, text, error) && parseJsonText(text, out, error);
}

} // namespace ld
