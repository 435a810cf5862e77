/* The floor: the least a hand-written Xlib program does to show the disc and light it
 * while the pointer is over it. The benchmark holds the real program against this one.
 *
 * One window at the form's place and size, the picture drawn with its key colour over
 * the background, pointer moves that only record a flag, and a 50 ms timerfd whose tick
 * switches the picture once per change. No window manager is expected; with -maximized
 * the window covers the screen, as the program's does without one.
 *
 * Built with FLOOR_MEASURES_TEXT it is the true floor: before the window it also finds
 * the stand-in font and reads its text height (text_height.c), which the program needs
 * before its window too, since the layout is scaled by it. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include "floor_pixels.h" /* floor_normal, floor_hover: FLOOR_PICTURE_SIZE^2, 0x00RRGGBB */
#ifdef FLOOR_MEASURES_TEXT
#include "text_height.h"
#endif

enum {
  kLeft = 193, kTop = 166, kWidth = 285, kHeight = 289,
  kImageLeft = 32, kImageTop = 16, kImageSize = 105, /* Image1: the hover rectangle */
  kPicture = FLOOR_PICTURE_SIZE
};
static const uint32_t kBackground = 0xf0f0f0;

/* Places each 8-bit channel under its mask, so any TrueColor visual works. */
static unsigned long channel(uint32_t value, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1UL)) ++shift;
  int bits = 0;
  while ((mask >> (shift + bits)) & 1UL) ++bits;
  unsigned long v = bits >= 8 ? (unsigned long)value << (bits - 8) : value >> (8 - bits);
  return (v << shift) & mask;
}

static unsigned long pixelOf(const Visual* visual, uint32_t rgb) {
  return channel((rgb >> 16) & 0xffU, visual->red_mask) |
         channel((rgb >> 8) & 0xffU, visual->green_mask) | channel(rgb & 0xffU, visual->blue_mask);
}

/* Background first, then every picture pixel that differs from the key (the bottom-left
 * pixel), the whole 105 x 105 rectangle in one request. */
static void paint(Display* display, Window window, GC gc, XImage* image, const Visual* visual,
                  const uint32_t* picture) {
  const unsigned long background = pixelOf(visual, kBackground);
  const uint32_t key = picture[(kPicture - 1) * kPicture];
  for (int y = 0; y < kImageSize; ++y) {
    for (int x = 0; x < kImageSize; ++x) {
      unsigned long pixel = background;
      if (x < kPicture && y < kPicture && picture[y * kPicture + x] != key) {
        pixel = pixelOf(visual, picture[y * kPicture + x]);
      }
      XPutPixel(image, x, y, pixel);
    }
  }
  XPutImage(display, window, gc, image, 0, 0, kImageLeft, kImageTop, kImageSize, kImageSize);
}

int main(int argc, char** argv) {
  const int maximized = argc > 1 && strcmp(argv[1], "-maximized") == 0;
  Display* display = XOpenDisplay(NULL);
  if (!display) return 1;
  const int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  const int depth = DefaultDepth(display, screen);
#ifdef FLOOR_MEASURES_TEXT
  if (textHeight("Liberation Sans", 11) <= 0) return 1;
#endif

  XSetWindowAttributes attributes;
  attributes.background_pixel = pixelOf(visual, kBackground);
  attributes.event_mask = ExposureMask | PointerMotionMask;
  const Window window = XCreateWindow(
      display, RootWindow(display, screen), maximized ? 0 : kLeft, maximized ? 0 : kTop,
      maximized ? (unsigned)DisplayWidth(display, screen) : kWidth,
      maximized ? (unsigned)DisplayHeight(display, screen) : kHeight, 0, depth, InputOutput,
      visual, CWBackPixel | CWEventMask, &attributes);
  const GC gc = XCreateGC(display, window, 0, NULL);
  XImage* image = XCreateImage(display, visual, (unsigned)depth, ZPixmap, 0, NULL, kImageSize,
                               kImageSize, 32, 0);
  if (!image) return 1;
  image->data = malloc((size_t)image->bytes_per_line * kImageSize);
  if (!image->data) return 1;

  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  if (timer < 0) return 1;
  const struct itimerspec period = {{0, 50000000}, {0, 50000000}};
  if (timerfd_settime(timer, 0, &period, NULL) != 0) return 1;

  XMapWindow(display, window);

  int hover = 0; /* the last move in the window was over Image1 */
  int shown = 0; /* Image1 shows the hover picture */
  for (;;) {
    /* Events already in Xlib's queue leave the socket quiet, so drain before polling. */
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MotionNotify) {
        const int x = event.xmotion.x - kImageLeft;
        const int y = event.xmotion.y - kImageTop;
        hover = x >= 0 && x < kImageSize && y >= 0 && y < kImageSize;
      } else if (event.type == Expose && event.xexpose.count == 0) {
        paint(display, window, gc, image, visual, shown ? floor_hover : floor_normal);
      }
    }
    struct pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {timer, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (fds[0].revents & (POLLERR | POLLHUP)) return 1;
    if (fds[1].revents & POLLIN) {
      uint64_t expirations;
      if (read(timer, &expirations, sizeof expirations) != (ssize_t)sizeof expirations) continue;
      if (hover != shown) {
        shown = hover;
        paint(display, window, gc, image, visual, shown ? floor_hover : floor_normal);
      }
    }
  }
}
