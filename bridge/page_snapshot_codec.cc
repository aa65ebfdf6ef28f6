/*
 * Converts a CompletionMessage to and from its JSON wire form. Decoding runs one hand-written
 * recursive Reader over the UTF-8 text with a single cursor. Message maps the top-level keys onto
 * the message, Document maps a document's keys and recurses into its frames, and any unknown
 * member is skipped as an arbitrary JSON value. Strings are decoded as runs of UTF-8 plus escapes
 * into UTF-16. Encoding writes every key in a fixed order and escapes each code unit outside
 * printable ASCII, so its output is pure ASCII.
 */
#include "bridge/page_snapshot_codec.h"

#include <array>
#include <cstdint>

#include "base/text.h"

namespace pellomar {

namespace {

// Reads the JSON of one message. Every step either advances or fails, and
// nesting is bounded, so arbitrary input is read in one pass.
// Bytes that a JSON string holds as they are: not the quote, the backslash
// or a control character.
constexpr auto kPlainInString = [] {
  // Bytes from 0x80 up count as plain, so a UTF-8 sequence stays inside a run and is converted
  // only when the run is flushed.
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 256; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Starts from a default message, so a missing key leaves its field empty or absent. A repeated
  // key overwrites the earlier value: String clears url, origins is cleared, and top is replaced.
  std::optional<CompletionMessage> Message() {
    CompletionMessage message;
    bool ok = Object([&](std::string_view key) {
      if (key == "url") return String(message.url);
      if (key == "origins") {
        message.origins.clear();
        return Array([&] {
          // The check runs before each push, so with kMaxLineage 64 a 65th origin fails the whole
          // message instead of being dropped.
          if (message.origins.size() == kMaxLineage) return false;
          std::optional<std::u16string> origin;
          if (!OptionalString(origin)) return false;
          message.origins.push_back(std::move(origin));
          return true;
        });
      }
      if (key == "top") {
        if (Literal("null")) {
          message.top.reset();
          return true;
        }
        message.top.emplace();
        return Document(*message.top, 0);
      }
      return SkipValue(0);
    });
    SkipSpace();
    // Any text other than whitespace after the closing brace rejects the whole message.
    if (!ok || pos_ != text_.size()) return std::nullopt;
    return message;
  }

 private:
  static constexpr int kMaxSkipDepth = 32;

  bool Document(DocumentSnapshot& doc, int depth) {
    // The top document is depth 0. Frames down to depth 16 are read, and a frame at depth 17 fails
    // the whole message.
    if (depth > kMaxFrameDepth) return false;
    return Object([&](std::string_view key) {
      if (key == "url") return String(doc.url);
      if (key == "body") return OptionalString(doc.body_html);
      if (key == "values") {
        return Array([&] {
          std::u16string id, value;
          if (!Pair(id, [&] { return String(value); })) return false;
          // emplace keeps the first value of a repeated id, which is the first-pair-wins rule of
          // the wire form.
          doc.values_by_id.emplace(std::move(id), std::move(value));
          return true;
        });
      }
      if (key == "inputs") {
        return Array([&] {
          InputSnapshot input;
          if (!Input(input)) return false;
          doc.inputs.push_back(std::move(input));
          return true;
        });
      }
      if (key == "frames") {
        return Array([&] {
          std::u16string name;
          DocumentSnapshot frame;
          if (!Pair(name, [&] { return Document(frame, depth + 1); })) return false;
          // A later frame with the same name is still parsed in full and then discarded by
          // emplace.
          doc.frames.emplace(std::move(name), std::move(frame));
          return true;
        });
      }
      // Skipping starts its own count at 0 in every document, so recursion stays bounded by the
      // frame limit plus kMaxSkipDepth.
      return SkipValue(0);
    });
  }

  // [type, checked, tag | null]
  bool Input(InputSnapshot& input) {
    SkipSpace();
    // Each element must be exactly three items. A fourth item, or a checked that is not true or
    // false, fails.
    if (!Take('[') || !String(input.type)) return false;
    SkipSpace();
    if (!Take(',') || !Bool(input.checked)) return false;
    SkipSpace();
    if (!Take(',') || !OptionalString(input.tag)) return false;
    SkipSpace();
    return Take(']');
  }

  // Only an exact null is taken as absent. Any other value must be a string, so a number here
  // fails.
  bool OptionalString(std::optional<std::u16string>& out) {
    if (Literal("null")) {
      out.reset();
      return true;
    }
    out.emplace();
    return String(*out);
  }

  // [name, second]
  template <typename Second>
  bool Pair(std::u16string& name, Second second) {
    SkipSpace();
    if (!Take('[') || !String(name)) return false;
    SkipSpace();
    if (!Take(',') || !second()) return false;
    SkipSpace();
    return Take(']');
  }

  // Calls member(key) with the reader placed at each member's value.
  template <typename Member>
  bool Object(Member member) {
    // An empty object returns without calling member. A comma before the closing brace fails,
    // because a key must follow every comma.
    SkipSpace();
    if (!Take('{')) return false;
    SkipSpace();
    if (Take('}')) return true;
    while (true) {
      std::string spelled;
      std::string_view key;
      if (!Key(spelled, key)) return false;
      SkipSpace();
      if (!Take(':') || !member(key)) return false;
      SkipSpace();
      if (Take('}')) return true;
      if (!Take(',')) return false;
      SkipSpace();
    }
  }

  template <typename Element>
  bool Array(Element element) {
    SkipSpace();
    if (!Take('[')) return false;
    SkipSpace();
    if (Take(']')) return true;
    while (true) {
      // Each element skips its own leading whitespace. A trailing comma fails because element is
      // called again after it.
      if (!element()) return false;
      SkipSpace();
      if (Take(']')) return true;
      if (!Take(',')) return false;
    }
  }

  // A key as the message spells it; a key of printable ASCII without
  // escapes, as every key of this schema is, is read in place.
  bool Key(std::string& spelled, std::string_view& key) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == '"') {
      size_t end = pos_ + 1;
      while (end < text_.size() && text_[end] >= 0x20 && text_[end] < 0x7f && text_[end] != '"' &&
             text_[end] != '\\')
        ++end;
      if (end < text_.size() && text_[end] == '"') {
        key = text_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end + 1;
        return true;
      }
    }
    // The fast path leaves pos_ untouched when it fails, so RawKey reads the same string again
    // from its opening quote.
    if (!RawKey(spelled)) return false;
    key = spelled;
    return true;
  }

  // Keys of this schema are plain ASCII; anything else is an unknown key.
  bool RawKey(std::string& key) {
    std::u16string text;
    if (!String(text)) return false;
    for (char16_t c : text) key.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return true;
  }

  bool String(std::u16string& out) {
    out.clear();
    SkipSpace();
    if (!Take('"')) return false;
    // Plain bytes are collected between run_start and pos_ and converted in one call at the next
    // quote or escape.
    size_t run_start = pos_;
    auto flush_run = [&] {
      if (pos_ > run_start) AppendUtf8AsUtf16(out, text_.substr(run_start, pos_ - run_start));
    };
    while (pos_ < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (kPlainInString[c]) {
        ++pos_;
        continue;
      }
      if (c == '"') {
        flush_run();
        ++pos_;
        return true;
      }
      // A raw control byte is invalid inside a JSON string.
      if (c < 0x20) return false;
      if (c != '\\') {
        ++pos_;
        continue;
      }
      flush_run();
      ++pos_;
      if (pos_ >= text_.size()) return false;
      const char escape = text_[pos_++];
      switch (escape) {
        case '"':
          out.push_back(u'"');
          break;
        case '\\':
          out.push_back(u'\\');
          break;
        case '/':
          out.push_back(u'/');
          break;
        case 'b':
          out.push_back(u'\b');
          break;
        case 'f':
          out.push_back(u'\f');
          break;
        case 'n':
          out.push_back(u'\n');
          break;
        case 'r':
          out.push_back(u'\r');
          break;
        case 't':
          out.push_back(u'\t');
          break;
        case 'u': {
          char16_t unit = 0;
          if (!Hex4(unit)) return false;
          out.push_back(unit);  // a surrogate stays a code unit, paired or not
          break;
        }
        default:
          return false;
      }
      // The next run starts after the escape, so escaped units are never converted twice.
      run_start = pos_;
    }
    // Input that ends before the closing quote fails.
    return false;
  }

  bool Hex4(char16_t& unit) {
    if (text_.size() - pos_ < 4) return false;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      uint32_t digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else
        return false;
      value = value * 16 + digit;
    }
    unit = static_cast<char16_t>(value);
    return true;
  }

  bool Bool(bool& out) {
    SkipSpace();
    if (Literal("true")) {
      out = true;
      return true;
    }
    if (Literal("false")) {
      out = false;
      return true;
    }
    return false;
  }

  // Any JSON value of a member this reader does not know.
  bool SkipValue(int depth) {
    // Nesting of unknown values beyond 32 levels fails, which bounds the recursion on arbitrary
    // input.
    if (depth > kMaxSkipDepth) return false;
    SkipSpace();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '{') {
      return Object([&](std::string_view) { return SkipValue(depth + 1); });
    }
    if (c == '[') return Array([&] { return SkipValue(depth + 1); });
    if (c == '"') {
      std::u16string ignored;
      return String(ignored);
    }
    if (Literal("true") || Literal("false") || Literal("null")) return true;
    return Number();
  }

  bool Number() {
    const size_t start = pos_;
    Take('-');
    size_t digits = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_, ++digits;
    // Each part needs a digit, so -1.5e+3 passes while "-", "1." and "1e" fail.
    if (digits == 0) return false;
    if (Take('.')) {
      digits = 0;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_, ++digits;
      if (digits == 0) return false;
    }
    if (Take('e') || Take('E')) {
      if (!Take('+')) Take('-');
      digits = 0;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_, ++digits;
      if (digits == 0) return false;
    }
    return pos_ > start;
  }

  bool Literal(std::string_view word) {
    SkipSpace();
    // substr stops at the end of the text, so a truncated "tru" compares unequal and nothing is
    // consumed.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool Take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Only the four JSON whitespace bytes are skipped.
  void SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// Each UTF-16 unit is escaped on its own, so a lone surrogate is written as an escape rather than
// as invalid UTF-8.
void AppendString(std::string& out, std::u16string_view text) {
  out.push_back('"');
  for (char16_t c : text) {
    if (c == u'"' || c == u'\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x20 && c < 0x7f) {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\u";
      AppendHexCodeUnit(out, c);
    }
  }
  out.push_back('"');
}

void AppendOptionalString(std::string& out, const std::optional<std::u16string>& text) {
  if (text)
    AppendString(out, *text);
  else
    out += "null";
}

// Every key is written even when empty, although the reader accepts any order. Because the maps
// iterate in key order, ids and frame names come out sorted and once each.
void AppendDocument(std::string& out, const DocumentSnapshot& doc) {
  out += "{\"url\":";
  AppendString(out, doc.url);
  out += ",\"body\":";
  AppendOptionalString(out, doc.body_html);
  out += ",\"values\":[";
  const char* separator = "";
  for (const auto& [id, value] : doc.values_by_id) {
    out += separator;
    out += "[";
    AppendString(out, id);
    out += ",";
    AppendString(out, value);
    out += "]";
    separator = ",";
  }
  out += "],\"inputs\":[";
  separator = "";
  for (const InputSnapshot& input : doc.inputs) {
    out += separator;
    out += "[";
    AppendString(out, input.type);
    out += input.checked ? ",true," : ",false,";
    AppendOptionalString(out, input.tag);
    out += "]";
    separator = ",";
  }
  out += "],\"frames\":[";
  separator = "";
  for (const auto& [name, frame] : doc.frames) {
    out += separator;
    out += "[";
    AppendString(out, name);
    out += ",";
    AppendDocument(out, frame);
    out += "]";
    separator = ",";
  }
  out += "]}";
}

}  // namespace

std::optional<CompletionMessage> DecodeCompletion(std::string_view json) {
  // A fresh Reader is used per call. Any syntax error, limit breach or trailing text gives
  // nothing.
  return Reader(json).Message();
}

std::string EncodeCompletion(const CompletionMessage& message) {
  // Writes the keys that Message reads, with a null top for an absent document.
  std::string out = "{\"url\":";
  AppendString(out, message.url);
  out += ",\"origins\":[";
  const char* separator = "";
  for (const std::optional<std::u16string>& origin : message.origins) {
    out += separator;
    AppendOptionalString(out, origin);
    separator = ",";
  }
  out += "],\"top\":";
  if (message.top)
    AppendDocument(out, *message.top);
  else
    out += "null";
  out += "}";
  return out;
}

// Uses the same escaping as the message's strings, for a caller that needs a single JSON string
// value.
std::string JsonString(std::u16string_view text) {
  std::string out;
  AppendString(out, text);
  return out;
}

}  // namespace pellomar
