/*
 * Parses the font's 'CFF ' table once into the pieces a CID-keyed CFF program is rebuilt from,
 * then writes a smaller program for any set of its glyphs. Read walks the header, the leading
 * INDEXes, the Top DICT, CharStrings, charset, FDSelect and FDArray through Bytes, whose failure
 * is sticky, and returns none for any layout it does not handle. The views it keeps point into the
 * table blob the source holds. Cut works out every part's offset before writing, so each offset
 * the Top DICT and Font DICTs hold matches where that part lands.
 */
#include "platform/cups/embedded_font.h"

#include <hb-ot.h>

#include <algorithm>
#include <memory>

namespace pellomar {

namespace {

// DICT operators (two-byte ones as 1200 + their second byte).
constexpr int kCharset = 15, kCharStrings = 17, kPrivate = 18, kSubrs = 19;
constexpr int kCharstringType = 1206, kRos = 1230, kFdArray = 1236, kFdSelect = 1237;

// Big-endian reads that fail, rather than read past the table.
class Bytes {
 public:
  explicit Bytes(std::string_view data) : data_(data) {}
  bool ok() const { return ok_; }
  // Reads `size` bytes (1 to 4) at `at` as one unsigned number. The test compares size with
  // data_.size() - at only after checking at, so at + size cannot wrap. On failure it returns 0
  // and ok_ stays false, so a caller may read on and check once.
  uint32_t At(std::size_t at, std::size_t size) {
    if (at > data_.size() || size > data_.size() - at) {
      ok_ = false;
      return 0;
    }
    uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = value << 8 | static_cast<uint8_t>(data_[at + i]);
    return value;
  }
  void Fail() { ok_ = false; }
  // Also called only for its range check.
  std::string_view Span(std::size_t begin, std::size_t end) {
    if (begin > end || end > data_.size()) {
      ok_ = false;
      return {};
    }
    return data_.substr(begin, end - begin);
  }

 private:
  std::string_view data_;
  bool ok_ = true;
};

// An INDEX at `at`: where each item starts and ends, and where the INDEX ends.
struct Index {
  std::vector<uint32_t> offsets;  // count + 1, from the start of the table
  std::size_t end = 0;
  std::size_t count() const { return offsets.empty() ? 0 : offsets.size() - 1; }
};

Index ReadIndex(Bytes& bytes, std::size_t at) {
  Index index;
  const uint32_t count = bytes.At(at, 2);
  // An INDEX of count 0 is just its two count bytes, with no offset size or data.
  if (count == 0) {
    index.end = at + 2;
    return index;
  }
  const uint32_t size = bytes.At(at + 2, 1);
  if (size < 1 || size > 4) {
    bytes.Fail();
    return index;
  }
  // Offsets count from the byte before the data, which starts after the count + 1 offsets.
  // Example: at 10, count 2, offset size 1: offsets sit at 13..15, data starts at 16, `data` is
  // 15, and an offset of 1 becomes 16.
  const std::size_t data = at + 3 + (count + 1) * size - 1;  // offsets count from 1
  for (uint32_t i = 0; i <= count && bytes.ok(); ++i) {
    index.offsets.push_back(static_cast<uint32_t>(data + bytes.At(at + 3 + i * size, size)));
  }
  // A decreasing offset would give an item a negative size.
  for (std::size_t i = 0; i + 1 < index.offsets.size(); ++i) {
    if (index.offsets[i] > index.offsets[i + 1]) bytes.Fail();
  }
  // The last offset is one past the last item, and so where the INDEX ends.
  index.end = index.offsets.empty() ? at : index.offsets.back();
  bytes.Span(0, index.end);  // all within the table
  return index;
}

struct DictEntry {
  int op = 0;
  std::vector<long> operands;  // integers; a real number counts as 0
  std::string_view bytes;      // operands and operator
};

// The entries of a DICT; none (and `ok` false) when it does not parse.
std::vector<DictEntry> ReadDict(std::string_view dict, bool* ok) {
  std::vector<DictEntry> entries;
  DictEntry entry;
  std::size_t start = 0;
  // Reads past the end give 0, so a number cut short still parses; the check on `start` at the end
  // then rejects it.
  auto byte = [&](std::size_t i) { return i < dict.size() ? static_cast<uint8_t>(dict[i]) : 0; };
  *ok = true;
  for (std::size_t i = 0; i < dict.size() && *ok;) {
    const uint8_t b = byte(i);
    // Bytes 0 to 21 are operators; 12 escapes a second byte, kept as 1200 plus it, so 12 37
    // becomes 1237. `bytes` runs from the entry's first operand to its operator, for Without to
    // copy unchanged.
    if (b <= 21) {
      entry.op = b == 12 ? 1200 + byte(i + 1) : b;
      i += b == 12 ? 2 : 1;
      entry.bytes = dict.substr(start, i - start);
      entries.push_back(std::move(entry));
      entry = DictEntry();
      start = i;
    } else if (b == 28) {
      entry.operands.push_back(static_cast<int16_t>(byte(i + 1) << 8 | byte(i + 2)));
      i += 3;
    } else if (b == 29) {
      entry.operands.push_back(static_cast<int32_t>(static_cast<uint32_t>(byte(i + 1)) << 24 |
                                                    byte(i + 2) << 16 | byte(i + 3) << 8 |
                                                    byte(i + 4)));
      i += 5;
    } else if (b == 30) {  // a real: nibbles up to the end nibble 0xF
      // Its value is never used, so it is only skipped: each byte holds two nibbles, and the byte
      // with 0xF in either half is the last.
      for (++i; i < dict.size() && (byte(i) & 0x0F) != 0x0F && (byte(i) & 0xF0) != 0xF0;) ++i;
      ++i;
      entry.operands.push_back(0);
    } else if (b >= 32 && b <= 246) {
      // One byte, -107 to 107: 139 is 0.
      entry.operands.push_back(b - 139);
      i += 1;
    } else if (b >= 247 && b <= 250) {
      // Two bytes, 108 to 1131: 247 0 is 108, 250 255 is 3*256 + 255 + 108 = 1131. Bytes 251 to
      // 254 give the same range negated.
      entry.operands.push_back((b - 247) * 256 + byte(i + 1) + 108);
      i += 2;
    } else if (b >= 251 && b <= 254) {
      entry.operands.push_back(-(b - 251) * 256 - byte(i + 1) - 108);
      i += 2;
    } else {
      *ok = false;
    }
  }
  if (start != dict.size()) *ok = false;  // operands with no operator
  return entries;
}

const DictEntry* Find(const std::vector<DictEntry>& entries, int op) {
  for (const DictEntry& entry : entries) {
    if (entry.op == op) return &entry;
  }
  return nullptr;
}

// Read takes -1 as absent: a missing charset fails the test against 3, and a missing offset, cast
// to size_t, fails Bytes' range checks.
long Operand(const DictEntry* entry, std::size_t i) {
  return entry != nullptr && i < entry->operands.size() ? entry->operands[i] : -1;
}

// The entries but those of `ops`, as bytes.
std::string Without(const std::vector<DictEntry>& entries, std::initializer_list<int> ops) {
  std::string kept;
  for (const DictEntry& entry : entries) {
    if (std::find(ops.begin(), ops.end(), entry.op) == ops.end()) kept += entry.bytes;
  }
  return kept;
}

void AppendBigEndian(std::string& out, uint32_t value, int size) {
  for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xFF);
  }
}

// An integer operand in its five-byte form, so that a DICT's size does not
// depend on the offsets it holds.
void AppendOffsetOperand(std::string& out, uint32_t value) {
  out += static_cast<char>(29);
  AppendBigEndian(out, value, 4);
}

void AppendOperator(std::string& out, int op) {
  // 1237 goes out as 12, then 37.
  if (op >= 1200) out += static_cast<char>(12);
  out += static_cast<char>(op % 1200);
}

// An INDEX of items whose sizes are `sizes`, with four-byte offsets; the
// items themselves follow, written by the caller.
void AppendIndexHead(std::string& out, const std::vector<std::size_t>& sizes) {
  // Count, offset size 4, then count + 1 offsets from 1: sizes {10, 20} give 1, 11, 31. An empty
  // INDEX is its count alone.
  AppendBigEndian(out, static_cast<uint32_t>(sizes.size()), 2);
  if (sizes.empty()) return;
  out += static_cast<char>(4);
  uint32_t offset = 1;
  AppendBigEndian(out, offset, 4);
  for (std::size_t size : sizes) AppendBigEndian(out, offset += static_cast<uint32_t>(size), 4);
}

// Must match what AppendIndexHead writes, as Cut places parts by it.
std::size_t IndexHeadSize(std::size_t count) { return count == 0 ? 2 : 3 + 4 * (count + 1); }

// Truncates toward zero: an advance of 1229 at 2048 units per em gives 600.
int Thousandths(long units, unsigned int units_per_em) {
  return static_cast<int>(units * 1000 / static_cast<long>(units_per_em));
}

}  // namespace

std::optional<EmbeddedFontSource> EmbeddedFontSource::Read(hb_face_t* face) {
  EmbeddedFontSource source;
  source.table_.reset(hb_face_reference_table(face, HB_TAG('C', 'F', 'F', ' ')));
  unsigned int length = 0;
  const char* data = hb_blob_get_data(source.table_.get(), &length);
  // No table, or one too short for the four-byte header.
  if (data == nullptr || length < 4) return std::nullopt;
  source.cff_ = std::string_view(data, length);
  Bytes bytes(source.cff_);

  // Header, Name INDEX, Top DICT INDEX, String INDEX, Global Subr INDEX.
  const Index names = ReadIndex(bytes, bytes.At(2, 1));
  const Index tops = ReadIndex(bytes, names.end);
  const Index strings = ReadIndex(bytes, tops.end);
  const Index global_subrs = ReadIndex(bytes, strings.end);
  // One Top DICT, as Cut writes one font, and no global subroutines, which Cut does not copy.
  if (!bytes.ok() || tops.count() != 1 || global_subrs.count() != 0) return std::nullopt;
  // Copied whole by Cut; their offsets are relative to themselves, so they hold wherever they
  // land.
  source.name_index_ = bytes.Span(bytes.At(2, 1), names.end);
  source.string_index_ = bytes.Span(tops.end, strings.end);

  bool ok = true;
  const std::vector<DictEntry> top = ReadDict(bytes.Span(tops.offsets[0], tops.offsets[1]), &ok);
  const long charstring_type = Operand(Find(top, kCharstringType), 0);
  // CID-keyed means ROS in the Top DICT and Private DICTs only in the FDArray; a CharstringType
  // that is absent (-1) defaults to 2.
  if (!ok || Find(top, kRos) == nullptr || Find(top, kPrivate) != nullptr ||
      (charstring_type != -1 && charstring_type != 2)) {
    return std::nullopt;
  }
  // Cut writes these four anew, with its own offsets.
  source.top_entries_ = Without(top, {kCharset, kCharStrings, kFdArray, kFdSelect});

  const Index charstrings =
      ReadIndex(bytes, static_cast<std::size_t>(Operand(Find(top, kCharStrings), 0)));
  const std::size_t glyphs = charstrings.count();
  // Cut writes glyph counts and CIDs in two bytes.
  if (!bytes.ok() || glyphs == 0 || glyphs > UINT16_MAX) return std::nullopt;
  source.charstring_offsets_ = charstrings.offsets;

  // charset: the CID of each glyph but .notdef, in format 0, 1 or 2.
  const long charset = Operand(Find(top, kCharset), 0);
  // 0, 1 and 2 name predefined charsets, and -1 is no entry.
  if (charset < 3) return std::nullopt;  // a predefined charset is not CID-keyed
  // .notdef, glyph 0, is not listed and keeps CID 0.
  source.cids_.assign(glyphs, 0);
  const uint32_t charset_format = bytes.At(charset, 1);
  std::size_t at = static_cast<std::size_t>(charset) + 1;
  for (std::size_t glyph = 1; glyph < glyphs && bytes.ok();) {
    if (charset_format == 0) {
      source.cids_[glyph++] = static_cast<uint16_t>(bytes.At(at, 2));
      at += 2;
    } else if (charset_format == 1 || charset_format == 2) {
      // A range gives left + 1 glyphs consecutive CIDs: first 100, left 2 gives 100, 101, 102.
      const uint32_t first = bytes.At(at, 2);
      const uint32_t left = bytes.At(at + 2, charset_format == 1 ? 1 : 2);
      at += charset_format == 1 ? 3 : 4;
      // A range past the last glyph is cut at the glyph count.
      for (uint32_t i = 0; i <= left && glyph < glyphs; ++i) {
        source.cids_[glyph++] = static_cast<uint16_t>(first + i);
      }
    } else {
      return std::nullopt;
    }
  }

  // FDSelect: the Font DICT of each glyph, in format 0 or 3.
  const long fd_select = Operand(Find(top, kFdSelect), 0);
  // Glyphs no range covers keep Font DICT 0.
  source.font_dict_of_.assign(glyphs, 0);
  const uint32_t fd_select_format = bytes.At(fd_select, 1);
  if (fd_select_format == 0) {
    for (std::size_t glyph = 0; glyph < glyphs; ++glyph) {
      source.font_dict_of_[glyph] = static_cast<uint8_t>(bytes.At(fd_select + 1 + glyph, 1));
    }
  } else if (fd_select_format == 3) {
    const uint32_t ranges = bytes.At(fd_select + 1, 2);
    for (uint32_t r = 0; r < ranges && bytes.ok(); ++r) {
      const std::size_t range = static_cast<std::size_t>(fd_select) + 3 + r * 3;
      const uint32_t first = bytes.At(range, 2);
      const uint32_t font_dict = bytes.At(range + 2, 1);
      // A range ends where the next begins; the last, at the sentinel after it.
      const uint32_t end = std::min<uint32_t>(bytes.At(range + 3, 2), glyphs);
      for (uint32_t glyph = first; glyph < end; ++glyph) {
        source.font_dict_of_[glyph] = static_cast<uint8_t>(font_dict);
      }
    }
  } else {
    return std::nullopt;
  }

  // FDArray: each Font DICT and its Private DICT, which must use no
  // subroutines (their offsets would move).
  const Index font_dicts =
      ReadIndex(bytes, static_cast<std::size_t>(Operand(Find(top, kFdArray), 0)));
  if (!bytes.ok() || font_dicts.count() == 0) return std::nullopt;
  for (std::size_t i = 0; i < font_dicts.count(); ++i) {
    const std::vector<DictEntry> font_dict =
        ReadDict(bytes.Span(font_dicts.offsets[i], font_dicts.offsets[i + 1]), &ok);
    const DictEntry* private_entry = Find(font_dict, kPrivate);
    // Private's operands are its size, then its offset; absent, both are -1 and rejected.
    const long size = Operand(private_entry, 0), offset = Operand(private_entry, 1);
    if (!ok || size < 0 || offset < 0) return std::nullopt;
    const std::string_view private_dict =
        bytes.Span(static_cast<std::size_t>(offset), static_cast<std::size_t>(offset + size));
    if (!bytes.ok() || Find(ReadDict(private_dict, &ok), kSubrs) != nullptr || !ok) {
      return std::nullopt;
    }
    source.font_dicts_.push_back(Without(font_dict, {kPrivate}));
    source.privates_.push_back(private_dict);
  }
  // Cut copies these into FDSelect, so each must name a Font DICT that exists.
  for (uint8_t font_dict : source.font_dict_of_) {
    if (font_dict >= source.font_dicts_.size()) return std::nullopt;
  }
  // The FDSelect format 0 loop does not stop on failure, so its reads are checked here.
  if (!bytes.ok()) return std::nullopt;

  // What the PDF says of the font: advances, box, ascent and descent.
  OwnedHbFont font(hb_font_create(face));
  const unsigned int em = hb_face_get_upem(face);
  if (em == 0) return std::nullopt;
  source.widths_.reserve(glyphs);
  for (std::size_t glyph = 0; glyph < glyphs; ++glyph) {
    source.widths_.push_back(Thousandths(
        hb_font_get_glyph_h_advance(font.get(), static_cast<hb_codepoint_t>(glyph)), em));
  }
  const DictEntry* box = Find(top, 5);  // FontBBox
  for (int i = 0; i < 4; ++i) source.bbox_[i] = Thousandths(Operand(box, i), em);
  hb_position_t ascent = 0, descent = 0;
  hb_ot_metrics_get_position(font.get(), HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &ascent);
  hb_ot_metrics_get_position(font.get(), HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &descent);
  source.ascent_ = Thousandths(ascent, em);
  source.descent_ = Thousandths(descent, em);
  char name[128];
  unsigned int name_length = sizeof name;
  // name_length comes back as the length written; the fallback below covers a face with no
  // PostScript name.
  hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &name_length, name);
  // It becomes a PDF name: letters, digits and a few marks only.
  for (unsigned int i = 0; i < name_length; ++i) {
    const char c = name[i];
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    if (plain) source.postscript_name_ += c;
  }
  if (source.postscript_name_.empty()) source.postscript_name_ = "ReceiptFont";
  return source;
}

std::optional<EmbeddedFont> EmbeddedFontSource::Cut(const std::vector<uint32_t>& glyphs) const {
  // .notdef first, as every CFF font has it, then the glyphs asked for.
  std::vector<uint32_t> kept{0};
  for (uint32_t glyph : glyphs) {
    // An id outside the face fails the whole cut; 0 is not kept twice.
    if (glyph >= cids_.size()) return std::nullopt;
    if (glyph != 0) kept.push_back(glyph);
  }

  std::vector<std::size_t> outline_sizes;
  for (uint32_t glyph : kept) {
    outline_sizes.push_back(charstring_offsets_[glyph + 1] - charstring_offsets_[glyph]);
  }
  std::vector<std::size_t> font_dict_sizes;
  // Each Font DICT gets back a Private entry: two five-byte operands and the one-byte operator 18,
  // 11 bytes.
  for (const std::string& font_dict : font_dicts_) font_dict_sizes.push_back(font_dict.size() + 11);
  constexpr std::size_t kLocations = 6 + 6 + 7 + 7;  // charset, CharStrings, FDSelect, FDArray
  // Each location is a five-byte operand and its operator, one byte for charset and CharStrings,
  // two for FDSelect and FDArray: 26 bytes.
  const std::size_t top_size = top_entries_.size() + kLocations;

  // Where each part goes, in the order written.
  const std::size_t charset = 4 + name_index_.size() + IndexHeadSize(1) + top_size +
                              string_index_.size() + IndexHeadSize(0);
  // The charset follows the four-byte header, the Name INDEX, the one-item Top DICT INDEX, the
  // String INDEX and the empty Global Subr INDEX. It has a format byte and two bytes per glyph but
  // .notdef; FDSelect, a format byte and one byte per glyph.
  const std::size_t fd_select = charset + 1 + 2 * (kept.size() - 1);
  const std::size_t charstrings = fd_select + 1 + kept.size();
  std::size_t fd_array = charstrings + IndexHeadSize(kept.size());
  for (std::size_t size : outline_sizes) fd_array += size;
  // The Private DICTs come last, after the FDArray INDEX and its Font DICTs.
  std::size_t private_at = fd_array + IndexHeadSize(font_dicts_.size());
  for (std::size_t size : font_dict_sizes) private_at += size;

  EmbeddedFont font;
  std::string& out = font.cff;
  out.reserve(private_at + 256);
  // The header size is 4 whatever the source's was, as the charset offset above assumes.
  out += std::string_view("\x01\x00\x04\x04", 4);  // version 1.0, offsets of four bytes
  out += name_index_;
  AppendIndexHead(out, {top_size});
  out += top_entries_;
  // The location entries follow the kept ones, each with its offset from above.
  AppendOffsetOperand(out, static_cast<uint32_t>(charset));
  AppendOperator(out, kCharset);
  AppendOffsetOperand(out, static_cast<uint32_t>(charstrings));
  AppendOperator(out, kCharStrings);
  AppendOffsetOperand(out, static_cast<uint32_t>(fd_select));
  AppendOperator(out, kFdSelect);
  AppendOffsetOperand(out, static_cast<uint32_t>(fd_array));
  AppendOperator(out, kFdArray);
  out += string_index_;
  AppendIndexHead(out, {});  // no global subroutines

  out += static_cast<char>(0);  // charset, format 0
  // New glyph i is kept[i] with its old CID, so a CID still picks the same outline though glyph
  // ids change.
  for (std::size_t i = 1; i < kept.size(); ++i) AppendBigEndian(out, cids_[kept[i]], 2);
  out += static_cast<char>(0);  // FDSelect, format 0
  for (uint32_t glyph : kept) out += static_cast<char>(font_dict_of_[glyph]);
  AppendIndexHead(out, outline_sizes);
  for (uint32_t glyph : kept) {
    out += cff_.substr(charstring_offsets_[glyph],
                       charstring_offsets_[glyph + 1] - charstring_offsets_[glyph]);
  }
  AppendIndexHead(out, font_dict_sizes);
  // Privates are written after all Font DICTs in this order, so private_at, advanced by each size,
  // is the next one's offset.
  for (std::size_t i = 0; i < font_dicts_.size(); ++i) {
    out += font_dicts_[i];
    AppendOffsetOperand(out, static_cast<uint32_t>(privates_[i].size()));
    AppendOffsetOperand(out, static_cast<uint32_t>(private_at));
    AppendOperator(out, kPrivate);
    private_at += privates_[i].size();
  }
  for (std::string_view private_dict : privates_) out += private_dict;

  font.postscript_name = postscript_name_;
  // Follows `glyphs` as asked, without the .notdef added unless asked for.
  for (uint32_t glyph : glyphs) {
    font.cids.push_back(cids_[glyph]);
    font.widths.push_back(widths_[glyph]);
  }
  std::copy(std::begin(bbox_), std::end(bbox_), std::begin(font.bbox));
  font.ascent = ascent_;
  font.descent = descent_;
  return font;
}

}  // namespace pellomar
