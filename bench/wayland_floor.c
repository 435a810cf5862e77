/* The Wayland floor: the least a hand-written libwayland-client program does to show the
 * disc and light it while the pointer is over it. The Wayland benchmark holds the real
 * program against this one.
 *
 * One toplevel with the program's client size, asking for server-side decorations as the
 * program does; one shm buffer drawn whole (background, then the picture with its key
 * colour), a second only while the compositor holds the first; pointer moves that only
 * record a flag (enter counts as a move); and a 50 ms timerfd whose tick switches the
 * picture once per change.
 *
 * Built with FLOOR_MEASURES_TEXT it is the Wayland true floor: before its window it also
 * finds the stand-in font and reads its text height, as the program must before its window,
 * since the layout is scaled by it. */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include "floor_pixels.h" /* floor_normal, floor_hover: FLOOR_PICTURE_SIZE^2, 0x00RRGGBB */
#include "xdg-decoration-client.h"
#include "xdg-shell-client.h"
#ifdef FLOOR_MEASURES_TEXT
#include "text_height.h"
#endif

enum {
  kWidth = 277, kHeight = 261, /* the program's client inside its designed 285 x 289 */
  kImageLeft = 32, kImageTop = 16, kImageSize = 105,
  /* paint() does no bounds check, so the picture may be at most 245 pixels square: 277 - 32 = 245
     across and 261 - 16 = 245 down. The pointer test in at() uses kImageSize instead,
     independently of this value. */
  kPicture = FLOOR_PICTURE_SIZE
};
static const uint32_t kBackground = 0xfff0f0f0;

/* One shm buffer and its mapping. A null buffer field means it has not been made yet; busy is 1
   from the commit until the compositor's release event, and the pixels must not be written in that
   time. */
struct buffer {
  struct wl_buffer* buffer;
  uint32_t* pixels;
  int busy;
};

static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wm_base;
static struct wl_seat* seat;
static struct zxdg_decoration_manager_v1* decorations;
static struct buffer buffers[2];
/* hover is what the pointer handlers last recorded, shown is what was last painted. Both start at
   0, which matches the first paint of floor_normal. */
static int configured, closed, hover, shown;

/* Runs once per advertised global during the roundtrip in main(), which then checks that the
   required ones were bound. */
static void global(void* data, struct wl_registry* registry, uint32_t name,
                   const char* interface, uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, wl_compositor_interface.name) == 0) {
    /* Version 4 is the first with wl_surface_damage_buffer, which paint() calls. */
    compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
  } else if (strcmp(interface, wl_shm_interface.name) == 0) {
    shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
    /* At version 1 the compositor cannot send the later toplevel events, so their slots in
       toplevel_listener may stay NULL. */
    wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
  } else if (strcmp(interface, wl_seat_interface.name) == 0 && !seat) {
    /* Only the first seat is taken. Version 1 also keeps out the newer pointer events, such as
       frame, whose slots in pointer_listener are NULL. */
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  } else if (strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0) {
    decorations = wl_registry_bind(registry, name, &zxdg_decoration_manager_v1_interface, 1);
  }
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

/* A compositor may treat a client that leaves pings unanswered as hung. */
static void ping(void* data, struct xdg_wm_base* base, uint32_t serial) {
  (void)data;
  xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener wm_base_listener = {ping};

/* The configure must be acknowledged before the commit that answers it. Setting the flag ends the
   wait in main(), after which the first buffer may be attached. */
static void surface_configure(void* data, struct xdg_surface* surface, uint32_t serial) {
  (void)data;
  xdg_surface_ack_configure(surface, serial);
  configured = 1;
}
static const struct xdg_surface_listener surface_listener = {surface_configure};

/* The suggested size is ignored: the window keeps its fixed buffer size. */
static void toplevel_configure(void* data, struct xdg_toplevel* t, int32_t w, int32_t h,
                               struct wl_array* states) {
  (void)data, (void)t, (void)w, (void)h, (void)states;
}
static void toplevel_close(void* data, struct xdg_toplevel* t) {
  (void)data, (void)t;
  closed = 1;
}
static const struct xdg_toplevel_listener toplevel_listener = {toplevel_configure,
                                                               toplevel_close, NULL, NULL};

/* data is the struct buffer that make_buffer() registered, so the release frees exactly that one
   for free_buffer(). */
static void buffer_release(void* data, struct wl_buffer* b) {
  (void)b;
  ((struct buffer*)data)->busy = 0;
}
static const struct wl_buffer_listener buffer_listener = {buffer_release};

/* Takes surface coordinates and tests the image's square, not the disc's outline. Inside means x
   from 32 to 136 and y from 16 to 120: x = 136 gives 104 and counts, x = 137 gives 105 and does
   not. */
static void at(wl_fixed_t fx, wl_fixed_t fy) {
  const int x = wl_fixed_to_int(fx) - kImageLeft;
  const int y = wl_fixed_to_int(fy) - kImageTop;
  hover = x >= 0 && x < kImageSize && y >= 0 && y < kImageSize;
}
static void pointer_enter(void* data, struct wl_pointer* p, uint32_t serial,
                          struct wl_surface* s, wl_fixed_t x, wl_fixed_t y) {
  (void)data, (void)p, (void)serial, (void)s;
  at(x, y);
}
static void pointer_leave(void* data, struct wl_pointer* p, uint32_t serial, struct wl_surface* s) {
  (void)data, (void)p, (void)serial, (void)s;
}
static void pointer_motion(void* data, struct wl_pointer* p, uint32_t time, wl_fixed_t x,
                           wl_fixed_t y) {
  (void)data, (void)p, (void)time;
  at(x, y);
}
static void pointer_button(void* data, struct wl_pointer* p, uint32_t serial, uint32_t time,
                           uint32_t button, uint32_t state) {
  (void)data, (void)p, (void)serial, (void)time, (void)button, (void)state;
}
static void pointer_axis(void* data, struct wl_pointer* p, uint32_t time, uint32_t axis,
                         wl_fixed_t value) {
  (void)data, (void)p, (void)time, (void)axis, (void)value;
}
static const struct wl_pointer_listener pointer_listener = {
    pointer_enter, pointer_leave, pointer_motion, pointer_button, pointer_axis,
    NULL, NULL, NULL, NULL, NULL};

static void seat_capabilities(void* data, struct wl_seat* s, uint32_t caps) {
  static struct wl_pointer* pointer;
  (void)data;
  /* Capabilities can be announced again, so the static pointer keeps a second one from being
     created. */
  if ((caps & WL_SEAT_CAPABILITY_POINTER) && !pointer) {
    pointer = wl_seat_get_pointer(s);
    wl_pointer_add_listener(pointer, &pointer_listener, NULL);
  }
}
static void seat_name(void* data, struct wl_seat* s, const char* name) {
  (void)data, (void)s, (void)name;
}
static const struct wl_seat_listener seat_listener = {seat_capabilities, seat_name};

/* Allocates 277 * 4 = 1108 bytes a row, 1108 * 261 = 289188 in all, in an anonymous memory file
   that the compositor maps too. Returns -1 on failure, before b->buffer is set. */
static int make_buffer(struct buffer* b) {
  const int stride = kWidth * 4;
  const size_t bytes = (size_t)stride * kHeight;
  const int fd = memfd_create("floor", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, (off_t)bytes) != 0) return -1;
  /* The mapping has to be shared, or the compositor would not see what is drawn. */
  b->pixels = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (b->pixels == MAP_FAILED) return -1;
  struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)bytes);
  b->buffer = wl_shm_pool_create_buffer(pool, 0, kWidth, kHeight, stride, WL_SHM_FORMAT_XRGB8888);
  /* The wl_buffer keeps the pool's memory alive and the mapping outlives the descriptor, so both
     handles can go now. */
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_buffer_add_listener(b->buffer, &buffer_listener, b);
  return 0;
}

/* Background first, then every picture pixel that differs from the key (the bottom-left
 * pixel). */
static void paint(struct wl_surface* surface, struct buffer* b, const uint32_t* picture) {
  const uint32_t key = picture[(kPicture - 1) * kPicture];
  for (int i = 0; i < kWidth * kHeight; ++i) b->pixels[i] = kBackground;
  for (int y = 0; y < kPicture; ++y) {
    for (int x = 0; x < kPicture; ++x) {
      const uint32_t p = picture[y * kPicture + x];
      /* Picture pixel (0,0) lands at index 16 * 277 + 32 = 4464. Key pixels are skipped and leave
         the background showing. */
      if (p != key) b->pixels[(kImageTop + y) * kWidth + kImageLeft + x] = 0xff000000U | p;
    }
  }
  wl_surface_attach(surface, b->buffer, 0, 0);
  wl_surface_damage_buffer(surface, 0, 0, kWidth, kHeight);
  wl_surface_commit(surface);
  b->busy = 1;
}

/* Prefers the first buffer and makes the second only when the first is still held. With both busy
   it blocks, dispatching events until a release arrives. NULL means a lost connection or a failed
   allocation. It must not be called between prepare_read and its read or cancel, since the
   dispatch does its own reading. */
static struct buffer* free_buffer(struct wl_display* display) {
  for (;;) {
    for (int i = 0; i < 2; ++i) {
      if (!buffers[i].busy) {
        if (!buffers[i].buffer && make_buffer(&buffers[i]) != 0) return NULL;
        return &buffers[i];
      }
    }
    if (wl_display_dispatch(display) < 0) return NULL;
  }
}

int main(void) {
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) return 1;
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  if (wl_display_roundtrip(display) < 0 || !compositor || !shm || !wm_base) return 1;
  xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
  if (seat) wl_seat_add_listener(seat, &seat_listener, NULL);
#ifdef FLOOR_MEASURES_TEXT
  /* Only success matters here; the height itself is not used. */
  if (textHeight("Liberation Sans", 11) <= 0) return 1;
#endif

  struct wl_surface* surface = wl_compositor_create_surface(compositor);
  struct xdg_surface* xsurface = xdg_wm_base_get_xdg_surface(wm_base, surface);
  xdg_surface_add_listener(xsurface, &surface_listener, NULL);
  struct xdg_toplevel* toplevel = xdg_surface_get_toplevel(xsurface);
  xdg_toplevel_add_listener(toplevel, &toplevel_listener, NULL);
  xdg_toplevel_set_title(toplevel, "Form1");
  xdg_toplevel_set_app_id(toplevel, "hover");
  if (decorations) {
    struct zxdg_toplevel_decoration_v1* d =
        zxdg_decoration_manager_v1_get_toplevel_decoration(decorations, toplevel);
    zxdg_toplevel_decoration_v1_set_mode(d, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
  }
  /* This commit carries no buffer: xdg-shell requires it to obtain the first configure, and
     attaching a buffer earlier is a protocol error. */
  wl_surface_commit(surface);
  while (!configured) {
    if (wl_display_dispatch(display) < 0) return 1;
  }
  struct buffer* b = free_buffer(display);
  if (!b) return 1;
  paint(surface, b, floor_normal);

  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  if (timer < 0) return 1;
  /* The second pair is the first expiry; left at zero, it would keep the timer disarmed. */
  const struct itimerspec period = {{0, 50000000}, {0, 50000000}};
  if (timerfd_settime(timer, 0, &period, NULL) != 0) return 1;

  /* Each successful prepare_read must be paired with one read_events or cancel_read, on every
     path. It fails while events are queued, so those are dispatched first and poll() never sleeps
     on them. */
  while (!closed) {
    while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
    /* EAGAIN means the socket is full; the rest of the requests stay queued for a later flush. */
    if (wl_display_flush(display) < 0 && errno != EAGAIN) return 1;
    struct pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {timer, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      wl_display_cancel_read(display);
      if (errno == EINTR) continue;
      return 1;
    }
    if (fds[0].revents & POLLIN) {
      if (wl_display_read_events(display) < 0) return 1;
    } else {
      wl_display_cancel_read(display);
    }
    if (fds[0].revents & (POLLERR | POLLHUP)) return 1;
    /* Pointer events are handled before the tick below, so it compares against the newest
       position. */
    if (wl_display_dispatch_pending(display) < 0) return 1;
    if (fds[1].revents & POLLIN) {
      uint64_t expirations;
      /* The read clears the timer's readiness, without which poll() would return at once. Several
         missed ticks arrive as one count and cause one check. */
      if (read(timer, &expirations, sizeof expirations) != (ssize_t)sizeof expirations) continue;
      if (hover != shown) {
        /* Copied before free_buffer(), which may dispatch more pointer events. The picture follows
           shown, so a change of hover meanwhile is caught by the next tick. */
        shown = hover;
        b = free_buffer(display);
        if (!b) return 1;
        paint(surface, b, shown ? floor_hover : floor_normal);
      }
    }
  }
  return 0;
}
