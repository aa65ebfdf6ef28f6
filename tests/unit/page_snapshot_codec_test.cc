/*
 * Tests the JSON codec that carries a completion message (a URL, an optional tree of document
 * snapshots with named frames, and an origin lineage) between the page side and this side.
 * RichMessage builds a message that touches every field with awkward text. The round-trip test
 * encodes it and expects the decoded result to be equal. The other tests feed hand-written JSON to
 * DecodeCompletion to check what it accepts, what it refuses, and where frame nesting and lineage
 * length are capped.
 */
#include "bridge/page_snapshot_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace pellomar {
namespace {

// Builds a three-level tree: top has no body and two frames, and mainFrame holds its own inner
// frame. The strings include non-ASCII text, quotes, backslashes, control characters, an empty id,
// a "__proto__" id and an input with no value.
CompletionMessage RichMessage() {
  DocumentSnapshot order;
  order.url = u"http://shop.test/member/main/order.asp?id=7";
  order.body_html = u"<p class=\"x\">\u83dc\u5355 &amp; \\ \"q\"\n\t</p>";
  order.values_by_id = {{u"Shop", u"\u5c0f\u9986"}, {u"__proto__", u"p"}, {u"", u""}};
  order.inputs = {{u"checkbox", true, u"1|\u9c7c|12.5"},
                  {u"radio", false, std::nullopt},
                  {u"text", false, u""}};
  DocumentSnapshot lonely;
  lonely.url = u"about:blank";
  // Lone high and low surrogates, an embedded NUL and U+001F check that text which is not valid
  // UTF-16, or which needs escaping, comes back unchanged.
  lonely.body_html = std::u16string(
                         u"a\xd800"
                         u"b\xdc00") +
                     char16_t{0} + u"\x1f";
  order.frames[u"inner"] = lonely;

  DocumentSnapshot top;
  top.url = u"http://shop.test/member/index.asp";
  top.body_html = std::nullopt;  // a frameset has no body
  top.frames[u"mainFrame"] = order;
  // Indexing frames by a new name creates a default snapshot, so this frame has only a url and a
  // body.
  top.frames[u"middleFrame"].url = u"http://shop.test/member/main/print.asp";
  top.frames[u"middleFrame"].body_html = u"1,";
  return {
      u"http://shop.test/member/main/print.asp", top, {u"null", std::nullopt, u"http://shop.test"}};
}

TEST(PageSnapshotCodec, RoundTripsEveryField) {
  // Besides the rich message, a message with no top and an empty lineage, and a
  // default-constructed message, must also come back equal.
  const CompletionMessage messages[] = {RichMessage(), {u"http://x.test/", std::nullopt, {}}, {}};
  for (const CompletionMessage& message : messages) {
    const std::string json = EncodeCompletion(message);
    const auto decoded = DecodeCompletion(json);
    ASSERT_TRUE(decoded) << json;
    EXPECT_EQ(*decoded, message) << json;
  }
}

// What the page side's JSON.stringify writes: raw UTF-8, escaped lone
// surrogates, keys in any order, and possibly members this side ignores.
TEST(PageSnapshotCodec, ReadsBrowserOutput) {
  const auto decoded = DecodeCompletion(
      " {\"extra\":{\"a\":[1,-2.5e+3,true,null,\"s\"]}, \"top\" : {\"frames\":[],"
      "\"inputs\":[ [\"checkbox\", true,\"\xe9\xb1\xbc\\ud83d\" ],[\"radio\",false,null]],"
      "\"values\":[[\"a\",\"first\"],[\"a\",\"second\"]],\"body\":\"\\u00e9\\/\",\"url\":\"u\"},"
      "\"url\":\"\xe4\xb8\xad\"}\n");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->url, u"\u4e2d");
  ASSERT_TRUE(decoded->top);
  EXPECT_EQ(decoded->top->body_html, u"\u00e9/");
  ASSERT_EQ(decoded->top->inputs.size(), 2u);
  EXPECT_EQ(decoded->top->inputs[0],
            (InputSnapshot{u"checkbox", true, std::u16string(u"\u9c7c") + char16_t{0xd83d}}));
  EXPECT_EQ(decoded->top->inputs[1], (InputSnapshot{u"radio", false, std::nullopt}));
  ASSERT_NE(decoded->top->ValueOf(u"a"), nullptr);
  EXPECT_EQ(*decoded->top->ValueOf(u"a"), u"first");  // the first element of an id wins
}

// Keys are compared as the text they spell: escapes in a key are read, a
// key of other characters is one this side does not know; strings mix raw
// UTF-8, escapes and malformed bytes (each a U+FFFD).
TEST(PageSnapshotCodec, ReadsKeysAsTheTextTheySpell) {
  const auto decoded = DecodeCompletion(
      "{\"\\u0075rl\":\"a\\\"\xe4\xb8\xad\\n\xff\xf0\x9f\x90\x9f\",\"url\\u00e9\":\"ignored\","
      "\"\xe4\xb8\xad\":1,\"top\":null,\"origins\":[\"o\"]}");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->url, u"a\"\u4e2d\n\ufffd\U0001f41f");
  // A top of null reads as no snapshot rather than as an error.
  EXPECT_EQ(decoded->origins, (OriginLineage{u"o"}));
  EXPECT_FALSE(decoded->top);
}

TEST(PageSnapshotCodec, RefusesMalformedText) {
  // Each case breaks one rule: a root that is not an object, unterminated or trailing text, a
  // stray or missing comma, a wrong member type, a raw control character, a bad escape, an input
  // that is not a three-element array of type, bool and string-or-null, a value that is not a
  // pair, a null frame, a bad number or literal even in an ignored member, or a lineage that is
  // not an array.
  const char* const cases[] = {
      "",
      "null",
      "[]",
      "{\"url\":\"a\"",
      "{\"url\":\"a\"}x",
      "{\"url\":\"a\",}",
      "{\"url\":\"a\" \"top\":null}",
      "{\"url\":1}",
      "{\"url\":\"a\x01\"}",
      "{\"url\":\"\\x\"}",
      "{\"url\":\"\\u12g4\"}",
      "{\"url\":\"\\u12\"}",
      "{\"url\":\"a\",\"top\":{\"body\":5}}",
      "{\"url\":\"a\",\"top\":{\"inputs\":[[\"checkbox\",\"yes\",null]]}}",
      "{\"url\":\"a\",\"top\":{\"inputs\":[[\"checkbox\",true]]}}",
      "{\"url\":\"a\",\"top\":{\"inputs\":[[\"checkbox\",true,null,1]]}}",
      "{\"url\":\"a\",\"top\":{\"inputs\":[{\"type\":\"checkbox\",\"checked\":true}]}}",
      "{\"url\":\"a\",\"top\":{\"values\":[[\"id\"]]}}",
      "{\"url\":\"a\",\"top\":{\"values\":[[\"id\",\"v\",\"w\"]]}}",
      "{\"url\":\"a\",\"top\":{\"frames\":[[\"f\",null]]}}",
      "{\"url\":\"a\",\"x\":-}",
      "{\"url\":\"a\",\"x\":1.}",
      "{\"url\":\"a\",\"x\":tru}",
      "{\"url\":\"a\",\"origins\":[1]}",
      "{\"url\":\"a\",\"origins\":\"http://shop.test\"}",
  };
  for (const char* text : cases) EXPECT_FALSE(DecodeCompletion(text)) << text;
}

TEST(PageSnapshotCodec, RefusesEveryTruncation) {
  const std::string json = EncodeCompletion(RichMessage());
  // Every proper prefix, including the empty one, must fail, because the root object only closes
  // at the last byte.
  for (size_t n = 0; n < json.size(); ++n) {
    EXPECT_FALSE(DecodeCompletion(std::string_view(json).substr(0, n))) << n;
  }
}

TEST(PageSnapshotCodec, BoundsNesting) {
  auto nested_frames = [](int depth) {
    std::string json = "{\"url\":\"a\",\"top\":";
    for (int i = 0; i < depth; ++i) json += "{\"url\":\"f\",\"frames\":[[\"f\",";
    json += "{\"url\":\"leaf\"}";
    for (int i = 0; i < depth; ++i) json += "]]}";
    return json + "}";
  };
  // Wraps the leaf in depth frame levels below top, so kMaxFrameDepth levels pass and one more is
  // refused.
  EXPECT_TRUE(DecodeCompletion(nested_frames(kMaxFrameDepth)));
  EXPECT_FALSE(DecodeCompletion(nested_frames(kMaxFrameDepth + 1)));

  auto lineage = [](std::size_t size) {
    std::string json = "{\"url\":\"a\",\"origins\":[null";
    for (std::size_t i = 1; i < size; ++i) json += ",null";
    return json + "]}";
  };
  // lineage(size) writes exactly size null entries: one before the loop and size-1 inside it.
  EXPECT_TRUE(DecodeCompletion(lineage(kMaxLineage)));
  EXPECT_FALSE(DecodeCompletion(lineage(kMaxLineage + 1)));

  // Unknown members nested far deeper than any page produces: refused, no
  // stack overflow.
  const std::string deep = "{\"x\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
  EXPECT_FALSE(DecodeCompletion(deep));
}

}  // namespace
}  // namespace pellomar
