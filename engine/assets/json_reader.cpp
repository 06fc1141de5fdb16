#include "engine/assets/json_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <type_traits>
#include <vector>

namespace ld {
namespace {

using json = nlohmann::json;

/// Builds the document as nlohmann's own reader does, with the depth, duplicate and number
/// checks, and knows the JSON path of the value being read when something is refused.
class CheckedReader {
public:
    explicit CheckedReader(json& root) : root_(root) {}

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(json::number_integer_t v) { return put(v); }
    bool number_unsigned(json::number_unsigned_t v) { return put(v); }
    bool number_float(json::number_float_t v, const std::string&) { return put(v); }
    bool string(std::string& v) { return put(v); }
    bool binary(json::binary_t& v) { return put(v); }

    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& k) {
        auto& members = stack_.back()->get_ref<json::object_t&>();
        auto [it, fresh] = members.try_emplace(k);
        keys_.back() = k;
        if (!fresh) return refuse(path(), "duplicate key '" + k + "'");
        member_ = &it->second;
        return true;
    }

    template <typename Exception> bool parse_error(std::size_t byte, const std::string& token, const Exception& e) {
        if constexpr (std::is_same_v<Exception, nlohmann::detail::out_of_range>)
            return refuse(path(), "number out of range: " + token);
        return refuse("", syntaxMessage(byte, e.what()));
    }

    void setText(const std::string* text) { text_ = text; }
    const JsonReadError& error() const { return error_; }

private:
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
        json* s = slot();
        *s = json(kind);
        stack_.push_back(s);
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
        if (auto p = msg.find("syntax error"); p != std::string::npos) msg = msg.substr(p);
        return "invalid JSON at line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + msg;
    }

    json& root_;
    std::vector<json*> stack_;
    std::vector<std::string> keys_;
    json* member_ = nullptr;
    const std::string* text_ = nullptr;
    JsonReadError error_;
};

} // namespace

namespace {

bool parseChecked(const std::string& text, json& out, JsonReadError& error) {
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
            start = p++;
            while (p < end && *p != '"') p += *p == '\\' && p + 1 < end ? 2 : 1;
            if (p < end) ++p;
            out.append(start, p);
        } else {
            while (p < end && isSpace(*p)) ++p;
            if (!out.empty() && p < end && isWordChar(out.back()) && isWordChar(*p)) out += ' ';
        }
    }
    return out;
}

} // namespace

bool parseJsonText(const std::string& text, json& out, JsonReadError& error) {
    // The reader's cost grows with every character, blanks included: a designer's indented file
    // is read without its indentation. Any fault is found again in the text itself, for the
    // exact line and column.
    const std::string tight = compact(text);
    if (tight.size() + tight.size() / 4 < text.size()) {
        if (parseChecked(tight, out, error)) return true;
    }
    return parseChecked(text, out, error);
}

bool readRegularFile(const std::string& fullPath, std::string& text, JsonReadError& error) {
    // Non-blocking, so that a FIFO or a device is refused instead of waited on.
    const int fd = ::open(fullPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        error = {"", err == ENOENT || err == ENOTDIR ? "file not found"
                                                     : std::string("cannot be opened: ") + std::strerror(err)};
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = {"", "not a regular file"};
        return false;
    }
    text.assign(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    return true;
}

bool readJsonFile(const std::string& fullPath, json& out, JsonReadError& error) {
    std::string text;
    return readRegularFile(fullPath, text, error) && parseJsonText(text, out, error);
}

} // namespace ld
