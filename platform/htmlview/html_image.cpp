/*
 * Copies picture bytes into a global memory block, wraps it in a stream and has GDI+ decode from
 * there; size, stream and picture are replaced only once decoding has given a size above zero.
 */
#include "html_image.h"

#include <gdiplus.h>

#include <cstring>

namespace htmlview {

void EnsureGdiplus() {
  static bool started = [] {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
  }();
  (void)started;
}

Image::~Image() {
  // Drops this reference to the picture before the stream it reads from.
  picture.reset();
  if (stream) stream->Release();
}

void Image::Decode(std::string_view bytes) {
  state = Failed;
  if (bytes.empty()) return;
  EnsureGdiplus();
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!mem) return;
  void* p = GlobalLock(mem);
  memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(mem);
  IStream* s = nullptr;
  // TRUE makes the stream free the block on its last release.
  if (FAILED(CreateStreamOnHGlobal(mem, TRUE, &s))) {
    GlobalFree(mem);
    return;
  }
  auto pic = std::make_shared<Gdiplus::Image>(s);
  if (pic->GetLastStatus() != Gdiplus::Ok || pic->GetWidth() == 0 || pic->GetHeight() == 0) {
    pic.reset();
    s->Release();
    return;
  }
  if (stream) stream->Release();
  stream = s;
  picture = std::move(pic);
  width = static_cast<int>(picture->GetWidth());
  height = static_cast<int>(picture->GetHeight());
  state = Loaded;
}

}  // namespace htmlview
