// The font programs a PDF carries for the glyphs one document draws from a
// subset of the receipt font. The subset's CID-keyed CFF outlines (without
// subroutines, as the subsets are made) are read once; each document's
// program is then cut from them by copying its glyphs' outlines, with the
// character ID each glyph is shown by and its advance.
#pragma once

#include <hb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/cups/font_subset.h"

namespace pellomar {

struct EmbeddedFont {
  std::string cff;              // a CID-keyed CFF font program
  std::string postscript_name;  // without a subset tag
  std::vector<uint16_t> cids;   // one per glyph asked for, in that order
  std::vector<int> widths;      // one per glyph asked for, in thousandths of the em
  // In thousandths of the em: the font's box, ascent and descent.
  int bbox[4] = {0, 0, 0, 0};
  int ascent = 0, descent = 0;
};

class EmbeddedFontSource {
 public:
  // The outlines of `face`; none unless it is a CID-keyed CFF font without
  // subroutines whose tables read as they should.
  static std::optional<EmbeddedFontSource> Read(hb_face_t* face);

  // The program for `glyphs` (ids of the face, ascending, without repeats);
  // none when one of them is not in the face.
  std::optional<EmbeddedFont> Cut(const std::vector<uint32_t>& glyphs) const;

 private:
  EmbeddedFontSource() = default;

  OwnedHbBlob table_;  // 'CFF '
  std::string_view cff_;
  std::string_view name_index_, string_index_;
  std::string top_entries_;              // the Top DICT without the entries that locate tables
  std::vector<std::string> font_dicts_;  // each Font DICT without its Private entry
  std::vector<std::string_view> privates_;
  std::vector<uint32_t> charstring_offsets_;  // from the start of the table
  std::vector<uint16_t> cids_;                // by glyph
  std::vector<uint8_t> font_dict_of_;         // by glyph
  std::vector<int> widths_;                   // by glyph, thousandths of the em
  std::string postscript_name_;
  int bbox_[4] = {0, 0, 0, 0};
  int ascent_ = 0, descent_ = 0;
};

}  // namespace pellomar
