// The font programs receipts embed, read back by FreeType as a PDF reader
// reads them: the glyphs asked for, each under its character ID, with the
// outline the full font has for it; and outlines that do not read as a
// CID-keyed CFF font are refused rather than cut.
#include "platform/cups/embedded_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/cups/receipt_font.h"

#include FT_CID_H

namespace pellomar {
namespace {

struct FreeTypeFace {
  OwnedFtLibrary library;
  OwnedFtFace face;
};

// `bytes` as FreeType opens them; a null face when it cannot.
FreeTypeFace Open(const std::string& path, const std::string* bytes) {
  FreeTypeFace opened;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return opened;
  opened.library.reset(library);
  FT_Face face = nullptr;
  const FT_Error error =
      bytes != nullptr
          ? FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes->data()),
                               static_cast<FT_Long>(bytes->size()), 0, &face)
          : FT_New_Face(library, path.c_str(), 0, &face);
  if (error == 0) opened.face.reset(face);
  return opened;
}

int OutlinePoints(FT_Face face, FT_UInt glyph) {
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return -1;
  return face->glyph->outline.n_points;
}

TEST(EmbeddedFontTest, CutHoldsTheGlyphsAskedForUnderTheirCidsWithTheirOutlines) {
  std::string error;
  ReceiptFont* font = UseReceiptFont(&error);
  ASSERT_NE(font, nullptr) << error;
  const SubsetFont* prepared = font->prepared();
  ASSERT_NE(prepared, nullptr);
  ASSERT_NE(prepared->outlines(), nullptr);

  // A space, a half-width letter and two hanzi, by ascending subset id.
  struct Asked {
    uint32_t full_id, id;
    int width;  // thousandths of the em: one column or two
  };
  OwnedHbFont full(hb_font_create(font->face()));
  std::vector<Asked> asked;
  for (auto [c, width] : {std::pair{U' ', 500}, {U'A', 500}, {U'汉', 1000}, {U'鸡', 1000}}) {
    hb_codepoint_t glyph = 0;
    ASSERT_TRUE(hb_font_get_nominal_glyph(full.get(), c, &glyph));
    asked.push_back({glyph, prepared->Find(glyph), width});
  }
  std::sort(asked.begin(), asked.end(), [](const Asked& a, const Asked& b) { return a.id < b.id; });
  std::vector<uint32_t> ids;
  for (const Asked& glyph : asked) ids.push_back(glyph.id);

  const std::optional<EmbeddedFont> cut = prepared->outlines()->Cut(ids);
  ASSERT_TRUE(cut.has_value());
  ASSERT_EQ(cut->cids.size(), ids.size());
  const FreeTypeFace embedded = Open("", &cut->cff);
  ASSERT_NE(embedded.face, nullptr) << "not a font FreeType reads";
  const FreeTypeFace whole = Open(font->file(), nullptr);
  ASSERT_NE(whole.face, nullptr);
  FT_Bool cid_keyed = 0;
  ASSERT_EQ(FT_Get_CID_Is_Internally_CID_Keyed(embedded.face.get(), &cid_keyed), 0);
  EXPECT_TRUE(cid_keyed);
  EXPECT_LT(cut->cff.size(), 8192u) << "only the outlines asked for";

  // A reader finds a glyph of a CID-keyed font by its CID.
  for (std::size_t i = 0; i < asked.size(); ++i) {
    SCOPED_TRACE(i);
    FT_UInt whole_cid = 0;
    ASSERT_EQ(FT_Get_CID_From_Glyph_Index(whole.face.get(), asked[i].full_id, &whole_cid), 0);
    EXPECT_EQ(cut->cids[i], whole_cid);
    const int points = OutlinePoints(embedded.face.get(), cut->cids[i]);
    EXPECT_EQ(points, OutlinePoints(whole.face.get(), asked[i].full_id));
    if (asked[i].width == 1000) {
      EXPECT_GT(points, 0) << "a hanzi has an outline";
    }
    EXPECT_EQ(cut->widths[i], asked[i].width);
  }
  EXPECT_FALSE(cut->postscript_name.empty());
}

TEST(EmbeddedFontTest, OutlinesThatAreNotWholeAreRefused) {
  std::string error;
  ReceiptFont* font = UseReceiptFont(&error);
  ASSERT_NE(font, nullptr) << error;
  ASSERT_NE(font->prepared(), nullptr);
  const std::optional<EmbeddedFont> cut = font->prepared()->outlines()->Cut({1, 2, 3});
  ASSERT_TRUE(cut.has_value());
  EXPECT_FALSE(font->prepared()->outlines()->Cut({1, 1u << 20}).has_value()) << "no such glyph";

  // A face of the cut's outlines alone reads; cut short anywhere, it does not.
  auto face_with_outlines = [](std::string_view cff) {
    OwnedHbFace face(hb_face_builder_create());
    OwnedHbBlob table(hb_blob_create(cff.data(), static_cast<unsigned int>(cff.size()),
                                     HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr));
    hb_face_builder_add_table(face.get(), HB_TAG('C', 'F', 'F', ' '), table.get());
    return face;
  };
  EXPECT_TRUE(EmbeddedFontSource::Read(face_with_outlines(cut->cff).get()).has_value());
  for (std::size_t length : {std::size_t{0}, std::size_t{3}, std::size_t{40}, cut->cff.size() / 2,
                             cut->cff.size() - 1}) {
    EXPECT_FALSE(EmbeddedFontSource::Read(
                     face_with_outlines(std::string_view(cut->cff).substr(0, length)).get())
                     .has_value())
        << "cut short to " << length << " bytes";
  }
  OwnedHbFace no_outlines(hb_face_builder_create());
  EXPECT_FALSE(EmbeddedFontSource::Read(no_outlines.get()).has_value());
}

}  // namespace
}  // namespace pellomar
