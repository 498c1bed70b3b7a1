// JPEG encoding through libjpeg-turbo. libjpeg reports errors by calling
// error_exit, which must not return; it long-jumps back into Compress, a
// function that holds no C++ objects, so no destructor is skipped.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "platform/image_codecs/codecs.h"

namespace plat::imaging {

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
void OnMessage(j_common_ptr) {}  // warnings are not printed on the console

// Output into one growing malloc block that the caller frees on every path
// (libjpeg's own memory destination loses track of it after an error).
struct Destination {
  jpeg_destination_mgr pub;
  unsigned char* data;
  size_t capacity;
};

void InitDestination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<Destination*>(cinfo->dest);
  d->capacity = 64 * 1024;
  d->data = static_cast<unsigned char*>(std::malloc(d->capacity));
  if (!d->data) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  d->pub.next_output_byte = d->data;
  d->pub.free_in_buffer = d->capacity;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<Destination*>(cinfo->dest);
  // libjpeg calls this only when the whole buffer is full.
  auto* grown = static_cast<unsigned char*>(std::realloc(d->data, d->capacity * 2));
  if (!grown) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  d->data = grown;
  d->pub.next_output_byte = grown + d->capacity;
  d->pub.free_in_buffer = d->capacity;
  d->capacity *= 2;
  return TRUE;
}

void TermDestination(j_compress_ptr) {}

// Plain data only between setjmp and the end: see the file comment.
bool Compress(const Bitmap* image, int quality, const uint8_t* app1, size_t app1Size, Destination* dest) {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = OnError;
  err.base.output_message = OnMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  dest->pub.init_destination = InitDestination;
  dest->pub.empty_output_buffer = EmptyOutputBuffer;
  dest->pub.term_destination = TermDestination;
  cinfo.dest = &dest->pub;
  cinfo.image_width = image->width;
  cinfo.image_height = image->height;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRA;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  if (app1Size) jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1, unsigned(app1Size));
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image->Row(cinfo.next_scanline));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

HRESULT EncodeJpeg(const Bitmap& image, int quality, const std::string& exifApp1, std::string* out) {
  if (!out) return E_POINTER;
  if (quality < 0 || quality > 100 || exifApp1.size() > 65533) return E_INVALIDARG;
  if (Failed(CheckImageSize(image.width, image.height)) ||
      image.bgra.size() != image.Stride() * image.height) {
    return E_INVALIDARG;
  }
  Destination dest;
  std::memset(&dest, 0, sizeof dest);
  const bool ok =
      Compress(&image, quality, reinterpret_cast<const uint8_t*>(exifApp1.data()), exifApp1.size(), &dest);
  HRESULT hr = ok ? S_OK : E_FAIL;
  if (ok) {
    try {
      out->assign(reinterpret_cast<const char*>(dest.data), dest.capacity - dest.pub.free_in_buffer);
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
    }
  }
  std::free(dest.data);
  return hr;
}

}  // namespace plat::imaging
