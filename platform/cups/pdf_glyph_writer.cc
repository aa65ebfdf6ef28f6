#include "platform/cups/pdf_glyph_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "base/text.h"

namespace pellomar {

namespace {

// Baselines closer than this (points) are the same.
constexpr double kSamePlace = 1e-5;
// A glyph less than this many thousandths of the em from where the last
// one's advance leaves it is drawn there. The layout's places are rounded
// to its own units, while the font's advances keep the columns exact; the
// two part by less than this along a receipt's line.
constexpr long long kLeastMove = 3;

void AppendNumber(std::string& out, double value) {
  char buffer[32];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  if (error != std::errc()) {
    out += '0';
    return;
  }
  // Trailing zeros, and a point left with nothing after it, say nothing.
  char* last = end;
  while (last > buffer && last[-1] == '0') --last;
  if (last > buffer && last[-1] == '.') --last;
  if (last == buffer || (last - buffer == 1 && buffer[0] == '-')) {
    out += '0';
    return;
  }
  out.append(buffer, last);
}

void AppendInteger(std::string& out, long long value) {
  char buffer[24];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, error == std::errc() ? end : buffer);
}

void AppendHexText(std::string& out, std::u16string_view text) {
  for (char16_t unit : text) AppendHexCodeUnit(out, unit);
}

// zlib's format, as FlateDecode reads it; nothing when it cannot be made.
std::string Deflated(libdeflate_compressor* compressor, const std::string& data) {
  if (compressor == nullptr) return {};
  std::string out(libdeflate_zlib_compress_bound(compressor, data.size()), '\0');
  out.resize(
      libdeflate_zlib_compress(compressor, data.data(), data.size(), out.data(), out.size()));
  return out;
}

// A subset's name carries six capital letters of its own, here from its
// glyphs, so that two subsets of one font are told apart.
std::string SubsetTag(std::size_t index, const std::vector<uint16_t>& cids) {
  uint32_t hash = 2166136261u ^ static_cast<uint32_t>(index);
  for (uint16_t cid : cids) hash = (hash ^ cid) * 16777619u;
  std::string tag;
  for (int i = 0; i < 6; ++i, hash /= 26) tag += static_cast<char>('A' + hash % 26);
  return tag;
}

// The CMap that maps each CID shown back to its text.
std::string ToUnicodeCMap(const PdfGlyphWriter::Font& font) {
  std::vector<std::size_t> order(font.program.cids.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return font.program.cids[a] < font.program.cids[b];
  });
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <ffff>\nendcodespacerange\n";
  // At most 100 entries a block.
  for (std::size_t first = 0; first < order.size(); first += 100) {
    const std::size_t end = std::min(order.size(), first + 100);
    AppendInteger(cmap, static_cast<long long>(end - first));
    cmap += " beginbfchar\n";
    for (std::size_t i = first; i < end; ++i) {
      cmap += '<';
      AppendHexCodeUnit(cmap, font.program.cids[order[i]]);
      cmap += "> <";
      AppendHexText(cmap, font.texts[order[i]]);
      cmap += ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return cmap;
}

}  // namespace

// The fastest level: receipts are small and repetitive, and compress well
// at any level.
PdfGlyphWriter::PdfGlyphWriter(double width, double height)
    : width_(width), height_(height), compressor_(libdeflate_alloc_compressor(1)) {
  out_ = "%PDF-1.5\n%\xB5\xED\xAE\xFB\n";
  // 1: the catalog, 2: the page tree, 3: the pages' resources; written last.
  offsets_.assign(3, 0);
}

std::size_t PdfGlyphWriter::NewObject() {
  offsets_.push_back(0);
  return offsets_.size();
}

void PdfGlyphWriter::BeginObject(std::size_t number) {
  offsets_[number - 1] = out_.size();
  AppendInteger(out_, static_cast<long long>(number));
  out_ += " 0 obj\n";
}

void PdfGlyphWriter::WriteStream(std::size_t number, const std::string& data,
                                 const std::string& entries, bool compress) {
  std::string deflated;
  if (compress) {
    deflated = Deflated(compressor_.get(), data);
    if (deflated.empty()) failed_ = true;
  }
  const std::string& bytes = compress ? deflated : data;
  BeginObject(number);
  out_ += "<< /Length ";
  AppendInteger(out_, static_cast<long long>(bytes.size()));
  if (compress) out_ += " /Filter /FlateDecode";
  out_ += entries;
  out_ += " >>\nstream\n";
  out_ += bytes;
  out_ += "\nendstream\nendobj\n";
}

void PdfGlyphWriter::NewPage() {
  if (in_page_) EndPage();
  in_page_ = true;
  content_.clear();
}

void PdfGlyphWriter::ShowGlyph(std::size_t font, double size, uint16_t cid, int width, double x,
                               double y, std::u16string_view actual_text) {
  if (!in_page_) NewPage();
  if (!in_text_) {
    content_ += "BT\n";
    in_text_ = true;
  }
  // A glyph that shows other text here than its font maps it to is shown
  // alone, in a span that says what it shows.
  if (!actual_text.empty()) {
    EndRun();
    content_ += "/Span << /ActualText <feff";
    AppendHexText(content_, actual_text);
    content_ += "> >> BDC\n";
  }
  const double baseline = height_ - y;
  if (!in_run_ || font != run_font_ || size != run_size_ ||
      std::abs(baseline - run_y_) > kSamePlace) {
    EndRun();
    if (font != run_font_ || size != run_size_) {
      content_ += "/F";
      AppendInteger(content_, static_cast<long long>(font));
      content_ += ' ';
      AppendNumber(content_, size);
      content_ += " Tf\n";
      run_font_ = font;
      run_size_ = size;
    }
    content_ += "1 0 0 1 ";
    AppendNumber(content_, x);
    content_ += ' ';
    AppendNumber(content_, baseline);
    content_ += " Tm\n[<";
    in_run_ = true;
    run_y_ = baseline;
    run_next_x_ = x;
  } else if (const long long move = std::llround((run_next_x_ - x) * 1000 / size);
             std::llabs(move) >= kLeastMove) {
    // Moved from where the last glyph's advance left it, in whole
    // thousandths of the em, against the direction of writing.
    content_ += '>';
    AppendInteger(content_, move);
    content_ += '<';
    run_next_x_ -= static_cast<double>(move) * size / 1000;
  }
  AppendHexCodeUnit(content_, cid);
  run_next_x_ += width * size / 1000;
  if (!actual_text.empty()) {
    EndRun();
    content_ += "EMC\n";
  }
}

void PdfGlyphWriter::EndRun() {
  if (in_run_) content_ += ">]TJ\n";
  in_run_ = false;
}

void PdfGlyphWriter::EndText() {
  EndRun();
  if (in_text_) content_ += "ET\n";
  in_text_ = false;
  run_font_ = SIZE_MAX;  // a new text object sets its font again
}

void PdfGlyphWriter::EndPage() {
  EndText();
  const std::size_t contents = NewObject();
  WriteStream(contents, content_, "", true);
  const std::size_t page = NewObject();
  BeginObject(page);
  out_ += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
  AppendNumber(out_, width_);
  out_ += ' ';
  AppendNumber(out_, height_);
  out_ += "] /Resources 3 0 R /Contents ";
  AppendInteger(out_, static_cast<long long>(contents));
  out_ += " 0 R >>\nendobj\n";
  pages_.push_back(page);
  in_page_ = false;
}

void PdfGlyphWriter::WriteFont(std::size_t number, std::size_t index, const Font& font) {
  const EmbeddedFont& program = font.program;
  const std::string name = SubsetTag(index, program.cids) + "+" + program.postscript_name;
  const std::size_t file = NewObject();
  // Outlines hardly compress (a tenth), at a tenth of a millisecond for
  // every few KiB: they go as they are.
  WriteStream(file, program.cff, " /Subtype /CIDFontType0C", false);
  const std::size_t to_unicode = NewObject();
  WriteStream(to_unicode, ToUnicodeCMap(font), "", true);

  const std::size_t descriptor = NewObject();
  BeginObject(descriptor);
  out_ += "<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox [";
  for (int i = 0; i < 4; ++i) {
    out_ += ' ';
    AppendInteger(out_, program.bbox[i]);
  }
  out_ += " ] /ItalicAngle 0 /Ascent ";
  AppendInteger(out_, program.ascent);
  out_ += " /Descent ";
  AppendInteger(out_, program.descent);
  out_ += " /CapHeight ";
  AppendInteger(out_, program.bbox[3]);
  out_ += " /StemV 80 /FontFile3 ";
  AppendInteger(out_, static_cast<long long>(file));
  out_ += " 0 R >>\nendobj\n";

  const std::size_t cid_font = NewObject();
  BeginObject(cid_font);
  out_ += "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /" + name +
          " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
          " /FontDescriptor ";
  AppendInteger(out_, static_cast<long long>(descriptor));
  out_ += " 0 R /W [";
  for (std::size_t i = 0; i < program.cids.size(); ++i) {
    out_ += ' ';
    AppendInteger(out_, program.cids[i]);
    out_ += " [";
    AppendInteger(out_, program.widths[i]);
    out_ += ']';
  }
  out_ += " ] >>\nendobj\n";

  BeginObject(number);
  out_ += "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
          " /Encoding /Identity-H /DescendantFonts [";
  AppendInteger(out_, static_cast<long long>(cid_font));
  out_ += " 0 R] /ToUnicode ";
  AppendInteger(out_, static_cast<long long>(to_unicode));
  out_ += " 0 R >>\nendobj\n";
}

std::optional<std::string> PdfGlyphWriter::Finish(const std::vector<Font>& fonts) {
  if (in_page_ || pages_.empty()) EndPage();

  std::vector<std::size_t> font_objects;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    font_objects.push_back(NewObject());
    WriteFont(font_objects.back(), i, fonts[i]);
  }
  BeginObject(3);
  out_ += "<< /Font <<";
  for (std::size_t i = 0; i < font_objects.size(); ++i) {
    out_ += " /F";
    AppendInteger(out_, static_cast<long long>(i));
    out_ += ' ';
    AppendInteger(out_, static_cast<long long>(font_objects[i]));
    out_ += " 0 R";
  }
  out_ += " >> >>\nendobj\n";
  BeginObject(2);
  out_ += "<< /Type /Pages /Kids [";
  for (std::size_t page : pages_) {
    AppendInteger(out_, static_cast<long long>(page));
    out_ += " 0 R ";
  }
  out_ += "] /Count ";
  AppendInteger(out_, static_cast<long long>(pages_.size()));
  out_ += " >>\nendobj\n";
  BeginObject(1);
  out_ += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";

  // Each cross-reference entry is exactly 20 bytes.
  const std::size_t xref = out_.size();
  out_ += "xref\n0 ";
  AppendInteger(out_, static_cast<long long>(offsets_.size() + 1));
  out_ += "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets_) {
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    out_.append(entry, 20);
  }
  out_ += "trailer\n<< /Size ";
  AppendInteger(out_, static_cast<long long>(offsets_.size() + 1));
  out_ += " /Root 1 0 R >>\nstartxref\n";
  AppendInteger(out_, static_cast<long long>(xref));
  out_ += "\n%%EOF\n";
  if (failed_) return std::nullopt;
  return std::move(out_);
}

}  // namespace pellomar
