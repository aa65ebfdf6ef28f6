/*
 * Implements LocaleServices on ICU: lowercasing follows the ctype locale, reading and writing
 * amounts follows the numeric locale, and dates follow the time locale. Each locale id comes
 * either from one given id or, per category, from the environment. ParseNumber and
 * FormatTwoDecimals first try PlainAmounts, which is learned on first use by checking it against
 * ICU on fixed probes; if learning fails, every amount goes through ICU. The ICU formatters are
 * also built on first use and cached in mutable members, so const methods can create them.
 */
#include "platform/icu/icu_locale_services.h"

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/numfmt.h>
#include <unicode/parsepos.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "base/text.h"
#include "platform/icu/plain_amounts.h"

namespace pellomar {

namespace {

// The return after the switch covers a value outside the enum.
const char* CategoryVariable(LocaleCategory category) {
  switch (category) {
    case LocaleCategory::kCtype:
      return "LC_CTYPE";
    case LocaleCategory::kNumeric:
      return "LC_NUMERIC";
    case LocaleCategory::kTime:
      return "LC_TIME";
  }
  return "LC_CTYPE";
}

// An unset variable and a set but empty one both come back as an empty string, and the caller
// treats them alike.
std::string NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// "zh_CN.UTF-8@modifier" -> "zh_CN"; "C" and "POSIX" -> "en_US_POSIX".
std::string IcuIdFromPosixName(std::string name) {
  // Without '.' or '@' the whole name is kept; a name that starts with one, such as ".UTF-8",
  // becomes empty and so maps to en_US_POSIX.
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return "en_US_POSIX";
  return name;
}

icu::UnicodeString ToIcu(std::u16string_view text) {
  return icu::UnicodeString(text.data(), static_cast<int32_t>(text.size()));
}

std::u16string FromIcu(const icu::UnicodeString& text) {
  return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

// Plain amounts are read and written by the locale's symbols only where ICU,
// on every probe, writes them and reads them back the same way: its digits
// ASCII, groups of three from the first thousand or none, the minus in front.
constexpr const char* kWrittenProbes[] = {
    "0",     "7",      "0.004",       "0.005", "12.5",    "999.995",      "1234",
    "12345", "123456", "1234567.891", "-0.5",  "-12.345", "-1234567.125", "999999999999999.995",
};
// Read back in the locale's decimal separator ("." here); values exact in binary.
constexpr const char16_t* kReadProbes[] = {u"7", u"-12.5", u"0.125", u"1234567.875", u"007.50"};

// A decimal's value, whatever the C library's numeric locale.
std::optional<double> ValueOf(std::string_view decimal) {
  // from_chars ignores the C library's locale, so "-12.5" always parses with '.'. Any trailing
  // text makes it fail, so "1.5x" gives nothing.
  double value = 0;
  const auto [end, error] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
  if (error != std::errc() || end != decimal.data() + decimal.size()) return std::nullopt;
  return value;
}

class IcuLocaleServices final : public LocaleServices {
 public:
  // For kNever the learned flag starts true while plain_amounts_ stays empty, so Plain() returns
  // nullptr and every amount goes to ICU.
  IcuLocaleServices(const std::string& ctype_id, const std::string& numeric_id,
                    const std::string& time_id, PlainAmountPath plain)
      : ctype_locale_(ctype_id.c_str()),
        numeric_locale_(numeric_id.c_str()),
        time_locale_(time_id.c_str()),
        plain_amounts_learned_(plain == PlainAmountPath::kNever) {}

  std::u16string LowerCase(std::u16string_view text) const override {
    icu::UnicodeString lowered = ToIcu(text);
    lowered.toLower(ctype_locale_);
    return FromIcu(lowered);
  }

  std::optional<DecimalNumber> ParseNumber(std::u16string_view text) const override {
    const std::u16string_view trimmed = TrimSpaces(text);
    // Empty or all-space text is never a number, even for ICU.
    if (trimmed.empty()) return std::nullopt;
    if (const PlainAmounts* plain = Plain()) {
      // Read refuses grouped or otherwise non-plain text, such as "1,234", and that text then
      // falls through to ICU.
      if (std::optional<std::string> decimal = plain->Read(trimmed)) {
        return DecimalNumber{std::move(*decimal)};
      }
    }
    return IcuParseNumber(trimmed);
  }

  std::u16string FormatTwoDecimals(const DecimalNumber& number) const override {
    if (const PlainAmounts* plain = Plain()) {
      // Write refuses ICU's exponent forms and negatives that round to zero, and those go to ICU
      // instead.
      if (std::optional<std::u16string> text = plain->Write(number.digits)) return *text;
    }
    return IcuFormatTwoDecimals(number.digits);
  }

  std::u16string FormatDateTime(std::chrono::system_clock::time_point when) const override {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    icu::UnicodeString text;
    // If the formatter could not be created, the result is an empty string.
    if (const icu::DateFormat* formatter = DateFormatter()) {
      formatter->format(static_cast<UDate>(millis), text);
    }
    return FromIcu(text);
  }

 private:
  std::optional<DecimalNumber> IcuParseNumber(std::u16string_view trimmed) const {
    const icu::NumberFormat* parser = NumberParser();
    if (parser == nullptr) return std::nullopt;
    const icu::UnicodeString input = ToIcu(trimmed);
    icu::Formattable result;
    icu::ParsePosition position(0);
    parser->parse(input, result, position);
    // The whole input must be consumed. For "12abc" parsing stops at index 2, not 5, so the result
    // is nothing rather than 12.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) {
      return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const double approximate = result.getDouble(status);
    // A non-finite value, such as an infinity ICU parses, is rejected before its digits are taken.
    if (U_FAILURE(status) || !std::isfinite(approximate)) return std::nullopt;
    status = U_ZERO_ERROR;
    const icu::StringPiece digits = result.getDecimalNumber(status);
    if (U_FAILURE(status) || digits.empty()) return std::nullopt;
    return DecimalNumber{std::string(digits.data(), static_cast<std::size_t>(digits.length()))};
  }

  std::u16string IcuFormatTwoDecimals(const std::string& decimal) const {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text =
        AmountFormatter().formatDecimal(decimal, status).toString(status);
    // On failure the decimal's own text is returned unformatted, so a receipt still shows the
    // amount.
    if (U_FAILURE(status)) return Utf8ToUtf16(decimal);
    return FromIcu(text);
  }

  // Learned once, with the number formats, on first use.
  const PlainAmounts* Plain() const {
    // The flag is set before learning, so a failed learn is not retried on later calls.
    if (!plain_amounts_learned_) {
      plain_amounts_learned_ = true;
      plain_amounts_ = LearnPlainAmounts();
    }
    return plain_amounts_ ? &*plain_amounts_ : nullptr;
  }

  std::optional<PlainAmounts> LearnPlainAmounts() const {
    UErrorCode status = U_ZERO_ERROR;
    // Learning only calls the ICU paths (IcuFormatTwoDecimals and IcuParseNumber), never Plain(),
    // so it cannot recurse into itself.
    const icu::DecimalFormatSymbols symbols(numeric_locale_, status);
    if (U_FAILURE(status)) return std::nullopt;
    const icu::UnicodeString& decimal =
        symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
    // PlainAmountSymbols holds the separator as one char16_t, so a longer separator rules out the
    // plain path.
    if (decimal.length() != 1) return std::nullopt;
    const std::u16string minus =
        FromIcu(symbols.getConstSymbol(icu::DecimalFormatSymbols::kMinusSignSymbol));
    const std::u16string grouping =
        FromIcu(symbols.getConstSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
    // In groups of three, or with none at all (en_US_POSIX).
    std::optional<PlainAmounts> learned;
    // The locale's own grouping is tried first, then none; the first whose output equals ICU's on
    // every written probe is kept.
    for (const std::u16string& separator : {grouping, std::u16string()}) {
      const PlainAmounts plain(PlainAmountSymbols{decimal.charAt(0), separator, minus});
      if (std::all_of(std::begin(kWrittenProbes), std::end(kWrittenProbes), [&](const char* probe) {
            return plain.Write(probe) == IcuFormatTwoDecimals(probe);
          })) {
        learned.emplace(plain);
        break;
      }
    }
    if (!learned) return std::nullopt;
    for (std::u16string probe : kReadProbes) {
      // Each read probe is rewritten with the locale's separator; for a comma locale "-12.5"
      // becomes "-12,5".
      std::replace(probe.begin(), probe.end(), u'.', decimal.charAt(0));
      const std::optional<std::string> read = learned->Read(probe);
      const std::optional<DecimalNumber> icu_read = IcuParseNumber(probe);
      const std::optional<double> value = read ? ValueOf(*read) : std::nullopt;
      // Both readers must accept the probe and agree on its value. The texts are compared as
      // doubles because the digit strings of equal values need not match, as with "007.50" and
      // "7.5".
      if (!value || !icu_read || value != ValueOf(icu_read->digits)) return std::nullopt;
    }
    return learned;
  }

  // The number and date data are loaded on first use, so that a run costs
  // their memory and loading time only once it prints. Used on one thread
  // only, so nothing is locked.
  const icu::NumberFormat* NumberParser() const {
    if (!number_parser_loaded_) {
      number_parser_loaded_ = true;
      UErrorCode status = U_ZERO_ERROR;
      // On failure the parser stays null, and IcuParseNumber then returns nothing.
      number_parser_.reset(icu::NumberFormat::createInstance(numeric_locale_, status));
      if (U_FAILURE(status)) number_parser_.reset();
    }
    return number_parser_.get();
  }

  const icu::number::LocalizedNumberFormatter& AmountFormatter() const {
    if (!amount_formatter_) {
      // The half-up rounding mode sends halves away from zero, as Write does. For example, the
      // probe "0.005" becomes "0.01" on both paths.
      amount_formatter_.emplace(icu::number::NumberFormatter::withLocale(numeric_locale_)
                                    .precision(icu::number::Precision::fixedFraction(2))
                                    .roundingMode(UNUM_ROUND_HALFUP));
    }
    return *amount_formatter_;
  }

  const icu::DateFormat* DateFormatter() const {
    if (!date_formatter_loaded_) {
      date_formatter_loaded_ = true;
      // The format is a short date with a medium time; a failed creation leaves the pointer null.
      date_formatter_.reset(icu::DateFormat::createDateTimeInstance(
          icu::DateFormat::kShort, icu::DateFormat::kMedium, time_locale_));
    }
    return date_formatter_.get();
  }

  icu::Locale ctype_locale_;
  icu::Locale numeric_locale_;
  icu::Locale time_locale_;
  mutable std::optional<icu::number::LocalizedNumberFormatter> amount_formatter_;
  mutable bool number_parser_loaded_ = false;
  mutable std::unique_ptr<icu::NumberFormat> number_parser_;
  mutable bool date_formatter_loaded_ = false;
  mutable std::unique_ptr<icu::DateFormat> date_formatter_;
  // Set from the start, with nothing learned, for PlainAmountPath::kNever.
  mutable bool plain_amounts_learned_;
  // Empty after a failed learn, so Plain() keeps returning nullptr.
  mutable std::optional<PlainAmounts> plain_amounts_;
};

}  // namespace

std::string UserLocaleId(LocaleCategory category) {
  // The first variable that is set and non-empty wins, so an empty LC_ALL falls through to the
  // category's variable.
  for (const char* variable : {"LC_ALL", CategoryVariable(category), "LANG"}) {
    if (std::string value = NonEmptyEnv(variable); !value.empty()) {
      return IcuIdFromPosixName(value);
    }
  }
  return IcuIdFromPosixName("C");
}

std::unique_ptr<LocaleServices> MakeIcuLocaleServices(const std::string& locale_id,
                                                      PlainAmountPath plain) {
  // The same id is used for all three categories.
  return std::make_unique<IcuLocaleServices>(locale_id, locale_id, locale_id, plain);
}

std::unique_ptr<LocaleServices> MakeUserLocaleServices() {
  // The categories can differ. With LANG=zh_CN.UTF-8 and LC_NUMERIC=de_DE, amounts follow de_DE
  // while case and dates follow zh_CN.
  return std::make_unique<IcuLocaleServices>(
      UserLocaleId(LocaleCategory::kCtype), UserLocaleId(LocaleCategory::kNumeric),
      UserLocaleId(LocaleCategory::kTime), PlainAmountPath::kWhereLearned);
}

}  // namespace pellomar
