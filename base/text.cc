/*
 * Text helpers that work on UTF-16 code units: splitting, space trimming, clipping, repeating,
 * undoing the five escapes an HTML serializer writes, and converting between UTF-8 and UTF-16. The
 * conversions share two local helpers, DecodeUtf8 and AppendUtf8, and turn invalid input into
 * U+FFFD rather than failing. The functions keep no state, so they can be called in any order.
 */
#include "base/text.h"

#include <algorithm>
#include <array>

namespace pellomar {

std::vector<std::u16string> SplitAt(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string> fields;
  // A trailing separator still yields a final empty field: "a," gives "a" and "", because substr
  // at start == size is empty.
  if (text.empty()) return fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t cut = text.find(separator, start);
    if (cut == std::u16string_view::npos) {
      fields.emplace_back(text.substr(start));
      return fields;
    }
    fields.emplace_back(text.substr(start, cut - start));
    start = cut + 1;
  }
}

std::u16string_view TrimSpaces(std::u16string_view text) {
  const std::size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(u' ');
  // When first exists, last exists too and is not below it, so the length is at least 1; "  ab "
  // gives first 2 and last 3, so "ab".
  return text.substr(first, last - first + 1);
}

std::u16string ClipText(std::u16string_view text, int n) {
  if (n <= 0) return {};
  // substr caps the count at the text's size, so an n beyond the length returns the whole text.
  return std::u16string(text.substr(0, static_cast<std::size_t>(n)));
}

std::u16string RepeatText(std::u16string_view text, int n) {
  std::u16string out;
  if (n <= 0) return out;
  out.reserve(text.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out.append(text);
  return out;
}

namespace {

struct Escape {
  std::u16string_view written;
  char16_t character;
};

// The only escapes an HTML serializer emits in text content (&quot; in
// attribute values, kept for safety).
constexpr std::array<Escape, 5> kSerializerEscapes{{
    {u"&amp;", u'&'},
    {u"&lt;", u'<'},
    {u"&gt;", u'>'},
    {u"&quot;", u'"'},
    {u"&nbsp;", u'\u00A0'},
}};

}  // namespace

std::u16string UnescapeSerializedText(std::u16string_view markup) {
  std::u16string out;
  out.reserve(markup.size());
  std::size_t i = 0;
  while (i < markup.size()) {
    const std::size_t amp = markup.find(u'&', i);
    if (amp == std::u16string_view::npos) {
      out.append(markup.substr(i));
      break;
    }
    out.append(markup.substr(i, amp - i));
    const std::u16string_view rest = markup.substr(amp);
    // None of the five written forms is a prefix of another, so the table's order does not change
    // which escape matches.
    const auto escape = std::find_if(kSerializerEscapes.begin(), kSerializerEscapes.end(),
                                     [&](const Escape& e) { return rest.starts_with(e.written); });
    if (escape == kSerializerEscapes.end()) {
      // An unknown or bare '&' is copied on its own and scanning resumes right after it, so
      // "&copy;" stays as written.
      out.push_back(u'&');
      i = amp + 1;
    } else {
      out.push_back(escape->character);
      // Scanning continues after the whole escape and never re-reads the output, so "&amp;lt;"
      // becomes "&lt;", not "<".
      i = amp + escape->written.size();
    }
  }
  return out;
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at `i`, advancing it; malformed, overlong and
// surrogate encodings give U+FFFD and consume one byte.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  // Lead bytes 0x80 to 0xBF (continuation bytes) and 0xF8 and above match no branch and fall to
  // the replacement.
  int length = 0;
  char32_t c = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  // A sequence cut short by the end of the input gives U+FFFD and advances one byte.
  if (i + length > s.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong example: C0 80 decodes to 0, below the minimum of 0x80, so only C0 is consumed and
  // the following 0x80 also becomes U+FFFD.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += length;
  return c;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  AppendUtf8AsUtf16(out, utf8);
  return out;
}

// Written in place: a text never has more UTF-16 units than UTF-8 bytes.
// ASCII, most of a page's markup, is copied without decoding.
void AppendUtf8AsUtf16(std::u16string& out, std::string_view utf8) {
  const std::size_t start = out.size();
  // Sized for the worst case: each byte gives at most one unit, and a 4-byte sequence gives two
  // units. The resize at the end trims the unused tail.
  out.resize(start + utf8.size());
  char16_t* write = out.data() + start;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      *write++ = byte;
      ++i;
      continue;
    }
    const char32_t c = DecodeUtf8(utf8, i);
    if (c < 0x10000) {
      *write++ = static_cast<char16_t>(c);
    } else {
      *write++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      *write++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  out.resize(static_cast<std::size_t>(write - out.data()));
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  // A lone unit needs at most 3 bytes, and a surrogate pair needs 4 bytes for two units, so 3
  // bytes per unit always suffices.
  out.reserve(utf16.size() * 3);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t unit = utf16[i];
    char32_t c = unit;
    // Only a high surrogate followed by a low one combines; any other surrogate becomes U+FFFD.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

void AppendHexCodeUnit(std::string& out, char16_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Shifts 12, 8, 4 and 0 emit the digits most significant first, so 0x4E2D becomes "4e2d".
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xf]);
}

}  // namespace pellomar
