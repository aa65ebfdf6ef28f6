#include "platform/cups/embedded_font.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "platform/cups/font_subset.h"

#include FT_CID_H

namespace pellomar {

namespace {

using OwnedHbFont = std::unique_ptr<hb_font_t, ReleaseWith<hb_font_destroy>>;

int Thousandths(long units, unsigned int units_per_em) {
  return static_cast<int>(units * 1000 / static_cast<long>(units_per_em));
}

// Only what the PDF embeds and what FreeType needs to read it as a font
// (its header, outlines and advances) is cut: the rest costs time.
void DropAllTablesBut(hb_face_t* source, hb_subset_input_t* input) {
  static constexpr hb_tag_t kKept[] = {HB_TAG('C', 'F', 'F', ' '), HB_TAG('h', 'e', 'a', 'd'),
                                       HB_TAG('h', 'h', 'e', 'a'), HB_TAG('h', 'm', 't', 'x'),
                                       HB_TAG('m', 'a', 'x', 'p')};
  hb_set_t* dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  hb_tag_t tags[64];
  unsigned int count = 64;
  for (unsigned int start = 0;; start += count, count = 64) {
    hb_face_get_table_tags(source, start, &count, tags);
    if (count == 0) break;
    for (unsigned int i = 0; i < count; ++i) {
      if (std::find(std::begin(kKept), std::end(kKept), tags[i]) == std::end(kKept)) {
        hb_set_add(dropped, tags[i]);
      }
    }
  }
}

}  // namespace

std::optional<EmbeddedFont> CutEmbeddedFont(hb_face_t* source,
                                            const std::vector<uint32_t>& glyphs) {
  OwnedHbSet wanted(hb_set_create());
  for (uint32_t glyph : glyphs) hb_set_add(wanted.get(), glyph);
  OwnedHbSet no_characters(hb_set_create());
  OwnedSubsetInput input = GlyphSubsetInput(wanted.get(), no_characters.get());
  if (!input) return std::nullopt;
  DropAllTablesBut(source, input.get());
  // The outlines are copied as they are: subsets cut from are already
  // without subroutines, and flattening them again costs most of the cut.
  hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_DEFAULT);
  OwnedSubsetPlan plan(hb_subset_plan_create_or_fail(source, input.get()));
  if (!plan) return std::nullopt;
  OwnedHbFace subset(hb_subset_plan_execute_or_fail(plan.get()));
  if (!subset) return std::nullopt;
  const hb_map_t* new_id = hb_subset_plan_old_to_new_glyph_mapping(plan.get());

  EmbeddedFont font;
  OwnedHbBlob cff(hb_face_reference_table(subset.get(), HB_TAG('C', 'F', 'F', ' ')));
  unsigned int cff_length = 0;
  const char* cff_data = hb_blob_get_data(cff.get(), &cff_length);
  if (cff_data == nullptr || cff_length == 0) return std::nullopt;
  font.cff.assign(cff_data, cff_length);

  // The glyphs' CIDs and the font's measures as a PDF reader finds them:
  // FreeType reading the subset's own file.
  OwnedHbBlob file(hb_face_reference_blob(subset.get()));
  unsigned int file_length = 0;
  const char* file_data = hb_blob_get_data(file.get(), &file_length);
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return std::nullopt;
  OwnedFtLibrary owned_library(library);
  FT_Face face = nullptr;
  if (file_data == nullptr ||
      FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(file_data),
                         static_cast<FT_Long>(file_length), 0, &face) != 0) {
    return std::nullopt;
  }
  OwnedFtFace owned_face(face);
  FT_Bool cid_keyed = 0;
  if (FT_Get_CID_Is_Internally_CID_Keyed(face, &cid_keyed) != 0 || !cid_keyed ||
      face->units_per_EM == 0) {
    return std::nullopt;
  }
  if (const char* name = FT_Get_Postscript_Name(face)) font.postscript_name = name;
  const unsigned int em = face->units_per_EM;
  font.bbox[0] = Thousandths(face->bbox.xMin, em);
  font.bbox[1] = Thousandths(face->bbox.yMin, em);
  font.bbox[2] = Thousandths(face->bbox.xMax, em);
  font.bbox[3] = Thousandths(face->bbox.yMax, em);
  font.ascent = Thousandths(face->ascender, em);
  font.descent = Thousandths(face->descender, em);

  OwnedHbFont measure(hb_font_create(subset.get()));
  const unsigned int hb_em = hb_face_get_upem(subset.get());
  font.cids.reserve(glyphs.size());
  font.widths.reserve(glyphs.size());
  for (uint32_t glyph : glyphs) {
    const hb_codepoint_t id = hb_map_get(new_id, glyph);
    FT_UInt cid = 0;
    if (id == HB_MAP_VALUE_INVALID || FT_Get_CID_From_Glyph_Index(face, id, &cid) != 0 ||
        cid > UINT16_MAX) {
      return std::nullopt;
    }
    font.cids.push_back(static_cast<uint16_t>(cid));
    font.widths.push_back(Thousandths(hb_font_get_glyph_h_advance(measure.get(), id), hb_em));
  }
  return font;
}

}  // namespace pellomar
