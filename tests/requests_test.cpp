/*
 * Checks how raw request text becomes values the program can act on: Range headers, asset URIs,
 * command calls with an optional Base64 byte part, and the Base64 decoder. Expected failures are
 * ordinary results here, not exceptions: a range kind, an empty optional, or the string
 * alternative of the variant from parse_call. Most tests walk a table of inputs and name the
 * failing entry in the message.
 */
#include "app/requests.hpp"
#include "util/base64.hpp"

#include <gtest/gtest.h>

namespace {

using Kind = app::RangeRequest::Kind;

TEST(ParseRange, AgainstATenByteFile) {
    struct Case {
        std::optional<std::string_view> header;
        Kind kind;
        // Both ends are inclusive offsets, and they are compared only for Partial; the zeros in
        // other rows are fillers.
        std::uint64_t first, last;
    };
    // With ten bytes the last offset is 9. A suffix counts from the end, so "-3" starts at 10 - 3
    // = 7, and "-30" is cut to the whole file but stays Partial. An end past the file is cut to 9,
    // while a start at 10 is Unsatisfiable. Malformed, reversed or multiple ranges and other units
    // fall back to Whole.
    const Case cases[] = {
        {std::nullopt, Kind::Whole, 0, 0},
        {"bytes=0-3", Kind::Partial, 0, 3},
        {"bytes=4-", Kind::Partial, 4, 9},
        {"bytes=-3", Kind::Partial, 7, 9},
        {"bytes=-30", Kind::Partial, 0, 9},
        {"bytes=5-100", Kind::Partial, 5, 9},
        {" bytes = 2 - 2 ", Kind::Whole, 0, 0},  // spaces after the unit are not valid syntax
        {"bytes=10-", Kind::Unsatisfiable, 0, 0},
        {"bytes=-0", Kind::Unsatisfiable, 0, 0},
        {"bytes=5-2", Kind::Whole, 0, 0},
        {"bytes=0-1,4-5", Kind::Whole, 0, 0},
        {"items=0-1", Kind::Whole, 0, 0},
        {"bytes=a-b", Kind::Whole, 0, 0},
    };
    for (const auto& c : cases) {
        auto r = app::parse_range(c.header, 10);
        EXPECT_EQ(r.kind, c.kind) << c.header.value_or("<none>");
        if (c.kind == Kind::Partial) {
            EXPECT_EQ(r.range.first, c.first) << *c.header;
            EXPECT_EQ(r.range.last, c.last) << *c.header;
        }
    }
    // Offset 0 is already past the end when the length is zero, so even the widest open range
    // cannot be met.
    EXPECT_EQ(app::parse_range("bytes=0-", 0).kind, Kind::Unsatisfiable) << "an empty file has no bytes to give";
}

TEST(AssetPath, IsTheWholePercentEncodedComponent) {
    // One slash after the host is a separator, and what follows must decode to an absolute path.
    // That is why a second plain slash works like %2F and "relative.png" is refused. Query and
    // fragment are dropped. An encoded NUL, a cut-off escape, another host or another scheme gives
    // no path.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"asset://localhost/%2Fhome%2Fu%2Fmy%20notes%2F%E5%9B%BE.png", "/home/u/my notes/图.png"},
        {"asset://localhost/%2Ftmp%2Fa.png?v=2#x", "/tmp/a.png"},
        {"asset://localhost//tmp/plain.png", "/tmp/plain.png"},
        {"asset://localhost/relative.png", std::nullopt},
        {"asset://localhost/%2Ftmp%2Fa%00.png", std::nullopt},
        {"asset://localhost/%2Ftmp%2Fbad%2", std::nullopt},
        {"asset://other/%2Ftmp%2Fa.png", std::nullopt},
        {"zuvra://localhost/%2Ftmp", std::nullopt},
    };
    for (const auto& [uri, path] : cases) EXPECT_EQ(app::asset_path_from_uri(uri), path) << uri;
}

TEST(ParseCall, ArgumentsAndByteParts) {
    auto plain = app::parse_call("stat_files", R"({"paths":["a"]})", std::nullopt);
    ASSERT_TRUE(std::holds_alternative<app::Call>(plain));
    EXPECT_EQ(std::get<app::Call>(plain).name, "stat_files");
    EXPECT_EQ(std::get<app::Call>(plain).args["paths"][0], "a");
    EXPECT_FALSE(std::get<app::Call>(plain).bytes.has_value()) << "no byte part given, none made up";

    // "AQD/" holds digits 0, 16, 3 and 63, whose 24 bits regroup into the bytes 01 00 ff.
    auto with_bytes = app::parse_call("fs|write_file", R"({"path":"/x"})", "AQD/");
    ASSERT_TRUE(std::holds_alternative<app::Call>(with_bytes));
    const auto& call = std::get<app::Call>(with_bytes);
    EXPECT_EQ(call.name, "fs|write_file");
    EXPECT_EQ(call.args["path"], "/x");
    ASSERT_TRUE(call.bytes.has_value());
    EXPECT_EQ(*call.bytes, (std::vector<std::uint8_t>{0x01, 0x00, 0xff}));

    // An empty byte part is one, not a missing one.
    auto empty_part = app::parse_call("fs|write_file", R"({"path":"/x"})", "");
    ASSERT_TRUE(std::holds_alternative<app::Call>(empty_part));
    ASSERT_TRUE(std::get<app::Call>(empty_part).bytes.has_value());
    EXPECT_TRUE(std::get<app::Call>(empty_part).bytes->empty());

    // Empty argument text counts as an empty object, not as a JSON error, so a command without
    // arguments needs no body.
    auto empty = app::parse_call("app_version", "", std::nullopt);
    ASSERT_TRUE(std::holds_alternative<app::Call>(empty));
    EXPECT_EQ(std::get<app::Call>(empty).args, app::json::object());

    // Each entry breaks one part and leaves the others acceptable, so the message shows which
    // check refused it. "AQ=D" has padding before a digit.
    const std::pair<std::variant<app::Call, std::string>, std::string> refused[] = {
        {app::parse_call("app_version", "{oops", std::nullopt), "命令参数不是有效的 JSON"},
        {app::parse_call("", "{}", std::nullopt), "命令名无效"},
        {app::parse_call("fs|write_file", "{}", "AQ=D"), "命令的字节部分不是有效的 Base64"},
    };
    for (const auto& [parsed, text] : refused) {
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
        EXPECT_EQ(std::get<std::string>(parsed), text);
    }
}

TEST(Base64, EveryLengthRoundTripsAndOnlyCanonicalTextDecodes) {
    // Grows by one byte at the end of each round, so round n encodes n bytes, starting with none.
    // The byte added in round 6 is 258 cut to eight bits, 0x02.
    std::vector<std::uint8_t> bytes;
    for (int length = 0; length <= 7; ++length) {
        const std::string text =
            util::encode_base64(bytes, util::Base64Alphabet::Standard, util::Base64Padding::Padded);
        EXPECT_EQ(text.size(), std::size_t((length + 2) / 3 * 4));
        EXPECT_EQ(app::decode_base64(text), bytes) << text;
        bytes.push_back(std::uint8_t(0xf0 + length * 3));
    }
    // Stray bits are nonzero bits left over after the last whole byte. In "TR==" the R is 17, or
    // 010001, and its low four bits belong to no byte; accepting it would let two texts decode to
    // the same bytes.
    for (const char* bad : {"TWF", "TWFu=", "TW=u", "T===", "TW\nFu", "TW-_", "TWF=" /* stray bits */, "TR==",
                            "TWFu TWFu", "====", "TQ=\0"}) {
        EXPECT_EQ(app::decode_base64(bad), std::nullopt) << bad;
    }
}

// The innermost pair is empty: depth 2 with brackets gives "[[]]".
std::string nested(std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
}

TEST(ParseCall, RefusesArgumentsNestedTooDeep) {
    // Taken from the program, so the first cases stay exactly at and one past the limit if it
    // changes.
    const std::size_t limit = app::kMaxArgumentDepth;
    // The argument object itself is the first level.
    const std::string at_limit = "{\"payload\":" + nested(limit - 1, '[', ']') + "}";
    auto fine = app::parse_call("event|emit", at_limit, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<app::Call>(fine));

    // The refusal names the top-level argument that holds the deep value, not the first key or an
    // inner one: "event" comes first in one case, and the inner "a" keys are never named. A bare
    // array has no such key, so its name is empty.
    const std::string refusal = "invalid args `payload` for command `event|emit`: nested deeper than " +
                                std::to_string(limit) + " levels";
    struct Case {
        const char* what;
        std::string body;
        std::string expected;
    };
    // The unclosed case is also invalid JSON, yet it must give the depth refusal, so the limit has
    // to act before the end of the text is reached.
    const Case cases[] = {
        {"one level too deep", "{\"event\":\"x\",\"payload\":" + nested(limit, '[', ']') + "}", refusal},
        // Far deeper than any stack could copy or print: refused while reading, before a value exists.
        {"two hundred thousand arrays", "{\"payload\":" + nested(200000, '[', ']') + "}", refusal},
        {"unclosed", "{\"payload\":" + std::string(200000, '['), refusal},
        {"objects", "{\"payload\":" + [] {
             std::string s;
             // 300 objects inside the outer one make 301 levels, so this case relies on the limit
             // being lower than that.
             for (int i = 0; i < 300; ++i) s += "{\"a\":";
             s += "1";
             return s + std::string(300, '}');
         }() + "}", refusal},
        {"a bare array", nested(200000, '[', ']'),
         "invalid args `` for command `event|emit`: nested deeper than " + std::to_string(limit) + " levels"},
    };
    for (const Case& c : cases) {
        auto parsed = app::parse_call("event|emit", c.body, std::nullopt);
        // Stops the test before std::get could throw on a call that was wrongly accepted.
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.what;
        EXPECT_EQ(std::get<std::string>(parsed), c.expected) << c.what;
    }
}

}  // namespace
