#include "platform/cups/receipt_font.h"

#include <cairo-pdf.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangofc-font.h>
#include <unicode/ucnv.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/cups/receipt_pdf.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pellomar {

namespace {

// Metrics are linear in the size once hinting is off; measured at this size.
constexpr double kReferenceSize = 100.0;

// A document subset that grows past this many glyphs starts again from the
// next document's alone.
constexpr unsigned int kMaxKeptDocumentGlyphs = 1024;

// The one process-wide font; left to the end of the process unless released,
// like the libraries' own font caches.
ReceiptFont* g_receipt_font = nullptr;

using OwnedConverter = std::unique_ptr<UConverter, ReleaseWith<ucnv_close>>;

// Adds the characters of GB 2312 rows `first` to `last` (their EUC-CN lead
// bytes, 0xA1 to 0xF7).
bool AddGb2312Rows(hb_set_t* characters, int first, int last) {
  UErrorCode status = U_ZERO_ERROR;
  OwnedConverter converter(ucnv_open("GB2312", &status));
  if (U_FAILURE(status)) return false;
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return false;
  for (int row = first; row <= last; ++row) {
    for (int cell = 0xA1; cell <= 0xFE; ++cell) {
      const char code[2] = {static_cast<char>(row), static_cast<char>(cell)};
      UChar unit[2];
      status = U_ZERO_ERROR;
      int32_t length = ucnv_toUChars(converter.get(), unit, 2, code, 2, &status);
      if (U_SUCCESS(status) && length == 1) hb_set_add(characters, unit[0]);
    }
  }
  return true;
}

// The characters of nearly every receipt: ASCII, Latin-1, the common and
// full-width punctuation, and GB 2312's symbols (rows 1 to 9) and first
// level of characters (rows 16 to 55, the 3,755 most used). Every receipt's
// PDF copies the subset they are drawn from, so it holds no more.
OwnedHbSet PreparedCharacters() {
  OwnedHbSet characters(hb_set_create());
  hb_set_t* set = characters.get();
  hb_set_add_range(set, 0x20, 0x7E);
  hb_set_add_range(set, 0xA0, 0xFF);
  hb_set_add_range(set, 0x2010, 0x2027);  // dashes, quotes, ellipsis
  hb_set_add_range(set, 0x2030, 0x205E);  // per mille, primes, reference mark
  hb_set_add_range(set, 0x20A0, 0x20C0);  // currency signs
  hb_set_add_range(set, 0x3000, 0x303F);  // CJK punctuation
  hb_set_add_range(set, 0xFF01, 0xFFEF);  // full- and half-width forms
  if (!AddGb2312Rows(set, 0xA1, 0xA9) || !AddGb2312Rows(set, 0xB0, 0xD7)) return nullptr;
  return characters;
}

// GB 2312's second level (rows 56 to 87, 3,008 characters): dishes' names
// often have them (鲈, 馄饨, 鳜). A receipt draws them from a subset of its
// own, cut from a face of these alone rather than from the whole font file.
OwnedHbSet SecondLevelCharacters() {
  OwnedHbSet characters(hb_set_create());
  if (!AddGb2312Rows(characters.get(), 0xD8, 0xF7)) return nullptr;
  return characters;
}

// The glyphs the font's character map gives the characters. Pango's shaping
// gives these for nearly all of them alone; a glyph it substitutes in some
// context goes into the document's own subset.
OwnedHbSet PreparedGlyphs(PangoFont* font, const hb_set_t* characters) {
  OwnedHbSet glyphs(hb_set_create());
  hb_font_t* shaper = pango_font_get_hb_font(font);
  for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(characters, &c);) {
    hb_codepoint_t glyph;
    if (hb_font_get_nominal_glyph(shaper, c, &glyph)) hb_set_add(glyphs.get(), glyph);
  }
  return glyphs;
}

FontFile FontFileOf(PangoFont* font) {
  FontFile file;
  if (!PANGO_IS_FC_FONT(font)) return file;
  FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(font));
  FcChar8* path = nullptr;
  if (FcPatternGetString(pattern, FC_FILE, 0, &path) == FcResultMatch && path != nullptr) {
    file.path = reinterpret_cast<const char*>(path);
  }
  if (FcPatternGetInteger(pattern, FC_INDEX, 0, &file.index) != FcResultMatch) file.index = 0;
  return file;
}

// The face to cut subsets from: the font's file mapped apart from Pango's
// mapping of it, since the subsetter reads most of the file and those pages
// leave the process again with this mapping; Pango's own face when the file
// cannot be had.
OwnedHbFace SubsetSource(const FontFile& file, hb_face_t* shaped) {
  if (!file.path.empty()) {
    OwnedHbBlob blob(hb_blob_create_from_file_or_fail(file.path.c_str()));
    OwnedHbFace face(
        blob ? hb_face_create(blob.get(), static_cast<unsigned int>(file.index) & 0xFFFF)
             : nullptr);
    if (face && hb_face_get_glyph_count(face.get()) == hb_face_get_glyph_count(shaped) &&
        hb_face_get_upem(face.get()) == hb_face_get_upem(shaped)) {
      return face;
    }
  }
  return OwnedHbFace(hb_face_reference(shaped));
}

double LogicalWidth(PangoLayout* layout, std::string_view text) {
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return static_cast<double>(logical.width) / PANGO_SCALE;
}

// Fontconfig answers any family with its best match; only the named font
// has the double-width Chinese glyphs the columns rely on.
GObjectPtr<PangoFont> LoadReceiptFont(PangoContext* context) {
  OwnedFontDescription wanted = ReceiptFontDescription(kReferenceSize);
  GObjectPtr<PangoFont> font(pango_context_load_font(context, wanted.get()));
  if (!font) return nullptr;
  OwnedFontDescription found(pango_font_describe(font.get()));
  const char* family = pango_font_description_get_family(found.get());
  if (family == nullptr || g_ascii_strcasecmp(family, kReceiptFontFamily) != 0) return nullptr;
  return font;
}

// The advance of one column per point of font size, or nothing when a
// Chinese character is not exactly two columns.
std::optional<double> ColumnAdvancePerPoint(PangoContext* context) {
  OwnedFontDescription font = ReceiptFontDescription(kReferenceSize);
  GObjectPtr<PangoLayout> layout = MakeLineLayout(context, *font);
  double latin = LogicalWidth(layout.get(), "0");
  double chinese = LogicalWidth(layout.get(), "汉");
  if (latin <= 0 || std::abs(chinese - 2 * latin) > 1e-6 * latin) return std::nullopt;
  return latin / kReferenceSize;
}

cairo_status_t DiscardBytes(void*, const unsigned char*, unsigned int) {
  return CAIRO_STATUS_SUCCESS;
}

// The subsetter's working memory is large next to what it leaves; give it
// back to the system rather than keep it in the heap.
void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace

ReceiptFont* UseReceiptFont(std::string* error) {
  if (g_receipt_font != nullptr) return g_receipt_font;

  auto font = std::make_unique<ReceiptFont>();
  font->font_map_.reset(pango_cairo_font_map_new());
  // Measured as on a PDF page, whose font options the context takes.
  OwnedCairoSurface page(cairo_pdf_surface_create_for_stream(DiscardBytes, nullptr, 100, 100));
  OwnedCairo cr(cairo_create(page.get()));
  GObjectPtr<PangoContext> context = MakeUnhintedContext(font->font_map(), cr.get());

  GObjectPtr<PangoFont> receipt_font = LoadReceiptFont(context.get());
  hb_face_t* face = receipt_font ? ShapingFace(receipt_font.get()) : nullptr;
  if (face == nullptr) {
    *error = std::string("font \"") + kReceiptFontFamily + "\" is not installed";
    return nullptr;
  }
  std::optional<double> advance = ColumnAdvancePerPoint(context.get());
  if (!advance) {
    *error = std::string("font \"") + kReceiptFontFamily +
             "\" does not give Chinese characters two columns";
    return nullptr;
  }
  font->column_advance_per_point_ = *advance;
  font->face_.reset(hb_face_reference(face));
  font->shaping_lookups_.emplace(face);
  font->font_ = std::move(receipt_font);
  font->file_ = FontFileOf(font->font_.get());

  if (OwnedHbSet characters = PreparedCharacters()) {
    OwnedHbSet glyphs = PreparedGlyphs(font->font_.get(), characters.get());
    OwnedHbFace source = SubsetSource(font->file_, face);
    font->prepared_ = SubsetFont::Make(source.get(), glyphs.get(), characters.get());
    if (OwnedHbSet second = SecondLevelCharacters()) {
      font->second_level_glyphs_ = PreparedGlyphs(font->font_.get(), second.get());
      font->second_level_ =
          SameIdsFace(source.get(), font->second_level_glyphs_.get(), second.get());
      font->second_level_unicodes_ = std::move(second);
    }
  }
  ReturnFreedMemory();
  g_receipt_font = font.release();
  return g_receipt_font;
}

void ReleaseReceiptFont() {
  if (g_receipt_font == nullptr) return;
  // Pango sorts fonts on a thread of its own, which may hold the font map a
  // moment longer and drop it last; the fonts it keeps in cairo's caches go
  // when it is finalized. Callers reset those caches next, so wait for it.
  auto gone = std::make_shared<std::atomic<bool>>(false);
  g_object_set_data_full(G_OBJECT(g_receipt_font->font_map()), "pellomar-font-map-gone",
                         new std::shared_ptr<std::atomic<bool>>(gone), [](gpointer data) {
                           auto* flag = static_cast<std::shared_ptr<std::atomic<bool>>*>(data);
                           (*flag)->store(true);
                           delete flag;
                         });
  delete g_receipt_font;
  g_receipt_font = nullptr;
  for (int waited_ms = 0; !gone->load() && waited_ms < 5000; ++waited_ms) g_usleep(1000);
}

const SubsetFont* ReceiptFont::DocumentSubset(const hb_set_t* glyphs, const hb_set_t* unicodes) {
  if (last_document_ && hb_set_is_subset(glyphs, last_document_->glyphs()) &&
      hb_set_is_subset(unicodes, last_document_->unicodes())) {
    return &*last_document_;
  }
  // The kept subset grows with each document's new glyphs, up to a bound.
  OwnedHbSet wanted_glyphs(hb_set_copy(glyphs));
  OwnedHbSet wanted_unicodes(hb_set_copy(unicodes));
  if (last_document_) {
    hb_set_union(wanted_glyphs.get(), last_document_->glyphs());
    hb_set_union(wanted_unicodes.get(), last_document_->unicodes());
    if (hb_set_get_population(wanted_glyphs.get()) > kMaxKeptDocumentGlyphs) {
      wanted_glyphs.reset(hb_set_copy(glyphs));
      wanted_unicodes.reset(hb_set_copy(unicodes));
    }
  }
  last_document_.reset();
  const bool second_level = second_level_ &&
                            hb_set_is_subset(wanted_glyphs.get(), second_level_glyphs_.get()) &&
                            hb_set_is_subset(wanted_unicodes.get(), second_level_unicodes_.get());
  OwnedHbFace source = second_level ? OwnedHbFace(hb_face_reference(second_level_.get()))
                                    : SubsetSource(file_, face_.get());
  last_document_ = SubsetFont::Make(source.get(), wanted_glyphs.get(), wanted_unicodes.get());
  return last_document_ ? &*last_document_ : nullptr;
}

hb_face_t* ShapingFace(PangoFont* font) {
  hb_font_t* shaper = font == nullptr ? nullptr : pango_font_get_hb_font(font);
  return shaper == nullptr ? nullptr : hb_font_get_face(shaper);
}

GObjectPtr<PangoContext> MakeUnhintedContext(PangoFontMap* fonts, cairo_t* cr) {
  GObjectPtr<PangoContext> context(pango_font_map_create_context(fonts));
  pango_cairo_update_context(cr, context.get());
  OwnedFontOptions options(cairo_font_options_create());
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context.get(), options.get());
  pango_context_set_round_glyph_positions(context.get(), FALSE);
  return context;
}

OwnedFontDescription ReceiptFontDescription(double size) {
  OwnedFontDescription font(pango_font_description_new());
  pango_font_description_set_family(font.get(), kReceiptFontFamily);
  pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
  return font;
}

GObjectPtr<PangoLayout> MakeLineLayout(PangoContext* context, const PangoFontDescription& font) {
  GObjectPtr<PangoLayout> layout(pango_layout_new(context));
  pango_layout_set_font_description(layout.get(), &font);
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  OwnedAttrList attributes(pango_attr_list_new());
  pango_attr_list_insert(attributes.get(), pango_attr_fallback_new(FALSE));
  pango_layout_set_attributes(layout.get(), attributes.get());
  return layout;
}

}  // namespace pellomar
