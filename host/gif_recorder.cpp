/*
 * Turns recorded PNG frames into one looping animated GIF. Each frame is decoded and compared with
 * the picture shown so far; one that changes nothing is dropped, and of the others only the
 * smallest changed rectangle is drawn over the previous image. Once the times of all kept images
 * are known, each rectangle is reduced to a palette of its own and written with its delay. The
 * output goes to a side file that is renamed at the end. Failures set the error text without
 * testing the pointer, so it must not be null.
 */
#include "host/gif_recorder.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/image_codecs/codecs.h"

namespace host {
namespace {

struct Rect {
  uint32_t left = 0, top = 0, width = 0, height = 0;
};

// The smallest rectangle holding every pixel that differs; empty when none.
Rect Changed(const plat::imaging::Bitmap& a, const plat::imaging::Bitmap& b) {
  // The bounds start inside out, so they stay crossed when no pixel differs. Differences at x 10
  // and 14 give left 10 and width 5.
  uint32_t x0 = a.width, y0 = a.height, x1 = 0, y1 = 0;
  for (uint32_t y = 0; y < a.height; ++y) {
    const uint32_t* ra = reinterpret_cast<const uint32_t*>(a.Row(y));
    const uint32_t* rb = reinterpret_cast<const uint32_t*>(b.Row(y));
    for (uint32_t x = 0; x < a.width; ++x) {
      if (ra[x] == rb[x]) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  if (x0 > x1) return {};
  return Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

bool Decode(const std::filesystem::path& file, plat::imaging::Bitmap* out, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.empty() ||
      plat::imaging::DecodePng(reinterpret_cast<const uint8_t*>(data.data()), data.size(), out) != 0) {
    *error = file.string() + ": not a frame that can be read";
    return false;
  }
  return true;
}

struct GifCloser {
  void operator()(GifFileType* g) const {
    int err = 0;
    EGifCloseFile(g, &err);
  }
};
struct LiqAttr {
  void operator()(liq_attr* a) const { liq_attr_destroy(a); }
};
struct LiqImage {
  void operator()(liq_image* i) const { liq_image_destroy(i); }
};
struct LiqResult {
  void operator()(liq_result* r) const { liq_result_destroy(r); }
};

// One image of the file: rect of frame, quantised, shown for delayCs.
bool PutImage(GifFileType* gif, const plat::imaging::Bitmap& frame, const Rect& r, int delayCs,
              std::string* error) {
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSE_DO_NOT;  // the next image draws over this one
  gcb.UserInputFlag = false;
  gcb.DelayTime = delayCs;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType ext[4];
  EGifGCBToExtension(&gcb, ext);
  // The extension applies to the image that follows it, so it goes out before the image
  // descriptor.
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_OK)
    return *error = "giflib: extension", false;

  std::vector<uint8_t> rgba(size_t{r.width} * r.height * 4);
  for (uint32_t y = 0; y < r.height; ++y) {
    const uint8_t* src = frame.Row(r.top + y) + size_t{r.left} * 4;
    uint8_t* dst = rgba.data() + size_t{y} * r.width * 4;
    for (uint32_t x = 0; x < r.width; ++x) {
      // Swaps the first and third colour bytes into the order libimagequant reads, and makes every
      // pixel opaque whatever its alpha was.
      dst[4 * x] = src[4 * x + 2];
      dst[4 * x + 1] = src[4 * x + 1];
      dst[4 * x + 2] = src[4 * x];
      dst[4 * x + 3] = 255;
    }
  }
  std::unique_ptr<liq_attr, LiqAttr> attr(liq_attr_create());
  if (!attr) return *error = "libimagequant: out of memory", false;
  liq_set_speed(attr.get(), 3);
  // The image keeps a pointer to rgba rather than a copy; rgba is declared earlier and so outlives
  // it.
  std::unique_ptr<liq_image, LiqImage> image(liq_image_create_rgba(
      attr.get(), rgba.data(), static_cast<int>(r.width), static_cast<int>(r.height), 0));
  liq_result* raw = nullptr;
  if (!image || liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK)
    return *error = "libimagequant: the frame cannot be quantised", false;
  std::unique_ptr<liq_result, LiqResult> result(raw);
  // No dithering: the screens are flat colours and text, which a dither
  // would only speckle (and make larger).
  liq_set_dithering_level(result.get(), 0.0f);
  std::vector<uint8_t> indexed(size_t{r.width} * r.height);
  if (liq_write_remapped_image(result.get(), image.get(), indexed.data(), indexed.size()) != LIQ_OK)
    return *error = "libimagequant: the frame cannot be remapped", false;
  const liq_palette* palette = liq_get_palette(result.get());
  // A GIF colour table holds a power of two entries: 5 colours give a table of 8, whose 3 spare
  // entries stay zero.
  int size = 2;
  while (size < static_cast<int>(palette->count)) size *= 2;
  std::vector<GifColorType> colors(static_cast<size_t>(size));
  for (unsigned i = 0; i < palette->count; ++i)
    colors[i] = GifColorType{palette->entries[i].r, palette->entries[i].g, palette->entries[i].b};
  ColorMapObject* map = GifMakeMapObject(size, colors.data());
  if (!map) return *error = "giflib: out of memory", false;
  const bool ok =
      EGifPutImageDesc(gif, static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.width),
                       static_cast<int>(r.height), false, map) == GIF_OK;
  // The descriptor call took its own copy of the map, so this one is freed on success and failure
  // alike.
  GifFreeMapObject(map);
  if (!ok) return *error = "giflib: image descriptor", false;
  for (uint32_t y = 0; y < r.height; ++y)
    if (EGifPutLine(gif, indexed.data() + size_t{y} * r.width, static_cast<int>(r.width)) != GIF_OK)
      return *error = "giflib: cannot write the image", false;
  return true;
}

}  // namespace

bool WriteGif(const std::filesystem::path& file, const std::vector<WrittenFrame>& frames, uint32_t holdLastMs,
              GifSummary* summary, std::string* error) {
  if (frames.empty()) return *error = "the display showed nothing to record", false;
  plat::imaging::Bitmap first;
  if (!Decode(frames.front().file, &first, error)) return false;
  // Written beside the target, so that a failure partway leaves an existing recording as it was.
  const std::filesystem::path aside = file.string() + ".new";
  int err = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(EGifOpenFileName(aside.c_str(), false, &err));
  if (!gif) return *error = aside.string() + ": " + GifErrorString(err), false;
  // Must precede the screen descriptor, which writes the file's version stamp; the extensions
  // below need GIF89a.
  EGifSetGifVersion(gif.get(), true);
  if (EGifPutScreenDesc(gif.get(), static_cast<int>(first.width), static_cast<int>(first.height), 8, 0,
                        nullptr) != GIF_OK)
    return *error = "giflib: screen descriptor", false;
  // Played in a loop, as a README shows it.
  static const GifByteType kLoop[] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(gif.get(), 11, "NETSCAPE2.0") != GIF_OK ||
      EGifPutExtensionBlock(gif.get(), 3, kLoop) != GIF_OK || EGifPutExtensionTrailer(gif.get()) != GIF_OK)
    return *error = "giflib: loop extension", false;

  // The frames that changed something, each with the instrument time it came.
  plat::imaging::Bitmap shown = first;
  // An image waiting to be written: its delay depends on when the next one came, which is not
  // known yet when it is queued.
  struct Pending {
    plat::imaging::Bitmap frame;
    Rect rect;
    uint32_t ms;
  };
  std::vector<Pending> images;
  images.push_back(Pending{first, Rect{0, 0, first.width, first.height}, frames.front().ms});
  for (size_t i = 1; i < frames.size(); ++i) {
    plat::imaging::Bitmap next;
    if (!Decode(frames[i].file, &next, error)) return false;
    if (next.width != first.width || next.height != first.height)
      return *error = "frames of another size", false;
    const Rect r = Changed(shown, next);
    // A skipped frame loses no time: the image before it stays up until the next real change, or
    // the end.
    if (r.width == 0) continue;
    shown = next;
    images.push_back(Pending{std::move(next), r, frames[i].ms});
  }
  // Delays in hundredths of a second, rounded on the running time so that
  // the recording does not drift.
  const uint32_t endMs = frames.back().ms + holdLastMs;
  for (size_t i = 0; i < images.size(); ++i) {
    // The last image stays until the time of the last frame given plus the hold time, even if that
    // frame was skipped as unchanged.
    const uint32_t from = images[i].ms, to = i + 1 < images.size() ? images[i + 1].ms : endMs;
    // Changes at 0, 204 and 408 ms give delays of 20 and then 41 - 20 = 21. The floor of 2 means
    // that closer changes play longer than they took.
    const int delay = std::max(2, static_cast<int>(std::lround(to / 10.0) - std::lround(from / 10.0)));
    if (!PutImage(gif.get(), images[i].frame, images[i].rect, delay, error)) return false;
  }
  // Closed by hand because closing writes the end of the file and can fail; release() keeps the
  // deleter from closing it a second time.
  GifFileType* done = gif.release();
  if (EGifCloseFile(done, &err) != GIF_OK) return *error = aside.string() + ": " + GifErrorString(err), false;
  std::error_code ec;
  // giflib makes its file for its owner alone; a recording is for sharing.
  std::filesystem::permissions(aside,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_read | std::filesystem::perms::others_read,
                               ec);
  // Overwrites the error code of the permissions call, so only a failed rename fails the
  // recording.
  std::filesystem::rename(aside, file, ec);
  if (ec) return *error = file.string() + ": " + ec.message(), false;
  if (summary) {
    summary->frames = images.size();
    summary->bytes = std::filesystem::file_size(file, ec);
  }
  return true;
}

}  // namespace host
