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

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/cups/owned_handles.h"

namespace pellomar {

class DirectLineShaper {
 public:
  // Reads from `layout` (the receipt's line layout) what a line gets; none
  // when its lines do not all come in one font, `receipt_face`, left to
  // right.
  static std::unique_ptr<DirectLineShaper> Make(PangoLayout* layout, hb_face_t* receipt_face);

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

  bool Shapeable(std::string_view line);
  Run& NextRun();
  bool ShapeRun(std::string_view line, std::size_t start, std::size_t end, PangoScript script,
                Run& run);
  bool ShapeByHarfBuzz(std::string_view line, std::size_t start, std::size_t end,
                       PangoScript script, PangoLanguage* language, PangoGlyphString* glyphs);
  void NoteTouchedGlyphs(ScriptIndex script, PangoLanguage* language);
  bool PlaceUntouched(std::string_view line, std::size_t start, std::size_t end, ScriptIndex script,
                      PangoGlyphString* glyphs) const;

  GObjectPtr<PangoFont> font_;
  hb_font_t* shaper_ = nullptr;  // Pango's, owned by font_
  PangoLanguage* common_language_ = nullptr;
  PangoLanguage* latin_language_ = nullptr;
  PangoLanguage* han_language_ = nullptr;
  std::vector<hb_feature_t> features_;
  // By script, every glyph a lookup of its shaping plan reads or writes, in
  // any role. A run of none of these is its characters' own glyphs at their
  // own advances, whatever stands around it. Not known (null) when the font
  // may also be shaped by tables other than GSUB and GPOS.
  std::unique_ptr<hb_set_t, ReleaseWith<hb_set_destroy>> touched_[kScripts];
  // The current line's characters' glyphs, by the byte each starts at.
  std::vector<hb_codepoint_t> nominal_glyphs_;
  int line_x_ = 0;
  int baseline_ = 0;
  std::unique_ptr<hb_buffer_t, ReleaseWith<hb_buffer_destroy>> buffer_;
  std::vector<std::unique_ptr<Run>> run_store_;
  std::vector<PangoGlyphItem*> runs_;
};

}  // namespace pellomar
