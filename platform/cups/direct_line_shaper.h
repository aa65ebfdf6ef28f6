// Receipt lines shaped straight by HarfBuzz into the runs Pango's layout
// would give them, at a fifth of the layout's cost per line. Only lines
// Pango's layout does nothing more with than split into runs by script and
// shape are taken: every character in the receipt font, written left to
// right, of the Latin or Han script or common to scripts, and none that the
// layout treats apart (tabs, controls, format characters, marks, emoji,
// spaces other than U+0020 and U+3000). Every other line is left to the
// layout. What a line of such characters gets (its font, each script's
// language, the baseline) is read from the layout itself.
#pragma once

#include <hb.h>
#include <pango/pango.h>

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/cups/owned_handles.h"

namespace pellomar {

// What the direct shaper learns once of the receipt font: for a script and
// language, every glyph a GSUB or GPOS lookup of its shaping plan reads or
// writes, in any role. A run of none of these is its characters' own glyphs
// at their own advances, whatever stands around it. Kept with the font, as
// every receipt asks the same.
class ShapingLookupGlyphs {
 public:
  explicit ShapingLookupGlyphs(hb_face_t* face);

  // Null when not known: the font may also be shaped by tables other than
  // GSUB and GPOS.
  const hb_set_t* Touched(hb_script_t script, hb_language_t language,
                          const std::vector<hb_feature_t>& features);

 private:
  struct Plan {
    hb_script_t script;
    hb_language_t language;
    std::vector<hb_feature_t> features;
    OwnedHbSet touched;
  };

  hb_face_t* face_;
  bool only_gsub_and_gpos_;
  std::vector<Plan> plans_;
};

class DirectLineShaper {
 public:
  // Reads from `layout` (the receipt's line layout) what a line gets; none
  // when its lines do not all come in one font, `receipt_face`, left to
  // right. `lookups` is the font's, and must stay as long as this does.
  static std::unique_ptr<DirectLineShaper> Make(PangoLayout* layout, hb_face_t* receipt_face,
                                                ShapingLookupGlyphs& lookups);

  DirectLineShaper(const DirectLineShaper&) = delete;
  DirectLineShaper& operator=(const DirectLineShaper&) = delete;
  ~DirectLineShaper();

  // The runs of `line`, left to right, as the layout would give them; false,
  // with nothing shaped, for a line left to the layout. The runs stay valid
  // until the next call.
  bool Shape(std::string_view line);
  const std::vector<PangoGlyphItem*>& runs() const { return runs_; }

  // Where the layout puts a line's first run, and its baseline, from the
  // line's top left corner (Pango units).
  int line_x() const { return line_x_; }
  int baseline() const { return baseline_; }

 private:
  struct Run;
  DirectLineShaper() = default;

  // The three scripts a line's runs are in.
  enum ScriptIndex { kCommon, kLatin, kHan, kScripts };
  static ScriptIndex IndexOf(PangoScript script);

  struct NominalGlyph {
    hb_codepoint_t glyph = 0;
    hb_position_t advance = 0;
  };
  // Glyphs found before, by the character's low bits: a receipt uses few
  // characters, and the font's character map is a binary search of
  // thousands of ranges, the largest part of placing a plain line.
  struct FoundGlyph {
    gunichar c = 0xFFFFFFFF;  // no character
    NominalGlyph nominal;
  };

  bool Shapeable(std::string_view line);
  // c's glyph and advance; null when the font has none.
  const FoundGlyph* Nominal(gunichar c);
  Run& NextRun();
  bool ShapeRun(std::string_view line, std::size_t start, std::size_t end, PangoScript script,
                Run& run);
  bool ShapeByHarfBuzz(std::string_view line, std::size_t start, std::size_t end,
                       PangoScript script, PangoLanguage* language, PangoGlyphString* glyphs);
  bool PlaceUntouched(std::string_view line, std::size_t start, std::size_t end, ScriptIndex script,
                      PangoGlyphString* glyphs) const;

  GObjectPtr<PangoFont> font_;
  hb_font_t* shaper_ = nullptr;              // Pango's, owned by font_
  PangoLanguage* languages_[kScripts] = {};  // each script's, as the layout gives it
  std::vector<hb_feature_t> features_;
  const hb_set_t* touched_[kScripts] = {};  // ShapingLookupGlyphs::Touched's
  // The current line's characters' glyphs, by the byte each starts at.
  std::vector<NominalGlyph> nominal_glyphs_;
  std::array<FoundGlyph, 1024> found_glyphs_{};
  int line_x_ = 0;
  int baseline_ = 0;
  std::unique_ptr<hb_buffer_t, ReleaseWith<hb_buffer_destroy>> buffer_;
  std::vector<std::unique_ptr<Run>> run_store_;
  std::vector<PangoGlyphItem*> runs_;
};

}  // namespace pellomar
