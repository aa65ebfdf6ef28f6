// A PDF of equal pages holding only glyphs, written directly: each glyph
// at the place given, in CID-keyed CFF fonts the document embeds, each
// font's glyphs mapped back to the text they show, so that the text reads
// back (search, copy, extraction) as it was drawn. Nothing is drawn until
// Finish; every call before it only adds to the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cups/embedded_font.h"
#include "platform/cups/owned_handles.h"

namespace pellomar {

class PdfGlyphWriter {
 public:
  struct Font {
    EmbeddedFont program;
    std::vector<std::u16string> texts;  // what each of its glyphs shows, as program.cids
  };

  // Pages of `width` x `height` points.
  PdfGlyphWriter(double width, double height);

  // Starts the next page; the first call starts the first.
  void NewPage();
  // The glyph of CID `cid` and advance `width` (thousandths of the em) of
  // font `font` (an index into Finish's fonts) at `size` points, its origin
  // at (x, y) points from the page's top left corner. `actual_text`, when
  // given, is what the glyph shows here in place of its font's text for it.
  void ShowGlyph(std::size_t font, double size, uint16_t cid, int width, double x, double y,
                 std::u16string_view actual_text = {});
  // The whole file, `fonts` being those the glyphs were shown in; none when
  // it could not be written (no memory to compress it in).
  std::optional<std::string> Finish(const std::vector<Font>& fonts);

 private:
  void EndRun();
  void EndText();
  void EndPage();
  std::size_t NewObject();
  void BeginObject(std::size_t number);
  void WriteStream(std::size_t number, const std::string& data, const std::string& entries,
                   bool compress);
  void WriteFont(std::size_t number, std::size_t index, const Font& font);

  double width_, height_;
  std::string out_;
  std::vector<std::size_t> offsets_;  // of each object, by number less one
  std::vector<std::size_t> pages_;    // page objects
  std::string content_;               // of the current page
  bool in_page_ = false;
  bool in_text_ = false;
  // The current run: its font, size and baseline, and where its next glyph
  // goes without being moved (text space thousandths are kept exact).
  std::size_t run_font_ = SIZE_MAX;
  double run_size_ = 0, run_y_ = 0, run_next_x_ = 0;
  bool in_run_ = false;
  bool failed_ = false;
  // The page contents' compressor, for this document only: its tables are
  // larger than a receipt's contents, and the program keeps no memory for
  // receipts between them.
  OwnedCompressor compressor_;
};

}  // namespace pellomar
