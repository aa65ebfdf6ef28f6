// Owning pointers for the CUPS, cairo, Pango, HarfBuzz, FreeType and
// libdeflate handles of this folder, each released by its own library's
// function, once (GObjects are GObjectPtr).
#pragma once

#include <cairo.h>
#include <cups/cups.h>
#include <ft2build.h>
#include <glib-object.h>
#include <hb.h>
#include <libdeflate.h>
#include <pango/pango.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>

#include "base/release_with.h"
#include "platform/gtk/glib_handles.h"

namespace pellomar {

// cupsFreeDests takes a count and an array, so a single destination is freed as an array of one.
struct FreeOneDest {
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};

using OwnedHttp = std::unique_ptr<http_t, ReleaseWith<httpClose>>;
using OwnedDest = std::unique_ptr<cups_dest_t, FreeOneDest>;
using OwnedDestInfo = std::unique_ptr<cups_dinfo_t, ReleaseWith<cupsFreeDestInfo>>;

// A job's options, freed with cupsFreeOptions.
class OwnedOptions {
 public:
  OwnedOptions() = default;
  // Copies would both free the same array in their destructors. Declaring them deleted also leaves
  // no move, so an OwnedOptions stays where it was made.
  OwnedOptions(const OwnedOptions&) = delete;
  OwnedOptions& operator=(const OwnedOptions&) = delete;
  ~OwnedOptions() { cupsFreeOptions(count_, options_); }

  // cupsAddOption may reallocate the array and returns the new count, so both members change
  // together. A name already present has its value replaced, not added twice.
  void Add(const char* name, const std::string& value) {
    count_ = cupsAddOption(name, value.c_str(), count_, &options_);
  }
  // count() and get() go together to CUPS calls that take a count and an array; the array stays
  // owned here.
  int count() const { return count_; }
  cups_option_t* get() const { return options_; }

 private:
  // count_ and options_ always describe the same array.
  int count_ = 0;
  cups_option_t* options_ = nullptr;
};

using OwnedCairoSurface = std::unique_ptr<cairo_surface_t, ReleaseWith<cairo_surface_destroy>>;
using OwnedCairo = std::unique_ptr<cairo_t, ReleaseWith<cairo_destroy>>;
using OwnedFontOptions =
    std::unique_ptr<cairo_font_options_t, ReleaseWith<cairo_font_options_destroy>>;
using OwnedFontDescription =
    std::unique_ptr<PangoFontDescription, ReleaseWith<pango_font_description_free>>;
using OwnedFontMetrics = std::unique_ptr<PangoFontMetrics, ReleaseWith<pango_font_metrics_unref>>;
using OwnedAttrList = std::unique_ptr<PangoAttrList, ReleaseWith<pango_attr_list_unref>>;

using OwnedHbBlob = std::unique_ptr<hb_blob_t, ReleaseWith<hb_blob_destroy>>;
using OwnedHbFace = std::unique_ptr<hb_face_t, ReleaseWith<hb_face_destroy>>;
using OwnedHbFont = std::unique_ptr<hb_font_t, ReleaseWith<hb_font_destroy>>;
using OwnedHbSet = std::unique_ptr<hb_set_t, ReleaseWith<hb_set_destroy>>;
using OwnedFtLibrary = std::unique_ptr<FT_LibraryRec_, ReleaseWith<FT_Done_FreeType>>;
using OwnedFtFace = std::unique_ptr<FT_FaceRec_, ReleaseWith<FT_Done_Face>>;

using OwnedCompressor =
    std::unique_ptr<libdeflate_compressor, ReleaseWith<libdeflate_free_compressor>>;

}  // namespace pellomar
