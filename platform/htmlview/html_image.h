// Pictures of a page: GIF, PNG, JPEG and BMP bytes decoded by GDI+ from a memory stream.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <memory>
#include <string>
#include <string_view>

namespace Gdiplus {
class Image;
}

namespace htmlview {

struct Image {
  enum State { Pending, Loaded, Failed };
  State state = Pending;
  int width = 0;  // natural size once loaded
  int height = 0;
  std::shared_ptr<Gdiplus::Image> picture;
  IStream* stream = nullptr;  // GDI+ reads the picture from it for as long as the picture lives

  Image() = default;
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Decodes the bytes: Loaded with the natural size, or Failed.
  void Decode(std::string_view bytes);
};

// Starts GDI+ for the process once (it stays up until the process ends).
void EnsureGdiplus();

}  // namespace htmlview
