/*
 * Tests for locale-dependent text. They cover amounts formatted through ICU and the plain-decimal
 * path that reads and writes simple amounts by the locale's symbols. A random sweep checks that
 * the plain path gives the same results as ICU alone. The tests also cover lowercasing, date-time
 * formatting, and resolving the locale id from the POSIX environment variables.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <random>

#include "base/text.h"
#include "platform/icu/icu_locale_services.h"
#include "platform/icu/plain_amounts.h"
#include "receipt/receipt_layout.h"
#include "tests/fakes/fixed_clock.h"

namespace pellomar {
namespace {

// An expected outcome: nullopt means FormatAmount refuses the input.
struct AmountCase {
  const char* locale;
  std::u16string input;
  std::optional<std::u16string> formatted;
};

TEST(FormatAmount, FollowsTheLocale) {
  // Rounding is half away from zero on the decimal as written, so 2.675 gives 2.68 even though its
  // nearest double lies below. Surrounding spaces are accepted but an inner space is not.
  // Overflow, infinity, NaN and a lone low surrogate all give nullopt.
  const AmountCase cases[] = {
      {"zh_CN", u"1234.5", u"1,234.50"},
      {"en_US", u"1234.5", u"1,234.50"},
      {"de_DE", u"1234,5", u"1.234,50"},
      {"zh_CN", u"-3", u"-3.00"},
      {"de_DE", u"-3", u"-3,00"},
      {"zh_CN", u"0.125", u"0.13"},  // halves away from zero
      {"zh_CN", u"-0.125", u"-0.13"},
      {"zh_CN", u"2.675", u"2.68"},  // the written decimal, not its binary neighbour
      {"zh_CN", u"1.005", u"1.01"},
      {"zh_CN", u"8", u"8.00"},
      {"zh_CN", u".5", u"0.50"},
      {"zh_CN", u"  12 ", u"12.00"},
      {"zh_CN", u"1,234", u"1,234.00"},
      {"zh_CN", u"1234567890", u"1,234,567,890.00"},
      {"zh_CN", u"abc", std::nullopt},
      {"zh_CN", u"", std::nullopt},
      {"zh_CN", u"   ", std::nullopt},
      {"zh_CN", u"12abc", std::nullopt},
      {"zh_CN", u"1 2", std::nullopt},
      {"zh_CN", u"1e309", std::nullopt},
      {"zh_CN", u"\u221E", std::nullopt},
      {"zh_CN", u"NaN", std::nullopt},
      {"zh_CN", u"\tl2", std::nullopt},
      {"zh_CN", std::u16string(1, char16_t{0xDC00}), std::nullopt},
  };
  for (const AmountCase& c : cases) {
    const auto locale = MakeIcuLocaleServices(c.locale);
    EXPECT_EQ(FormatAmount(c.input, *locale), c.formatted)
        << c.locale << " " << Utf16ToUtf8(c.input);
  }
}

// The fields are the decimal separator, the group separator and the minus sign. The comma set
// writes -1234567.891 as "−1 234 567,89" with no-break spaces between groups.
const PlainAmountSymbols kDotSymbols{u'.', u",", u"-"};
const PlainAmountSymbols kCommaSymbols{u',', u"\u00A0", u"\u2212"};
const PlainAmountSymbols kUngroupedSymbols{u'.', u"", u"-"};

TEST(PlainAmounts, ReadsOnlyPlainDecimals) {
  struct Case {
    const PlainAmountSymbols& symbols;
    std::u16string text;
    std::optional<std::string> decimal;
  };
  // Read keeps the digits as written, leading zeros included, and turns the decimal separator into
  // '.'. It takes at most 15 digits on each side. It refuses grouping, a leading or trailing
  // separator, signs other than one leading '-', exponents, fullwidth digits and a negative zero.
  const Case cases[] = {
      {kDotSymbols, u"76", "76"},
      {kDotSymbols, u"-1234.50", "-1234.50"},
      {kDotSymbols, u"007.5", "007.5"},
      {kDotSymbols, u"123456789012345.123456789012345", "123456789012345.123456789012345"},
      {kDotSymbols, u"1234567890123456", std::nullopt},  // more than ICU reads exactly here
      {kDotSymbols, u"1.1234567890123456", std::nullopt},
      {kDotSymbols, u"1,234", std::nullopt},
      {kDotSymbols, u".5", std::nullopt},
      {kDotSymbols, u"5.", std::nullopt},
      {kDotSymbols, u"1.2.3", std::nullopt},
      {kDotSymbols, u"--1", std::nullopt},
      {kDotSymbols, u"-", std::nullopt},
      {kDotSymbols, u"+1", std::nullopt},
      {kDotSymbols, u"1-", std::nullopt},
      {kDotSymbols, u"\uFF11\uFF12", std::nullopt},  // fullwidth digits
      {kDotSymbols, u"1e3", std::nullopt},
      {kDotSymbols, u"", std::nullopt},
      {kDotSymbols, u"-00.000", std::nullopt},  // ICU reads it as zero, without the sign
      {kDotSymbols, u"-0.001", "-0.001"},
      {kCommaSymbols, u"12,5", "12.5"},
      {kCommaSymbols, u"12.5", std::nullopt},
      {kCommaSymbols, u"\u221212,5", std::nullopt},  // only "-" is read as the minus
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlainAmounts(c.symbols).Read(c.text), c.decimal) << Utf16ToUtf8(c.text);
  }
}

TEST(PlainAmounts, WritesTwoDecimalsHalvesAwayFromZero) {
  struct Case {
    const PlainAmountSymbols& symbols;
    const char* decimal;
    std::optional<std::u16string> text;
  };
  // Write rounds to two places, and the carry can add a group, as 999.995 becomes 1,000.00. It
  // drops leading zeros. It refuses negatives that round to zero, exponent forms, a trailing
  // separator and a 16-digit integer.
  const Case cases[] = {
      {kDotSymbols, "0", u"0.00"},
      {kDotSymbols, "0.004", u"0.00"},
      {kDotSymbols, "0.005", u"0.01"},
      {kDotSymbols, "-0.005", u"-0.01"},
      {kDotSymbols, "2.675", u"2.68"},
      {kDotSymbols, "1.0049999", u"1.00"},
      {kDotSymbols, "999.995", u"1,000.00"},
      {kDotSymbols, "999999999999999.995", u"1,000,000,000,000,000.00"},
      {kDotSymbols, "007.50", u"7.50"},
      {kDotSymbols, "123", u"123.00"},
      {kDotSymbols, "1234", u"1,234.00"},
      {kDotSymbols, "-1234567.891", u"-1,234,567.89"},
      {kCommaSymbols, "-1234567.891", u"\u22121\u00A0234\u00A0567,89"},
      {kUngroupedSymbols, "-1234567.891", u"-1234567.89"},
      {kDotSymbols, "-0.004", std::nullopt},  // a negative zero is left to ICU
      {kDotSymbols, "-0", std::nullopt},
      {kDotSymbols, "1E+309", std::nullopt},
      {kDotSymbols, "1.5E-3", std::nullopt},
      {kDotSymbols, "12.", std::nullopt},
      {kDotSymbols, "1234567890123456", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlainAmounts(c.symbols).Write(c.decimal), c.text) << c.decimal;
  }
}

// Plain amounts are read by the locale's symbols (the decimal comes back as
// written) only where ICU reads and writes them in the same way.
TEST(PlainAmounts, LearnedWhereIcuAgrees) {
  struct Case {
    const char* locale;
    std::u16string text;
    bool learned;
  };
  const Case cases[] = {
      {"zh_CN", u"007.50", true},  {"en_US", u"007.50", true},
      {"de_DE", u"007,50", true},  {"fr_FR", u"007,50", true},
      {"tr_TR", u"007,50", true},  {"en_US_POSIX", u"007.50", true},  // writes no groups
      {"hi_IN", u"007.50", false},  // groups by two after the first thousand
      {"es_ES", u"007,50", false},  // groups only from ten thousand
      {"ar_EG", u"007.50", false},  // writes Arabic-Indic digits
  };
  for (const Case& c : cases) {
    // A locale counts as learned only when ICU's own parse gives back exactly "007.50": hi_IN,
    // es_ES and ar_EG do not.
    const std::optional<DecimalNumber> read = MakeIcuLocaleServices(c.locale)->ParseNumber(c.text);
    EXPECT_EQ(read && read->digits == "007.50", c.learned) << c.locale;
  }
}

// Amounts read and written by the locale's symbols come out as ICU's own,
// wherever the locale lets them, for plain amounts of every length and
// anything near them.
TEST(PlainAmounts, AmountsAsIcuWritesThem) {
  // A fixed seed makes every run test the same texts.
  std::mt19937 random(20261213);
  const auto digits = [&](int count) {
    std::u16string text;
    for (int k = 0; k < count; ++k) text += static_cast<char16_t>(u'0' + random() % 10);
    return text;
  };
  std::vector<std::u16string> texts = {
      u"0",     u"-0",   u"-00.00", u"-0.004", u"0.005", u"999.995", u"1,234", u"1.234",
      u"1 234", u" 12 ", u"12,5",   u".5",     u"5.",    u"-",       u"1e3",   u"\u221212"};
  // One in four texts is negative. Each has 1 to 17 integer digits, and two in three add '.' or
  // ',' and 1 to 17 more digits. Those lengths run past the plain path's 15-digit limit, so both
  // accepted and refused texts are covered.
  for (int n = 0; n < 400; ++n) {
    std::u16string text = random() % 4 == 0 ? u"-" : u"";
    text += digits(1 + random() % 17);
    const char16_t separators[] = {u'.', u',', 0};
    if (const char16_t separator = separators[random() % 3]) {
      text += separator;
      text += digits(1 + random() % 17);
    }
    texts.push_back(text);
  }
  for (const char* id : {"zh_CN", "en_US", "de_DE", "fr_FR", "tr_TR", "de_CH", "sv_SE", "ru_RU",
                         "pt_BR", "he_IL", "hi_IN", "es_ES", "ar_EG", "en_US_POSIX"}) {
    const auto plain = MakeIcuLocaleServices(id);
    // kNever sends every amount through ICU, giving the reference. The results must match exactly,
    // refusals included.
    const auto icu = MakeIcuLocaleServices(id, PlainAmountPath::kNever);
    for (const std::u16string& text : texts) {
      EXPECT_EQ(FormatAmount(text, *plain), FormatAmount(text, *icu))
          << id << " " << Utf16ToUtf8(text);
    }
  }
}

TEST(LocaleServices, LowerCasesWholeText) {
  const auto locale = MakeIcuLocaleServices("zh_CN");
  // The whole string is lowercased, not just its first letter. CJK characters pass through
  // unchanged.
  EXPECT_EQ(locale->LowerCase(u"HTTP://X/MEMBER/Main/Print.ASP"),
            u"http://x/member/main/print.asp");
  EXPECT_EQ(locale->LowerCase(u"Com_nName 菜"), u"com_nname 菜");
  // An ill-formed lone high surrogate comes back unchanged rather than being dropped or replaced.
  const std::u16string lone(1, char16_t{0xD800});
  EXPECT_EQ(locale->LowerCase(lone), lone);
}

TEST(LocaleServices, SettlementTimeIsShortDateAndMediumTime) {
  // The time zone is fixed to UTC so that the sample moment formats the same on any host.
  setenv("TZ", "UTC", 1);
  tzset();
  const auto when = testing::SampleSettlementTime();
  EXPECT_EQ(Utf16ToUtf8(MakeIcuLocaleServices("zh_CN")->FormatDateTime(when)),
            "2026/12/11 14:03:05");
  // en_US writes a narrow no-break space before the day period.
  EXPECT_EQ(Utf16ToUtf8(MakeIcuLocaleServices("en_US")->FormatDateTime(when)),
            "12/11/26, 2:03:05\u202FPM");
}

class UserLocaleTest : public ::testing::Test {
 protected:
  // Clearing all five variables before and after each test keeps the host's locale out of it, and
  // keeps one test's settings from reaching the next.
  void SetUp() override {
    for (const char* name : kVariables) unsetenv(name);
  }
  void TearDown() override { SetUp(); }
  static constexpr const char* kVariables[] = {"LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME",
                                               "LANG"};
};

TEST_F(UserLocaleTest, PosixPrecedence) {
  // With nothing set, the result is en_US_POSIX. LANG is used next, and a category's own variable
  // overrides LANG for that category only. LC_ALL overrides both, with its encoding and modifier
  // stripped. An empty LC_ALL is skipped, and "C" maps to en_US_POSIX.
  EXPECT_EQ(UserLocaleId(LocaleCategory::kNumeric), "en_US_POSIX");
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(UserLocaleId(LocaleCategory::kNumeric), "de_DE");
  setenv("LC_NUMERIC", "zh_CN.UTF-8", 1);
  EXPECT_EQ(UserLocaleId(LocaleCategory::kNumeric), "zh_CN");
  EXPECT_EQ(UserLocaleId(LocaleCategory::kTime), "de_DE");
  setenv("LC_ALL", "en_US.utf8@euro", 1);
  EXPECT_EQ(UserLocaleId(LocaleCategory::kNumeric), "en_US");
  setenv("LC_ALL", "", 1);  // empty counts as unset
  EXPECT_EQ(UserLocaleId(LocaleCategory::kNumeric), "zh_CN");
  setenv("LC_NUMERIC", "C", 1);
  EXPECT_EQ(UserLocaleId(LocaleCategory::kNumeric), "en_US_POSIX");
}

TEST_F(UserLocaleTest, WorksWithoutTheLocaleGeneratedInTheCLibrary) {
  // The C library here may not have the locale; ICU's data is used instead.
  setenv("LANG", "zh_CN.GB18030", 1);
  setenv("LC_NUMERIC", "de_DE.UTF-8", 1);
  const auto locale = MakeUserLocaleServices();
  EXPECT_EQ(FormatAmount(u"1234,5", *locale), u"1.234,50");
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(Utf16ToUtf8(locale->FormatDateTime(testing::SampleSettlementTime())),
            "2026/12/11 14:03:05");
}

}  // namespace
}  // namespace pellomar
