#include "platform/cups/direct_line_shaper.h"

#include <glib.h>
#include <hb-ot.h>

#include <algorithm>
#include <array>

namespace pellomar {

namespace {

using OwnedLayoutIter = std::unique_ptr<PangoLayoutIter, ReleaseWith<pango_layout_iter_free>>;

// Characters of receipts that the layout only shapes. Left out, though
// the font may have them: controls and tabs, which the layout handles
// itself; format characters and other spaces; marks; the characters an
// emoji sequence may start from, which the layout itemizes apart.
bool IsPlainCharacter(gunichar c) {
  if (c >= 0x20 && c <= 0x7E) return true;
  if (c >= 0xA1 && c <= 0xFF) return c != 0xA9 && c != 0xAD && c != 0xAE;
  if (c >= 0x2010 && c <= 0x2027) return true;
  if (c >= 0x2030 && c <= 0x205E) return c != 0x203C && c != 0x2049;
  if (c >= 0x3000 && c <= 0x303F) return c != 0x3030 && c != 0x303D && (c < 0x302A || c > 0x302F);
  if (c >= 0x4E00 && c <= 0x9FFF) return true;
  if (c >= 0xFF01 && c <= 0xFF60) return true;
  return c >= 0xFFE0 && c <= 0xFFE6;
}

// The one run the layout gives `text`, with its place; null when it gives
// another number of runs.
PangoGlyphItem* OnlyRun(PangoLayout* layout, const char* text, int* x, int* baseline) {
  pango_layout_set_text(layout, text, -1);
  if (pango_layout_get_line_count(layout) != 1) return nullptr;
  OwnedLayoutIter iter(pango_layout_get_iter(layout));
  PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter.get());
  if (line->runs == nullptr || line->runs->next != nullptr) return nullptr;
  PangoRectangle logical;
  pango_layout_iter_get_line_extents(iter.get(), nullptr, &logical);
  *x = logical.x;
  *baseline = pango_layout_iter_get_baseline(iter.get());
  return static_cast<PangoGlyphItem*>(line->runs->data);
}

// The attributes of the receipt's layout: no other font stands in, and
// line breaks are drawn. Neither changes the shaping of the characters the
// shaper takes.
bool OnlyLayoutAttributes(const GSList* attributes) {
  for (const GSList* link = attributes; link != nullptr; link = link->next) {
    const auto* attribute = static_cast<const PangoAttribute*>(link->data);
    const PangoAttrType type = attribute->klass->type;
    const bool shown_line_breaks =
        type == PANGO_ATTR_SHOW &&
        (reinterpret_cast<const PangoAttrInt*>(attribute)->value & ~PANGO_SHOW_LINE_BREAKS) == 0;
    if (type != PANGO_ATTR_FALLBACK && !shown_line_breaks) return false;
  }
  return true;
}

// HarfBuzz shapes by the font's AAT tables when it has them, and kerns by
// its old 'kern' table when it has no GPOS kerning: lookups of neither show
// in a shaping plan's GSUB and GPOS lookups.
bool ShapedOnlyByGsubAndGpos(hb_face_t* face) {
  for (const char* table : {"morx", "mort", "kerx", "kern", "trak"}) {
    OwnedHbBlob blob(hb_face_reference_table(face, hb_tag_from_string(table, -1)));
    if (hb_blob_get_length(blob.get()) != 0) return false;
  }
  return true;
}

hb_script_t HarfBuzzScript(PangoScript script) {
  return static_cast<hb_script_t>(
      g_unicode_script_to_iso15924(static_cast<GUnicodeScript>(script)));
}

hb_language_t HarfBuzzLanguage(PangoLanguage* language) {
  return hb_language_from_string(pango_language_to_string(language), -1);
}

bool SameFeatures(const std::vector<hb_feature_t>& a, const std::vector<hb_feature_t>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.tag == y.tag && x.value == y.value && x.start == y.start && x.end == y.end;
  });
}

}  // namespace

ShapingLookupGlyphs::ShapingLookupGlyphs(hb_face_t* face)
    : face_(face), only_gsub_and_gpos_(ShapedOnlyByGsubAndGpos(face)) {}

const hb_set_t* ShapingLookupGlyphs::Touched(hb_script_t script, hb_language_t language,
                                             const std::vector<hb_feature_t>& features) {
  if (!only_gsub_and_gpos_) return nullptr;
  for (const Plan& plan : plans_) {
    if (plan.script == script && plan.language == language &&
        SameFeatures(plan.features, features)) {
      return plan.touched.get();
    }
  }
  hb_segment_properties_t properties = HB_SEGMENT_PROPERTIES_DEFAULT;
  properties.direction = HB_DIRECTION_LTR;
  properties.script = script;
  properties.language = language;
  std::unique_ptr<hb_shape_plan_t, ReleaseWith<hb_shape_plan_destroy>> plan(
      hb_shape_plan_create_cached(face_, &properties, features.data(),
                                  static_cast<unsigned int>(features.size()), nullptr));
  OwnedHbSet touched(hb_set_create());
  OwnedHbSet lookups(hb_set_create());
  for (hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
    hb_set_clear(lookups.get());
    hb_ot_shape_plan_collect_lookups(plan.get(), table, lookups.get());
    for (hb_codepoint_t lookup = HB_SET_VALUE_INVALID; hb_set_next(lookups.get(), &lookup);) {
      hb_ot_layout_lookup_collect_glyphs(face_, table, lookup, touched.get(), touched.get(),
                                         touched.get(), touched.get());
    }
  }
  if (!hb_set_allocation_successful(touched.get())) return nullptr;
  plans_.push_back({script, language, features, std::move(touched)});
  return plans_.back().touched.get();
}

struct DirectLineShaper::Run {
  std::unique_ptr<PangoItem, ReleaseWith<pango_item_free>> item;
  std::unique_ptr<PangoGlyphString, ReleaseWith<pango_glyph_string_free>> glyphs;
  PangoGlyphItem glyph_item{};
};

DirectLineShaper::~DirectLineShaper() = default;

DirectLineShaper::ScriptIndex DirectLineShaper::IndexOf(PangoScript script) {
  switch (script) {
    case PANGO_SCRIPT_COMMON:
      return kCommon;
    case PANGO_SCRIPT_LATIN:
      return kLatin;
    case PANGO_SCRIPT_HAN:
      return kHan;
    default:
      return kScripts;
  }
}

std::unique_ptr<DirectLineShaper> DirectLineShaper::Make(PangoLayout* layout,
                                                         hb_face_t* receipt_face,
                                                         ShapingLookupGlyphs& lookups) {
  std::unique_ptr<DirectLineShaper> shaper(new DirectLineShaper());
  // One character of each script; each is one run, in the receipt font,
  // at the same place.
  struct Sample {
    const char* text;
    PangoScript script;
  };
  const std::array<Sample, kScripts> samples = {{
      {"0", PANGO_SCRIPT_COMMON},
      {"a", PANGO_SCRIPT_LATIN},
      {"\xE6\xB1\x89", PANGO_SCRIPT_HAN},  // 汉
  }};
  for (const Sample& sample : samples) {
    int x = 0, baseline = 0;
    const PangoGlyphItem* run = OnlyRun(layout, sample.text, &x, &baseline);
    if (run == nullptr) return nullptr;
    const PangoAnalysis& analysis = run->item->analysis;
    if (analysis.script != sample.script || analysis.level != 0 ||
        analysis.gravity != PANGO_GRAVITY_SOUTH || !OnlyLayoutAttributes(analysis.extra_attrs) ||
        run->y_offset != 0 || run->start_x_offset != 0) {
      return nullptr;
    }
    if (!shaper->font_) {
      shaper->font_ = RetainObject(analysis.font);
      shaper->line_x_ = x;
      shaper->baseline_ = baseline;
    } else if (analysis.font != shaper->font_.get() || x != shaper->line_x_ ||
               baseline != shaper->baseline_) {
      return nullptr;
    }
    shaper->languages_[IndexOf(sample.script)] = analysis.language;
  }
  shaper->shaper_ = pango_font_get_hb_font(shaper->font_.get());
  if (shaper->shaper_ == nullptr || hb_font_get_face(shaper->shaper_) != receipt_face) {
    return nullptr;
  }
  std::array<hb_feature_t, 32> features{};
  guint count = 0;
  pango_font_get_features(shaper->font_.get(), features.data(), features.size(), &count);
  shaper->features_.assign(features.begin(), features.begin() + count);
  shaper->buffer_.reset(hb_buffer_create());
  for (const Sample& sample : samples) {
    const ScriptIndex index = IndexOf(sample.script);
    shaper->touched_[index] =
        lookups.Touched(HarfBuzzScript(sample.script), HarfBuzzLanguage(shaper->languages_[index]),
                        shaper->features_);
  }
  return shaper;
}

bool DirectLineShaper::Shapeable(std::string_view line) {
  if (!g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) return false;
  nominal_glyphs_.resize(line.size());
  const char* end = line.data() + line.size();
  for (const char* p = line.data(); p < end; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (!IsPlainCharacter(c)) return false;
    const FoundGlyph* found = Nominal(c);
    if (found == nullptr) return false;
    nominal_glyphs_[static_cast<std::size_t>(p - line.data())] = found->nominal;
  }
  return true;
}

const DirectLineShaper::FoundGlyph* DirectLineShaper::Nominal(gunichar c) {
  FoundGlyph& found = found_glyphs_[c % found_glyphs_.size()];
  if (found.c != c) {
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(shaper_, c, &glyph)) return nullptr;
    found = {c, {glyph, hb_font_get_glyph_h_advance(shaper_, glyph)}};
  }
  return &found;
}

bool DirectLineShaper::Shape(std::string_view line) {
  runs_.clear();
  if (!Shapeable(line)) return false;
  // The layout's runs: its script iterator's, in one font and direction.
  std::unique_ptr<PangoScriptIter, ReleaseWith<pango_script_iter_free>> scripts(
      pango_script_iter_new(line.data(), static_cast<int>(line.size())));
  const char* run_start = nullptr;
  const char* run_end = nullptr;
  PangoScript script = PANGO_SCRIPT_COMMON;
  do {
    pango_script_iter_get_range(scripts.get(), &run_start, &run_end, &script);
    if (run_start == run_end) continue;
    if (!ShapeRun(line, static_cast<std::size_t>(run_start - line.data()),
                  static_cast<std::size_t>(run_end - line.data()), script, NextRun())) {
      runs_.clear();
      return false;
    }
  } while (pango_script_iter_next(scripts.get()));
  return true;
}

DirectLineShaper::Run& DirectLineShaper::NextRun() {
  if (runs_.size() == run_store_.size()) {
    auto run = std::make_unique<Run>();
    run->item.reset(pango_item_new());
    run->item->analysis.font = static_cast<PangoFont*>(g_object_ref(font_.get()));
    run->glyphs.reset(pango_glyph_string_new());
    run->glyph_item.item = run->item.get();
    run->glyph_item.glyphs = run->glyphs.get();
    run_store_.push_back(std::move(run));
  }
  Run& run = *run_store_[runs_.size()];
  runs_.push_back(&run.glyph_item);
  return run;
}

// As the layout shapes a run: in the context of the whole line, with the
// font's features, clusters kept in character order, and nothing drawn for
// what the font shows as nothing.
bool DirectLineShaper::ShapeRun(std::string_view line, std::size_t start, std::size_t end,
                                PangoScript script, Run& run) {
  const ScriptIndex index = IndexOf(script);
  if (index == kScripts) return false;
  PangoLanguage* language = languages_[index];

  PangoGlyphString* glyphs = run.glyphs.get();
  const bool placed = PlaceUntouched(line, start, end, index, glyphs);
  if (!placed && !ShapeByHarfBuzz(line, start, end, script, language, glyphs)) return false;

  PangoItem* item = run.item.get();
  item->offset = static_cast<int>(start);
  item->length = static_cast<int>(end - start);
  // Placed untouched, the run has a glyph for each character.
  item->num_chars = placed ? glyphs->num_glyphs
                           : static_cast<int>(g_utf8_strlen(line.data() + start, item->length));
  item->analysis.level = 0;
  item->analysis.gravity = PANGO_GRAVITY_SOUTH;
  item->analysis.flags = 0;
  item->analysis.script = static_cast<guint8>(script);
  item->analysis.language = language;
  return true;
}

bool DirectLineShaper::ShapeByHarfBuzz(std::string_view line, std::size_t start, std::size_t end,
                                       PangoScript script, PangoLanguage* language,
                                       PangoGlyphString* glyphs) {
  hb_buffer_t* buffer = buffer_.get();
  hb_buffer_clear_contents(buffer);
  hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
  hb_buffer_set_script(buffer, HarfBuzzScript(script));
  hb_buffer_set_language(buffer, HarfBuzzLanguage(language));
  hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
  hb_buffer_set_flags(buffer,
                      static_cast<hb_buffer_flags_t>(HB_BUFFER_FLAG_BOT | HB_BUFFER_FLAG_EOT));
  hb_buffer_set_invisible_glyph(buffer, PANGO_GLYPH_EMPTY);
  hb_buffer_add_utf8(buffer, line.data(), static_cast<int>(line.size()),
                     static_cast<unsigned int>(start), static_cast<int>(end - start));
  hb_shape(shaper_, buffer, features_.data(), static_cast<unsigned int>(features_.size()));

  unsigned int count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
  pango_glyph_string_set_size(glyphs, static_cast<int>(count));
  int last_cluster = -1;
  for (unsigned int i = 0; i < count; ++i) {
    if (infos[i].codepoint == 0) return false;  // the font's .notdef: not as Pango shows it
    PangoGlyphInfo& glyph = glyphs->glyphs[i];
    glyph.glyph = infos[i].codepoint;
    glyph.geometry.width = positions[i].x_advance;
    glyph.geometry.x_offset = positions[i].x_offset;
    glyph.geometry.y_offset = -positions[i].y_offset;
    const int cluster = static_cast<int>(infos[i].cluster - start);
    glyphs->log_clusters[i] = cluster;
    glyph.attr.is_cluster_start = cluster != last_cluster;
    glyph.attr.is_color = 0;
    last_cluster = cluster;
  }
  return true;
}

// A run none of whose characters' glyphs any lookup touches, as HarfBuzz
// would shape it: each character its own glyph and cluster, at the glyph's
// advance. False, with nothing promised of `glyphs`, for any other run.
// The glyphs are those Shapeable found for the line.
bool DirectLineShaper::PlaceUntouched(std::string_view line, std::size_t start, std::size_t end,
                                      ScriptIndex script, PangoGlyphString* glyphs) const {
  const hb_set_t* touched = touched_[script];
  if (touched == nullptr) return false;
  const char* begin = line.data() + start;
  const char* stop = line.data() + end;
  // Room for a glyph a byte, cut to a glyph a character at the end.
  pango_glyph_string_set_size(glyphs, static_cast<int>(stop - begin));
  int i = 0;
  for (const char* p = begin; p < stop; p = g_utf8_next_char(p), ++i) {
    const NominalGlyph& nominal = nominal_glyphs_[static_cast<std::size_t>(p - line.data())];
    const hb_codepoint_t id = nominal.glyph;
    if (id == 0 || hb_set_has(touched, id)) return false;
    PangoGlyphInfo& glyph = glyphs->glyphs[i];
    glyph.glyph = id;
    glyph.geometry.width = nominal.advance;
    glyph.geometry.x_offset = 0;
    glyph.geometry.y_offset = 0;
    glyph.attr.is_cluster_start = 1;
    glyph.attr.is_color = 0;
    glyphs->log_clusters[i] = static_cast<int>(p - begin);
  }
  pango_glyph_string_set_size(glyphs, i);
  return true;
}

}  // namespace pellomar
