#pragma once

// The program's one blur: three box passes that approximate a Gaussian, in place, over 32-bit
// pixels (cairo's ARGB32 or gdk-pixbuf's RGBA, channels treated alike). No GTK: it also runs on the
// thread pool.

namespace corvanta::widgets {

// Blurs a width × height image whose rows are `stride` bytes apart with a Gaussian of `sigma`
// pixels (of this image: blur a reduced copy with a reduced sigma).
void gaussianBlur32(unsigned char* data, int width, int height, int stride, double sigma);

}  // namespace corvanta::widgets
