// The JSON reader: the fast path for well-formed files must build exactly the document the
// checked reader builds (same values, same number kinds, same bits), and leave every fault to
// the checked reader.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine/assets/json_reader.h"

namespace {

using nlohmann::json;

/// Same structure, keys, kinds and values; doubles compared bit for bit.
::testing::AssertionResult sameDocument(const json& a, const json& b, const std::string& at = "") {
    // Kinds come first because nlohmann's == takes an integer and a float of equal value as equal,
    // which would hide a wrong number kind.
    if (a.type() != b.type())
        return ::testing::AssertionFailure() << at << ": " << a.type_name() << " against " << b.type_name() << " ("
                                             << a.dump() << " / " << b.dump() << ")";
    if (a.is_structured()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": sizes differ";
        // The two iterators advance together, which the size check above makes safe to do. Objects
        // are kept sorted by key, so equal documents pair up whatever order their text had.
        auto i = a.begin();
        auto j = b.begin();
        for (std::size_t n = 0; i != a.end(); ++i, ++j, ++n) {
            const std::string key = a.is_object() ? i.key() : std::to_string(n);
            if (a.is_object() && i.key() != j.key()) return ::testing::AssertionFailure() << at << ": key " << key;
            // The path grows on the way down, as in "/object/name", so a failure names the exact
            // place.
            if (auto r = sameDocument(*i, *j, at + "/" + key); !r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (a.is_number_float()) {
        const double x = a.get<double>(), y = b.get<double>();
        // Comparing bytes tells -0.0 from 0.0, which == would accept as equal.
        if (std::memcmp(&x, &y, sizeof x) != 0) return ::testing::AssertionFailure() << at << ": " << x << " / " << y;
        return ::testing::AssertionSuccess();
    }
    if (a != b) return ::testing::AssertionFailure() << at << ": " << a.dump() << " / " << b.dump();
    return ::testing::AssertionSuccess();
}

TEST(JsonReader, BuildsTheDocumentOfTheReferenceReader) {
    // Number limits are taken on both sides: 18446744073709551615 is the largest unsigned 64-bit
    // integer and the next one up must become a double, as must the one below
    // -9223372036854775808. 1e-400 underflows to zero and 5e-324 is the smallest subnormal double.
    const char* const texts[] = {
        R"({"object": {"name": "A", "children": [], "components": [{}]}})",
        " \t\r\n[1, -1, 0, -0, 1.5, -0.0, 1e5, 1E-5, 2.5e+3, 0.1, 0.05999999865889549, 3.4028234663852886e38]\n",
        "[18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809]",
        "[1e-400, 5e-324, 123456789012345678901234567890]",
        R"(["", "plain", "a\"b\\c\/d\be\ff\ng\rh\ti", "caf\u00e9", "\ud83d\ude00", "\u0000"])",
        "[\"caf\xC3\xA9\", \"\xE2\x82\xAC\", \"\xF0\x9F\x98\x80\", \"\xEF\xBF\xBD\"]",
        "{\"\": true, \"b\": false, \"c\": null, \"d\": {\"e\": [[[{}]]]}}",
        "\xEF\xBB\xBF{\"bom\": 1}",
        "7",
        "\"alone\"",
    };
    for (const char* text : texts) {
        json got;
        ld::JsonReadError error;
        // A text that fails to parse ends the test, since got would hold nothing to compare.
        ASSERT_TRUE(ld::parseJsonText(text, got, error)) << text << ": " << error.what;
        EXPECT_TRUE(sameDocument(got, json::parse(text))) << text;
    }
}

TEST(JsonReader, LeavesEveryFaultToTheCheckedReader) {
    struct Case {
        const char* text;
        const char* what; ///< part of the fault's text
    };
    // The first case also pins the position: in "[01]" the number ends after the 0, so the 1 at
    // column 3 is the unexpected character. Most others check just the kind of fault.
    const Case cases[] = {
        {"[01]", "invalid JSON at line 1, column 3"},
        {"[1.]", "invalid JSON"},
        {"[-]", "invalid JSON"},
        {"[.5]", "invalid JSON"},
        {"[1e]", "invalid JSON"},
        {"[1 2]", "invalid JSON"},
        {"[1,]", "invalid JSON"},
        {"{\"a\": 1,}", "invalid JSON"},
        {"[tru]", "invalid JSON"},
        {"{\"a\" 1}", "invalid JSON"},
        {"[1] [2]", "invalid JSON"},
        {"", "invalid JSON"},
        {"[\"tab\there\"]", "invalid JSON"},
        {"[\"\\x\"]", "invalid JSON"},
        {"[\"open", "invalid JSON"},
        {"[\"\xC0\xAF\"]", "invalid JSON"},         // overlong
        {"[\"\xED\xA0\x80\"]", "invalid JSON"},     // a surrogate
        {"[\"\xF4\x90\x80\x80\"]", "invalid JSON"}, // beyond U+10FFFF
        {"[\"\xE2\x82\"]", "invalid JSON"},         // cut short
        {"{\"a\": 1, \"a\": 2}", "duplicate key 'a'"},
        {"[1e999]", "number out of range: 1e999"},
    };
    for (const Case& c : cases) {
        json got;
        ld::JsonReadError error;
        EXPECT_FALSE(ld::parseJsonText(c.text, got, error)) << c.text;
        // A substring match, so the rest of the message may change freely.
        EXPECT_NE(error.what.find(c.what), std::string::npos) << c.text << ": " << error.what;
    }
    // One level too many, with each bracket closed, so the depth is the sole fault. The text at
    // exactly kMaxJsonDepth below must pass, which fixes the limit from both sides.
    std::string deep(ld::kMaxJsonDepth + 1, '[');
    deep += std::string(ld::kMaxJsonDepth + 1, ']');
    json got;
    ld::JsonReadError error;
    EXPECT_FALSE(ld::parseJsonText(deep, got, error));
    EXPECT_NE(error.what.find("nested deeper than"), std::string::npos) << error.what;
    const std::string ok = std::string(ld::kMaxJsonDepth, '[') + std::string(ld::kMaxJsonDepth, ']');
    EXPECT_TRUE(ld::parseJsonText(ok, got, error)) << error.what;
}

} // namespace
