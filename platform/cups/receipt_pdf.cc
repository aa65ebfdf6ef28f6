/*
 * Renders receipt lines to a PDF. It checks the printable area, sizes the receipt font so the
 * columns fill the printable width, measures the line height, and for a cut roll shortens the page
 * to fit the receipt. ReceiptGlyphs then lays out every line before anything is drawn, so the
 * glyphs the prepared subset lacks can go into one document subset. The PDF is written straight
 * from the glyphs when WriteDirect can do so; otherwise it is drawn page by page onto a cairo PDF
 * surface that appends to a string. PrepareReceiptFonts renders a throwaway receipt and then gives
 * back file pages.
 */
#include "platform/cups/receipt_pdf.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "base/text.h"
#include "platform/cups/direct_line_shaper.h"
#include "platform/cups/file_pages.h"
#include "platform/cups/owned_handles.h"
#include "platform/cups/receipt_font.h"
#include "platform/cups/receipt_glyphs.h"

namespace pellomar {

namespace {

// Cairo's write callback: each chunk is appended to the std::string given as closure, so the
// finished PDF collects in `document`. It never reports an error.
cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Pango metrics are in Pango units, and dividing by PANGO_SCALE gives points. When the font
// reports no positive height, ascent plus descent is used instead: ascent 11264 and descent 3072
// give 14336 / 1024 = 14 points.
double LineHeight(PangoContext* context, const PangoFontDescription& font) {
  OwnedFontMetrics metrics(pango_context_get_metrics(context, &font, nullptr));
  int height = pango_font_metrics_get_height(metrics.get());
  if (height <= 0) {
    height = pango_font_metrics_get_ascent(metrics.get()) +
             pango_font_metrics_get_descent(metrics.get());
  }
  return static_cast<double>(height) / PANGO_SCALE;
}

// An empty document with a non-empty error, so ok() is false.
ReceiptPdf RenderFailure(std::string error) {
  return ReceiptPdf{.document = {},
                    .error = std::move(error),
                    .page_height = 0,
                    .glyphs = {},
                    .written_directly = false};
}

std::string CairoError(cairo_status_t status) {
  return std::string("cairo: ") + cairo_status_to_string(status);
}

}  // namespace

ReceiptPdf RenderReceiptPdf(const std::vector<std::string>& lines,
                            const PageGeometry& roll_or_sheet,
                            std::optional<double> cut_from_roll) {
  // A copy, because its height is replaced for a cut roll.
  PageGeometry page = roll_or_sheet;
  if (page.PrintableWidth() <= 0 || page.PrintableHeight() <= 0) {
    return RenderFailure("the page has no printable area");
  }
  std::string font_error;
  // Null on failure, with font_error saying why.
  ReceiptFont* receipt_font = UseReceiptFont(&font_error);
  if (receipt_font == nullptr) return RenderFailure(font_error);

  std::string document;
  // `document` is declared before the surface, so it outlives the surface that writes into it.
  OwnedCairoSurface surface(
      cairo_pdf_surface_create_for_stream(AppendToString, &document, page.width, page.height));
  if (cairo_status_t status = cairo_surface_status(surface.get()); status != CAIRO_STATUS_SUCCESS) {
    return RenderFailure(CairoError(status));
  }
  OwnedCairo cr(cairo_create(surface.get()));
  GObjectPtr<PangoContext> context = MakeUnhintedContext(receipt_font->font_map(), cr.get());
  OwnedFontDescription font = ReceiptFontDescription(
      ReceiptFontSize(page.PrintableWidth(), receipt_font->column_advance_per_point()));
  const double line_height = LineHeight(context.get(), *font);
  // The page size is set before anything is drawn, so every page takes the cut height.
  if (cut_from_roll) {
    page.height = CutPageHeight(lines.size(), line_height, page, *cut_from_roll);
    cairo_pdf_surface_set_size(surface.get(), page.width, page.height);
  }
  // Lines restart at page.top on each page: with 40 lines per page, line index 40 is drawn at
  // page.top on the second page.
  const std::size_t per_page = LinesPerPage(page.PrintableHeight(), line_height);
  GObjectPtr<PangoLayout> layout = MakeLineLayout(context.get(), *font);

  // Every line is laid out before any is drawn, so that the glyphs the
  // prepared subset lacks are known, and put in one subset, first. A line
  // repeated (a rule, an item ordered again) is laid out once.
  std::unique_ptr<DirectLineShaper> direct =
      DirectLineShaper::Make(layout.get(), receipt_font->face(), receipt_font->shaping_lookups());
  ReceiptGlyphs glyphs(receipt_font->face(), receipt_font->prepared(), direct.get());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    glyphs.AddLine(layout.get(), lines[i], page.left, page.top + (i % per_page) * line_height);
  }
  const SubsetFont* document_subset = nullptr;
  // With nothing missing, document_subset stays null.
  if (!hb_set_is_empty(glyphs.missing_glyphs())) {
    document_subset =
        receipt_font->DocumentSubset(glyphs.missing_glyphs(), glyphs.missing_unicodes());
  }
  // No result means some glyph cannot be written directly, so cairo draws the lines instead.
  if (std::optional<std::string> written =
          glyphs.WriteDirect(page.width, page.height, per_page, document_subset)) {
    return ReceiptPdf{.document = std::move(*written),
                      .error = {},
                      .page_height = page.height,
                      .glyphs = glyphs.sources(),
                      .written_directly = true};
  }
  bool drawn = true;
  // Stops at the first page that cannot be drawn. cairo_show_page comes before each page after the
  // first; the last page is ended by cairo_surface_finish.
  for (std::size_t first = 0; drawn && first < lines.size(); first += per_page) {
    if (first > 0) cairo_show_page(cr.get());
    drawn = glyphs.DrawLines(cr.get(), first, std::min(first + per_page, lines.size()),
                             document_subset);
  }

  // The context's status is read before the context is released. Finishing the surface then
  // flushes the rest of the PDF into `document`. Failures are reported in order: drawing, then
  // context, then surface.
  cairo_status_t status = cairo_status(cr.get());
  cr.reset();
  cairo_surface_finish(surface.get());
  cairo_status_t finished = cairo_surface_status(surface.get());
  if (!drawn) return RenderFailure("the receipt font could not be drawn");
  if (status != CAIRO_STATUS_SUCCESS) return RenderFailure(CairoError(status));
  if (finished != CAIRO_STATUS_SUCCESS) return RenderFailure(CairoError(finished));
  return ReceiptPdf{.document = std::move(document),
                    .error = {},
                    .page_height = page.height,
                    .glyphs = glyphs.sources(),
                    .written_directly = false};
}

void PrepareReceiptFonts(const PageGeometry& page) {
  // A first receipt, thrown away, also fills what the libraries keep after
  // their first use of the font at the page's size: most of all each
  // glyph's outline, so it shows the characters every receipt has.
  RenderReceiptPdf({Utf16ToUtf8(kReceiptHeader), Utf16ToUtf8(kReceiptRule),
                    "消费小票 单号:厅台号:服务员:收银员:小计:应收金额:实收金额:元",
                    "期待您再次光临！预订电话:结算时间:年月日时分秒上下午星期",
                    "0123456789 .,:;-+/()#*% 份个碗杯瓶盘只斤位套"},
                   page);
  // Then the pages of the font's file it read go back, and those of the
  // subsetter's code, which made the prepared subsets: a receipt needs it
  // only for characters outside them.
  std::string error;
  // When the font cannot be had, font_file is empty and matches no path, so only the subsetter
  // library's pages are given back.
  const ReceiptFont* font = UseReceiptFont(&error);
  const std::string font_file = font != nullptr ? font->file() : std::string();
  ReturnFilePages([&font_file](std::string_view path) {
    return (!font_file.empty() && path == font_file) || IsLibrary(path, {"libharfbuzz-subset.so"});
  });
}

void ReleaseReceiptFonts() { ReleaseReceiptFont(); }

}  // namespace pellomar
