/*
 * Composes a receipt as UTF-16 lines. Each amount goes through LocaleServices, parsed and then
 * reprinted with two decimals. FormatItemLine builds one fixed-column item line from such an
 * amount. ReceiptLines converts every item amount, then the total, then the paid sum, and only
 * then writes the header, the item block, the totals and the footer. On the first failed
 * conversion it returns a LayoutError with no lines. OrderNumberOf reads the order number back out
 * of the composed lines.
 */
#include "receipt/receipt_layout.h"

#include "base/locale_services.h"
#include "base/text.h"

namespace pellomar {

namespace {

// The cuts count UTF-16 code units, not display columns.
constexpr int kNameCut = 6;
constexpr int kQuantityCut = 4;
constexpr int kUnitCut = 1;
constexpr int kAmountCut = 9;
constexpr int kQuantityEndColumn = 15;  // a name character counts as two columns
constexpr int kAmountField = 10;
constexpr int kShopCut = 6;

constexpr std::size_t kLineReserve = 32;  // an item line is 29 columns or a little more

int Length(std::u16string_view text) { return static_cast<int>(text.size()); }

// ClipText and RepeatText(u" ", n), without a string of their own.
std::u16string_view Clip(std::u16string_view text, int n) {
  // An n of zero or less gives an empty view. An n past the end keeps the whole text, since substr
  // clamps the count.
  return n <= 0 ? std::u16string_view() : text.substr(0, static_cast<std::size_t>(n));
}
void AppendSpaces(std::u16string& line, int n) {
  if (n > 0) line.append(static_cast<std::size_t>(n), u' ');
}

}  // namespace

std::optional<std::u16string> FormatAmount(std::u16string_view value,
                                           const LocaleServices& locale) {
  const std::optional<DecimalNumber> number = locale.ParseNumber(value);
  // A value the locale cannot parse yields nullopt, which the callers turn into a LayoutError.
  if (!number) return std::nullopt;
  return locale.FormatTwoDecimals(*number);
}

std::optional<std::u16string> FormatItemLine(const ReceiptItem& item,
                                             const LocaleServices& locale) {
  const std::optional<std::u16string> formatted_amount = FormatAmount(item.amount, locale);
  if (!formatted_amount) return std::nullopt;

  // Cut in place and written into one buffer: this runs once per item.
  const std::u16string_view name = Clip(TrimSpaces(item.name), kNameCut);
  const std::u16string_view quantity = Clip(TrimSpaces(item.quantity), kQuantityCut);
  const std::u16string_view amount = Clip(*formatted_amount, kAmountCut);
  std::u16string line;
  line.reserve(kLineReserve);
  line += name;
  // Pads so that the quantity ends at column 15. A 3-character name with quantity "1" gets 15 - 6
  // - 1 = 8 spaces. A 6-character name with a 4-character quantity comes to -1, so no space is
  // written and the quantity runs straight on.
  AppendSpaces(line, kQuantityEndColumn - 2 * Length(name) - Length(quantity));
  line += quantity;
  line += Clip(item.unit, kUnitCut);
  // Right-aligns the amount in 10 columns after the unit. Amounts are cut to 9, so at least one
  // space stays: a 5-character amount gets 5 spaces.
  AppendSpaces(line, kAmountField - Length(amount));
  line += amount;
  return line;
}

std::u16string_view OrderNumberOf(const std::vector<std::u16string>& lines) {
  // Gives an empty view when there are too few lines or that line lacks the label. Otherwise the
  // view points into lines and is valid only as long as they are.
  if (lines.size() <= kOrderNumberLine || !lines[kOrderNumberLine].starts_with(kOrderNumberLabel)) {
    return {};
  }
  return std::u16string_view(lines[kOrderNumberLine]).substr(kOrderNumberLabel.size());
}

ReceiptLinesResult ReceiptLines(const ReceiptData& data, const LocaleServices& locale) {
  ReceiptLinesResult result;

  // Every number is converted before any line exists: a receipt is either
  // whole or not composed at all.
  std::vector<std::u16string> item_lines;
  item_lines.reserve(data.Items.size());
  for (std::size_t i = 0; i < data.Items.size(); ++i) {
    std::optional<std::u16string> line = FormatItemLine(data.Items[i], locale);
    if (!line) {
      // The error keeps the item's index and name. result.lines is still empty, since nothing has
      // been added to it yet.
      result.error = LayoutError{LayoutError::Kind::kItemAmount, i, data.Items[i].name};
      return result;
    }
    item_lines.push_back(std::move(*line));
  }
  const std::optional<std::u16string> total = FormatAmount(data.Total, locale);
  if (!total) {
    result.error = LayoutError{LayoutError::Kind::kTotal, 0, {}};
    return result;
  }
  const std::optional<std::u16string> paid = FormatAmount(data.Paid, locale);
  if (!paid) {
    result.error = LayoutError{LayoutError::Kind::kPaid, 0, {}};
    return result;
  }

  // Cut to 6 characters once, then used in both the title line and the farewell line.
  const std::u16string shop = ClipText(data.ShopName, kShopCut);
  std::vector<std::u16string>& lines = result.lines;
  // 18 lines are fixed, so reserving 20 more than the items is enough.
  lines.reserve(item_lines.size() + 20);
  lines.emplace_back(kReceiptTopLine);
  lines.push_back(std::u16string(kReceiptTopLine) + shop + u"消费小票");
  lines.emplace_back();
  lines.push_back(std::u16string(kOrderNumberLabel) + data.OrderNumber);
  lines.push_back(u"厅台号:" + data.TableNumber);
  lines.push_back(u"服务员:" + data.Waiter);
  lines.push_back(u"收银员:" + data.Cashier);
  lines.emplace_back();
  lines.emplace_back(kReceiptHeader);
  lines.emplace_back(kReceiptRule);
  for (std::u16string& line : item_lines) lines.push_back(std::move(line));
  lines.emplace_back(kReceiptRule);
  // The subtotal and the amount due both show the total.
  lines.push_back(u"小计:" + *total + u"元");
  lines.push_back(u"应收金额:" + *total + u"元");
  lines.push_back(u"实收金额:" + *paid + u"元");
  lines.emplace_back(kReceiptRule);
  lines.push_back(shop + u"期待您再次光临！");
  lines.push_back(u"预订电话:" + data.BookingPhone);
  lines.push_back(u"结算时间:" + locale.FormatDateTime(data.SettledAt));
  return result;
}

}  // namespace pellomar
