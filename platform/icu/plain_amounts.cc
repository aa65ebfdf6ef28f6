/*
 * Reads and writes plain amounts by hand over ASCII digits. Read checks the text and copies it
 * into ICU's decimal form. Write rounds such a decimal to hundredths as a digit string, then lays
 * it out with the locale's minus, grouping and separator. Each returns nothing for any text
 * outside that form, so the caller can fall back to ICU.
 */
#include "platform/icu/plain_amounts.h"

#include <algorithm>

namespace pellomar {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// 1 to kMaxDigits ASCII digits.
template <typename Char>
bool ArePlainDigits(std::basic_string_view<Char> digits) {
  return !digits.empty() && digits.size() <= PlainAmounts::kMaxDigits &&
         std::all_of(digits.begin(), digits.end(),
                     [](Char c) { return IsDigit(static_cast<char16_t>(c)); });
}

void AppendAscii(std::u16string_view ascii, std::string& out) {
  for (char16_t c : ascii) out += static_cast<char>(c);
}

// Adds one to a run of ASCII digits.
void Increment(std::string& digits) {
  // A carry runs leftward: "1299" becomes "1300", and an all-nines run such as "999" falls through
  // to become "1000".
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

}  // namespace

std::optional<std::string> PlainAmounts::Read(std::u16string_view text) const {
  std::string decimal;
  decimal.reserve(text.size());
  const bool negative = text.starts_with(u'-');
  if (negative) {
    decimal += '-';
    text.remove_prefix(1);
  }
  // Without a separator the whole text is the integer part. A second separator ends up in the
  // fraction and fails the digit check, and a lone "-" leaves an empty integer part and is
  // refused.
  const std::size_t separator = text.find(symbols_.decimal);
  const std::u16string_view whole = text.substr(0, separator);
  if (!ArePlainDigits(whole)) return std::nullopt;
  AppendAscii(whole, decimal);
  if (separator != std::u16string_view::npos) {
    const std::u16string_view fraction = text.substr(separator + 1);
    if (!ArePlainDigits(fraction)) return std::nullopt;
    decimal += '.';
    AppendAscii(fraction, decimal);
  }
  // ICU reads a negative zero as zero.
  if (negative && decimal.find_first_not_of("-0.") == std::string::npos) return std::nullopt;
  return decimal;
}

std::optional<std::u16string> PlainAmounts::Write(std::string_view decimal) const {
  const bool negative = decimal.starts_with('-');
  if (negative) decimal.remove_prefix(1);
  const std::size_t point = decimal.find('.');
  const std::string_view whole = decimal.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : decimal.substr(point + 1);

  // The amount in hundredths, as digits: the whole part, then two decimals,
  // rounded up when the rest is half a hundredth or more.
  if (!ArePlainDigits(whole)) return std::nullopt;
  if (point != std::string_view::npos && !ArePlainDigits(fraction)) return std::nullopt;
  std::string hundredths(whole);
  const auto decimal_digit = [&](std::size_t k) { return k < fraction.size() ? fraction[k] : '0'; };
  hundredths += decimal_digit(0);
  hundredths += decimal_digit(1);
  // Only the third decimal is checked: the rest is at least half a hundredth exactly when that
  // digit is 5 or more. For "999.995", "99999" becomes "100000".
  if (decimal_digit(2) >= '5') Increment(hundredths);
  // For an all-zero run the search gives npos, so min erases everything. A negative such as
  // "-0.004" then becomes empty and is refused.
  hundredths.erase(0, std::min(hundredths.find_first_not_of('0'), hundredths.size()));
  if (negative && hundredths.empty()) return std::nullopt;
  // Padding to three digits leaves one whole digit, so five hundredths, "5", becomes "005" and is
  // written as "0.05".
  if (hundredths.size() < 3) hundredths.insert(0, 3 - hundredths.size(), '0');

  const std::size_t whole_digits = hundredths.size() - 2;
  std::u16string text;
  text.reserve(hundredths.size() + whole_digits / 3 * symbols_.grouping.size() + 2 +
               symbols_.minus.size());
  if (negative) text += symbols_.minus;
  for (std::size_t k = 0; k < whole_digits; ++k) {
    // A group separator goes before each digit that has a multiple of three digits left, so "1000"
    // is written as "1,000" and "1234567" as "1,234,567". An empty grouping adds nothing.
    if (k > 0 && (whole_digits - k) % 3 == 0) text += symbols_.grouping;
    text += static_cast<char16_t>(hundredths[k]);
  }
  text += symbols_.decimal;
  text += static_cast<char16_t>(hundredths[whole_digits]);
  text += static_cast<char16_t>(hundredths[whole_digits + 1]);
  return text;
}

}  // namespace pellomar
