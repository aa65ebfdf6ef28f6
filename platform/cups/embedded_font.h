// The font program a PDF carries for the glyphs one document draws from a
// font: a HarfBuzz subset holding only those glyphs, as the CID-keyed CFF
// program a PDF's CIDFontType0 embeds, with the character ID each glyph is
// shown by and its advance.
#pragma once

#include <hb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellomar {

struct EmbeddedFont {
  std::string cff;              // the 'CFF ' table of the subset
  std::string postscript_name;  // without a subset tag
  std::vector<uint16_t> cids;   // one per glyph asked for, in that order
  std::vector<int> widths;      // one per glyph asked for, in thousandths of the em
  // In thousandths of the em: the font's box, ascent and descent.
  int bbox[4] = {0, 0, 0, 0};
  int ascent = 0, descent = 0;
};

// The program for `glyphs` (ids of `source`, ascending, without repeats);
// none when the subset cannot be made or is not a CID-keyed CFF font.
std::optional<EmbeddedFont> CutEmbeddedFont(hb_face_t* source, const std::vector<uint32_t>& glyphs);

}  // namespace pellomar
