// Amounts as the service's pages write them: ASCII digits with at most one
// decimal separator and an optional leading "-" ("76", "-1234.5"). ICU takes
// about a microsecond to read and write one; here they are read and written
// by the locale's symbols, for a locale whose way with them ICU has shown on
// probes (icu_locale_services.cc). Any other text is left to ICU.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace pellomar {

struct PlainAmountSymbols {
  char16_t decimal = u'.';  // the locale's decimal separator
  // Between groups of three integer digits; empty for a locale that writes
  // no groups.
  std::u16string grouping = u",";
  std::u16string minus = u"-";  // before a negative amount
};

class PlainAmounts {
 public:
  explicit PlainAmounts(PlainAmountSymbols symbols) : symbols_(std::move(symbols)) {}

  // The decimal a plain amount (spaces trimmed) denotes, written with "."
  // and "-" as ICU's decimal numbers are ("-1234.50"); nothing for any other
  // text, for one with more than kMaxDigits digits on either side of the
  // separator, and for a negative zero.
  std::optional<std::string> Read(std::u16string_view text) const;

  // A decimal of Read's form, with exactly two decimals (halves away from
  // zero) and the locale's grouping and minus; nothing for any other form
  // (ICU's exponents), or for a negative amount that rounds to zero.
  std::optional<std::u16string> Write(std::string_view decimal) const;

  static constexpr std::size_t kMaxDigits = 15;

 private:
  PlainAmountSymbols symbols_;
};

}  // namespace pellomar
