// The direct shaper against Pango's layout: for every line it takes, the
// same glyphs at the same places with the same clusters, in the context
// languages whose fonts' forms differ; and it leaves to the layout every
// line the layout treats apart.
#include "platform/cups/direct_line_shaper.h"

#include <cairo-pdf.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/cups/owned_handles.h"
#include "platform/cups/receipt_font.h"

namespace pellomar {
namespace {

// One glyph as it lands on the line: id, pen position and offsets (Pango
// units from the line's top left corner), the byte its cluster starts at.
using PlacedGlyph = std::tuple<unsigned, int, int, int, int, bool>;

std::vector<PlacedGlyph> Placed(const std::vector<PangoGlyphItem*>& runs, int x, int baseline) {
  std::vector<PlacedGlyph> placed;
  for (const PangoGlyphItem* run : runs) {
    const PangoGlyphString* glyphs = run->glyphs;
    for (int i = 0; i < glyphs->num_glyphs; ++i) {
      const PangoGlyphInfo& g = glyphs->glyphs[i];
      placed.emplace_back(g.glyph, x, g.geometry.x_offset, baseline + g.geometry.y_offset,
                          run->item->offset + glyphs->log_clusters[i],
                          g.attr.is_cluster_start != 0);
      x += g.geometry.width;
    }
  }
  return placed;
}

class DirectLineShaperTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string error;
    ReceiptFont* font = UseReceiptFont(&error);
    ASSERT_NE(font, nullptr) << error;
    face_ = font->face();
    surface_.reset(cairo_pdf_surface_create_for_stream(
        [](void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }, nullptr,
        200, 200));
    cr_.reset(cairo_create(surface_.get()));
    context_ = MakeUnhintedContext(font->font_map(), cr_.get());
    pango_context_set_language(context_.get(), pango_language_from_string(GetParam()));
    layout_ = MakeLineLayout(context_.get(), *ReceiptFontDescription(7.3));
    shaper_ = DirectLineShaper::Make(layout_.get(), face_, font->shaping_lookups());
    ASSERT_NE(shaper_, nullptr);
  }

  // The layout's glyphs of `line`, when it is one line.
  std::vector<PlacedGlyph> ByLayout(const std::string& line) {
    pango_layout_set_text(layout_.get(), line.data(), static_cast<int>(line.size()));
    EXPECT_EQ(pango_layout_get_line_count(layout_.get()), 1);
    PangoLayoutLine* first = pango_layout_get_line_readonly(layout_.get(), 0);
    std::vector<PangoGlyphItem*> runs;
    for (GSList* link = first->runs; link != nullptr; link = link->next) {
      auto* run = static_cast<PangoGlyphItem*>(link->data);
      EXPECT_EQ(run->y_offset, 0);
      runs.push_back(run);
    }
    std::unique_ptr<PangoLayoutIter, ReleaseWith<pango_layout_iter_free>> iter(
        pango_layout_get_iter(layout_.get()));
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter.get(), nullptr, &logical);
    return Placed(runs, logical.x, pango_layout_iter_get_baseline(iter.get()));
  }

  // Shapes `line` directly and expects the layout's glyphs; false when the
  // shaper left it to the layout.
  bool ExpectShapedAsTheLayoutDoes(const std::string& line) {
    if (!shaper_->Shape(line)) return false;
    const std::vector<PlacedGlyph> direct =
        Placed(shaper_->runs(), shaper_->line_x(), shaper_->baseline());
    EXPECT_EQ(direct, ByLayout(line)) << line;
    return true;
  }

  hb_face_t* face_ = nullptr;
  OwnedCairoSurface surface_;
  OwnedCairo cr_;
  GObjectPtr<PangoContext> context_;
  GObjectPtr<PangoLayout> layout_;
  std::unique_ptr<DirectLineShaper> shaper_;
};

TEST_P(DirectLineShaperTest, ReceiptLinesAreShapedAsTheLayoutShapesThem) {
  for (const char* line :
       {"", "    湘味小馆消费小票", "单号:A-1027", "项目            数量  金额   ",
        "-----------------------------", "Tea        2p      8.00", "宫保鸡丁      1份     38.00",
        "酸辣土豆丝Ab  12碗  1,234.50", "湘味小馆期待您再次光临！", "结算时间:2024/5/1 12:30:00",
        "Café «naïve» — ½ × ¥12 · ±3°", "“引号”‘单’…‰※ 、。〈〉《》「」【】",
        "ＡＢＣ１２３＠＃％＆（）～ ￥￡￠", "12ab汉字，ok。",
        "fi fl ffi -> => != ==", "鳜鱼 馄饨 龘 々〆〇", "　全角空格　"}) {
    EXPECT_TRUE(ExpectShapedAsTheLayoutDoes(line)) << line;
  }
}

// Every character the shaper may take, forty to a line, with Latin and Han
// around them so that each meets both scripts.
TEST_P(DirectLineShaperTest, EveryCharacterItTakesIsShapedAsTheLayoutShapesIt) {
  std::string line;
  int in_line = 0, shaped = 0;
  auto flush = [&] {
    shaped += ExpectShapedAsTheLayoutDoes("a" + line + "汉") ? 1 : 0;
    line.clear();
    in_line = 0;
  };
  for (gunichar c = 0x20; c < 0x10000; ++c) {
    char utf8[6];
    const std::string one(utf8, g_unichar_to_utf8(c, utf8));
    if (!shaper_->Shape(one)) continue;
    line += one;
    if (++in_line == 40) flush();
  }
  flush();
  EXPECT_GT(shaped, 500);  // the font's ASCII, Latin-1, punctuation and Han
}

TEST_P(DirectLineShaperTest, LinesTheLayoutTreatsApartAreLeftToIt) {
  for (const char* line : {"Tea\t2\tp",
                           "line\nbreak",
                           "cr\rhere",
                           "e\u0301",
                           "a\u200Db",
                           "soft\u00ADhyphen",
                           "no\u00A0break",
                           "©®",
                           "1\uFE0F\u20E3",
                           "‼",
                           "〰",
                           "עברית",
                           "العربية",
                           "x😀y",
                           "กข",
                           "①②③",
                           "℃ №",
                           "\xFF\xFE",
                           "Ωμ",
                           "абв",
                           "かな カナ",
                           "한글"}) {
    EXPECT_FALSE(shaper_->Shape(line)) << line;
    EXPECT_TRUE(shaper_->runs().empty());
  }
}

// The forms of Han characters follow the language; Japanese and Korean
// contexts pick other forms of some of them than Chinese ones.
INSTANTIATE_TEST_SUITE_P(ContextLanguages, DirectLineShaperTest,
                         ::testing::Values("zh-cn", "zh-tw", "ja", "ko", "en-us", "tr"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

}  // namespace
}  // namespace pellomar
