#include "platform/cups/escpos_receipt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "tests/printing/receipt_fixture.h"
#include "tests/support/escpos_text.h"
#include "tests/support/pdf_words.h"

namespace pellomar {
namespace {

using testing::ColumnsOf;
using testing::EscPosLines;
using testing::Gb18030ToUtf8;

std::vector<std::u16string> Utf16Lines(const std::vector<std::string>& lines) {
  std::vector<std::u16string> out;
  for (const std::string& line : lines) out.push_back(Utf8ToUtf16(line));
  return out;
}

TEST(EscPosReceiptTest, BytesAreTheFrameAroundGb18030Lines) {
  const EscPosReceipt receipt = EncodeEscPosReceipt({u"单号:A1", u"", u"期待您再次光临！"});
  ASSERT_TRUE(receipt.ok()) << receipt.error;
  EXPECT_EQ(receipt.bytes,
            std::string("\x1b\x40\x1c\x26"
                        "\xb5\xa5\xba\xc5:A1\n"
                        "\n"
                        "\xc6\xda\xb4\xfd\xc4\xfa\xd4\xd9\xb4\xce\xb9\xe2\xc1\xd9\xa3\xa1\n"
                        "\n\n\n\x1d\x56\x42\x00",
                        4 + 8 + 1 + 17 + 7));
  EXPECT_TRUE(receipt.replaced.empty());
}

TEST(EscPosReceiptTest, EveryLineKeepsItsTextAndItsColumns) {
  const std::vector<std::string> lines = testing::SampleReceipt("A-1027");
  const EscPosReceipt receipt = EncodeEscPosReceipt(Utf16Lines(lines));
  ASSERT_TRUE(receipt.ok()) << receipt.error;
  const auto printed = EscPosLines(receipt.bytes);
  ASSERT_TRUE(printed);
  ASSERT_EQ(printed->size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(Gb18030ToUtf8((*printed)[i]), lines[i]);
    EXPECT_EQ(static_cast<int>((*printed)[i].size()), ColumnsOf(lines[i])) << lines[i];
  }
}

// What has no one- or two-byte form keeps its columns. The spaces locales
// put in dates and amounts print as what they are, one column of space, and
// are not reported; other characters get the two-column stand-in, and
// characters the printer would obey print as spaces; both are reported.
TEST(EscPosReceiptTest, WhatHasNoShortFormKeepsItsColumns) {
  const struct {
    std::u16string line;
    std::string printed;
    std::string replaced;  // the first report; empty for none
  } cases[] = {
      {u"12/13/26, 3:52\u202fPM", "12/13/26, 3:52 PM", ""},  // a date in en-US
      {u"1\u202f234,50", "1 234,50", ""},                    // an amount in fr-FR
      {u"1\u00a0234,50", "1 234,50", ""},                    // and in older locale data
      {u"\u2009x\u2007y\u205f", " x y ", ""},
      {u"大厅\u3000A08", "大厅　A08", ""},  // the ideographic space has its own two bytes
      {u"冷面한식  1碗", "冷面？？  1碗", "U+D55C in line 1"},         // Hangul: four bytes
      {u"𠀀记小馆消费小票", "？记小馆消费小票", "U+20000 in line 1"},  // beyond the BMP
      {u"A\x1b"
       u"d\x05Z",
       "A d Z", "U+001B in line 1"},  // would feed five lines
      {u"Tea\tp\r\n", "Tea p  ", "U+0009 in line 1"},
      {std::u16string(u"x") + char16_t(0xD800) + u"y", "x？y", "U+D800 in line 1"},
  };
  for (const auto& c : cases) {
    const EscPosReceipt receipt = EncodeEscPosReceipt({c.line});
    ASSERT_TRUE(receipt.ok()) << receipt.error;
    const auto printed = EscPosLines(receipt.bytes);
    ASSERT_TRUE(printed) << c.printed;
    ASSERT_EQ(printed->size(), 1u) << c.printed;
    EXPECT_EQ(Gb18030ToUtf8((*printed)[0]), c.printed);
    EXPECT_EQ(static_cast<int>((*printed)[0].size()), ColumnsOf(c.printed)) << c.printed;
    if (c.replaced.empty()) {
      EXPECT_TRUE(receipt.replaced.empty()) << c.printed;
    } else {
      ASSERT_FALSE(receipt.replaced.empty()) << c.printed;
      EXPECT_EQ(receipt.replaced[0].substr(0, c.replaced.size()), c.replaced);
    }
  }
}

}  // namespace
}  // namespace pellomar
