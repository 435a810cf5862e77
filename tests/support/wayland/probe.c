/* A bare Wayland client whose every pixel and pointer event is known, so that the kit's
 * own conventions (where the window lands, which pixels grim reads, which surface
 * coordinates a pointer move arrives at) can be checked without the program.
 *
 *   probe [-a APP_ID] [-d server|client]
 *
 * It is titled "Form1" and shows a grey (240,240,240) surface, 285 x 289 unless configured otherwise, with a
 * red 103 x 103 square at (32,16), and writes one line to standard output for each
 * configure, pointer event and decoration mode it is told:
 *   configure W H | enter X Y | motion X Y | leave | button CODE 0|1 | key CODE 0|1 |
 *   decoration MODE
 * It exits 0 when the compositor closes it and 1 when it loses the compositor. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

enum { kDefaultWidth = 285, kDefaultHeight = 289, kSquareX = 32, kSquareY = 16, kSquare = 103 };

/* The client's whole state, living in main and handed as the data pointer to the listeners that
   need it. A global's pointer stays NULL when the compositor does not offer it. */
struct probe {
  struct wl_compositor* compositor;
  struct wl_shm* shm;
  struct wl_seat* seat;
  struct xdg_wm_base* wm_base;
  struct zxdg_decoration_manager_v1* decorations;
  struct wl_surface* surface;
  struct xdg_surface* xdg_surface;
  struct xdg_toplevel* toplevel;
  struct zxdg_toplevel_decoration_v1* decoration;
  struct wl_pointer* pointer;
  struct wl_keyboard* keyboard;
  /* Buffers the compositor has not released yet. */
  struct wl_buffer* buffers[8];
  int width, height;
  /* The size last proposed by toplevel_configure, kept apart from width and height until
     xdg_surface_configure takes it over. */
  int pending_width, pending_height;
  int closed;
};

/* Runs once for each global the compositor announces, during main's first roundtrip, and binds the
   five kinds the probe uses. */
static void registry_global(void* data, struct wl_registry* registry, uint32_t name,
                            const char* interface, uint32_t version) {
  struct probe* p = data;
  (void)version;
  if (strcmp(interface, wl_compositor_interface.name) == 0) {
    p->compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
  } else if (strcmp(interface, wl_shm_interface.name) == 0) {
    p->shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  } else if (strcmp(interface, wl_seat_interface.name) == 0) {
    /* Version 5 seats hand out pointers that also send frame and axis source, stop and discrete
       events, so a higher or lower version here must go with the handlers in pointer_listener and
       keyboard_listener. */
    p->seat = wl_registry_bind(registry, name, &wl_seat_interface, 5);
  } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
    /* At version 1 a toplevel sends only configure and close, the two events toplevel_listener
       handles. */
    p->wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
  } else if (strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0) {
    p->decorations = wl_registry_bind(registry, name, &zxdg_decoration_manager_v1_interface, 1);
  }
}

/* Does nothing but has to exist: libwayland aborts when an event arrives whose listener entry is
   NULL. */
static void registry_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = {registry_global,
                                                              registry_global_remove};

static void wm_base_ping(void* data, struct xdg_wm_base* wm_base, uint32_t serial) {
  (void)data;
  /* The pong must carry the ping's serial; a client that does not answer may be taken for hung. */
  xdg_wm_base_pong(wm_base, serial);
}

static const struct xdg_wm_base_listener wm_base_listener = {wm_base_ping};

/* Frees the buffer's slot for a later paint before destroying it, so that main's clean-up does not
   destroy it a second time. */
static void buffer_release(void* data, struct wl_buffer* buffer) {
  struct probe* p = data;
  for (size_t i = 0; i < sizeof p->buffers / sizeof p->buffers[0]; ++i) {
    if (p->buffers[i] == buffer) p->buffers[i] = NULL;
  }
  wl_buffer_destroy(buffer);
}

static const struct wl_buffer_listener buffer_listener = {buffer_release};

/* A fresh buffer for each paint, destroyed when the compositor releases it. */
static int paint(struct probe* p) {
  /* Four bytes per pixel: the default 285 x 289 gives a stride of 1140 and a size of 329460 bytes. */
  const int stride = p->width * 4;
  const size_t size = (size_t)stride * (size_t)p->height;
  const int fd = memfd_create("probe", MFD_CLOEXEC);
  /* A new memfd is empty and has to be given its size before it is mapped and written. */
  if (fd < 0 || ftruncate(fd, (off_t)size) != 0) return -1;
  /* MAP_SHARED makes the writes land in the file itself, which is what the compositor maps; a
     private mapping would leave it all zero. */
  uint32_t* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    close(fd);
    return -1;
  }
  for (int y = 0; y < p->height; ++y) {
    for (int x = 0; x < p->width; ++x) {
      /* The far edges are exclusive: the square covers x 32 to 134 and y 16 to 118. */
      const int square = x >= kSquareX && x < kSquareX + kSquare && y >= kSquareY &&
                         y < kSquareY + kSquare;
      /* The top byte is 0xff: some compositors keep it as alpha. */
      pixels[y * p->width + x] = square ? 0xffff0000u : 0xfff0f0f0u;
    }
  }
  /* The pixels stay in the memory file, so the mapping is no longer needed once they are drawn. */
  munmap(pixels, size);
  struct wl_shm_pool* pool = wl_shm_create_pool(p->shm, fd, (int32_t)size);
  struct wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, p->width, p->height, stride, WL_SHM_FORMAT_XRGB8888);
  /* The buffer keeps the pool's memory alive on the compositor's side, and libwayland duplicated
     the descriptor when the pool was created, so both can go now. */
  wl_shm_pool_destroy(pool);
  close(fd);
  size_t slot = 0;
  while (slot < sizeof p->buffers / sizeof p->buffers[0] && p->buffers[slot] != NULL) ++slot;
  /* With all eight buffers still held by the compositor there is nowhere to record this one, and
     the paint fails. */
  if (slot == sizeof p->buffers / sizeof p->buffers[0]) {
    wl_buffer_destroy(buffer);
    return -1;
  }
  p->buffers[slot] = buffer;
  wl_buffer_add_listener(buffer, &buffer_listener, p);
  /* Attach and damage only set pending state; the commit applies both together, so it has to come
     last. */
  wl_surface_attach(p->surface, buffer, 0, 0);
  wl_surface_damage(p->surface, 0, 0, p->width, p->height);
  wl_surface_commit(p->surface);
  return 0;
}

/* Ends each configure sequence: takes over the pending size, reports it and paints. The first call
   answers main's commit without a buffer, and its paint is what makes the window appear. */
static void xdg_surface_configure(void* data, struct xdg_surface* surface, uint32_t serial) {
  struct probe* p = data;
  /* The acknowledgement has to precede the commit in paint, which is then the one that answers
     this configure. */
  xdg_surface_ack_configure(surface, serial);
  /* Zero means the client may choose, and each side is decided alone: 0 x 0 becomes 285 x 289, and
     1024 x 0 becomes 1024 x 289. */
  p->width = p->pending_width > 0 ? p->pending_width : kDefaultWidth;
  p->height = p->pending_height > 0 ? p->pending_height : kDefaultHeight;
  printf("configure %d %d\n", p->width, p->height);
  if (paint(p) != 0) {
    perror("probe: paint");
    exit(1);
  }
}

static const struct xdg_surface_listener xdg_surface_listener = {xdg_surface_configure};

/* Only stores the proposal; the xdg_surface configure that follows makes it take effect. */
static void toplevel_configure(void* data, struct xdg_toplevel* toplevel, int32_t width,
                               int32_t height, struct wl_array* states) {
  struct probe* p = data;
  (void)toplevel, (void)states;
  p->pending_width = width;
  p->pending_height = height;
}

static void toplevel_close(void* data, struct xdg_toplevel* toplevel) {
  struct probe* p = data;
  (void)toplevel;
  /* Leaves the clean-up to main, whose loop sees the flag once the current dispatch returns. */
  p->closed = 1;
}

static const struct xdg_toplevel_listener toplevel_listener = {.configure = toplevel_configure,
                                                               .close = toplevel_close};

/* Reports the mode the compositor settled on, which may differ from the one asked for with -d. */
static void decoration_configure(void* data, struct zxdg_toplevel_decoration_v1* decoration,
                                 uint32_t mode) {
  (void)data, (void)decoration;
  printf("decoration %s\n",
         mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE ? "server" : "client");
}

static const struct zxdg_toplevel_decoration_v1_listener decoration_listener = {
    decoration_configure};

static void pointer_enter(void* data, struct wl_pointer* pointer, uint32_t serial,
                          struct wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
  (void)data, (void)pointer, (void)serial, (void)surface;
  /* Wayland's fixed-point numbers count in 1/256, so a raw 8320 is printed as 32.50. The
     coordinates are relative to the surface's top-left corner. */
  printf("enter %.2f %.2f\n", wl_fixed_to_double(x), wl_fixed_to_double(y));
}

static void pointer_leave(void* data, struct wl_pointer* pointer, uint32_t serial,
                          struct wl_surface* surface) {
  (void)data, (void)pointer, (void)serial, (void)surface;
  printf("leave\n");
}

static void pointer_motion(void* data, struct wl_pointer* pointer, uint32_t time, wl_fixed_t x,
                           wl_fixed_t y) {
  (void)data, (void)pointer, (void)time;
  printf("motion %.2f %.2f\n", wl_fixed_to_double(x), wl_fixed_to_double(y));
}

static void pointer_button(void* data, struct wl_pointer* pointer, uint32_t serial,
                           uint32_t time, uint32_t button, uint32_t state) {
  (void)data, (void)pointer, (void)serial, (void)time;
  /* The code is the kernel's input event code and state 1 is a press, so pressing the left button
     prints "button 272 1". */
  printf("button %u %u\n", button, state);
}

/* Scrolling is not reported, but this handler and the four after it must be present for the same
   reason as registry_global_remove. */
static void pointer_axis(void* data, struct wl_pointer* pointer, uint32_t time, uint32_t axis,
                         wl_fixed_t value) {
  (void)data, (void)pointer, (void)time, (void)axis, (void)value;
}

static void pointer_frame(void* data, struct wl_pointer* pointer) { (void)data, (void)pointer; }

static void pointer_axis_source(void* data, struct wl_pointer* pointer, uint32_t source) {
  (void)data, (void)pointer, (void)source;
}

static void pointer_axis_stop(void* data, struct wl_pointer* pointer, uint32_t time,
                              uint32_t axis) {
  (void)data, (void)pointer, (void)time, (void)axis;
}

static void pointer_axis_discrete(void* data, struct wl_pointer* pointer, uint32_t axis,
                                  int32_t discrete) {
  (void)data, (void)pointer, (void)axis, (void)discrete;
}

static const struct wl_pointer_listener pointer_listener = {
    .enter = pointer_enter,
    .leave = pointer_leave,
    .motion = pointer_motion,
    .button = pointer_button,
    .axis = pointer_axis,
    .frame = pointer_frame,
    .axis_source = pointer_axis_source,
    .axis_stop = pointer_axis_stop,
    .axis_discrete = pointer_axis_discrete};

static void keyboard_keymap(void* data, struct wl_keyboard* keyboard, uint32_t format,
                            int32_t fd, uint32_t size) {
  (void)data, (void)keyboard, (void)format, (void)size;
  /* The descriptor belongs to the client once received; without this each keymap sent would leave
     one open. */
  close(fd);
}

/* Keys already held when the focus arrives are not reported; only later key events are. */
static void keyboard_enter(void* data, struct wl_keyboard* keyboard, uint32_t serial,
                           struct wl_surface* surface, struct wl_array* keys) {
  (void)data, (void)keyboard, (void)serial, (void)surface, (void)keys;
}

static void keyboard_leave(void* data, struct wl_keyboard* keyboard, uint32_t serial,
                           struct wl_surface* surface) {
  (void)data, (void)keyboard, (void)serial, (void)surface;
}

static void keyboard_key(void* data, struct wl_keyboard* keyboard, uint32_t serial,
                         uint32_t time, uint32_t key, uint32_t state) {
  (void)data, (void)keyboard, (void)serial, (void)time;
  /* The code is printed raw, without going through the keymap, so it does not depend on the
     layout. */
  printf("key %u %u\n", key, state);
}

static void keyboard_modifiers(void* data, struct wl_keyboard* keyboard, uint32_t serial,
                               uint32_t depressed, uint32_t latched, uint32_t locked,
                               uint32_t group) {
  (void)data, (void)keyboard, (void)serial, (void)depressed, (void)latched, (void)locked,
      (void)group;
}

/* Repeating is left to the client, and this one does not do it: a held key prints a single press
   line. */
static void keyboard_repeat_info(void* data, struct wl_keyboard* keyboard, int32_t rate,
                                 int32_t delay) {
  (void)data, (void)keyboard, (void)rate, (void)delay;
}

static const struct wl_keyboard_listener keyboard_listener = {
    .keymap = keyboard_keymap,
    .enter = keyboard_enter,
    .leave = keyboard_leave,
    .key = keyboard_key,
    .modifiers = keyboard_modifiers,
    .repeat_info = keyboard_repeat_info};

/* May be called again whenever the seat gains or loses a device, so the NULL checks keep one
   pointer and one keyboard object. A device that turns up late is still picked up. */
static void seat_capabilities(void* data, struct wl_seat* seat, uint32_t capabilities) {
  struct probe* p = data;
  if ((capabilities & WL_SEAT_CAPABILITY_POINTER) != 0 && p->pointer == NULL) {
    p->pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(p->pointer, &pointer_listener, NULL);
  }
  if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && p->keyboard == NULL) {
    p->keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(p->keyboard, &keyboard_listener, NULL);
  }
}

static void seat_name(void* data, struct wl_seat* seat, const char* name) {
  (void)data, (void)seat, (void)name;
}

static const struct wl_seat_listener seat_listener = {seat_capabilities, seat_name};

int main(int argc, char** argv) {
  const char* app_id = "probe";
  const char* decoration = NULL;
  int opt;
  /* An unknown option or one without its value ends the probe with status 2, apart from the two
     statuses named at the top. */
  while ((opt = getopt(argc, argv, "a:d:")) != -1) {
    if (opt == 'a') app_id = optarg;
    else if (opt == 'd') decoration = optarg;
    else return 2;
  }
  /* Output to a pipe or file would otherwise be held back in full blocks, and a reader waiting for
     an event's line would not see it in time. */
  setvbuf(stdout, NULL, _IOLBF, 0);

  struct probe p = {0};
  /* NULL picks the compositor named by the environment, normally WAYLAND_DISPLAY. */
  struct wl_display* display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "probe: no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &p);
  /* The globals are announced before this returns, so a pointer still NULL afterwards means the
     compositor does not have it. The seat and the decoration manager may be missing; the other
     three may not. */
  wl_display_roundtrip(display);
  if (p.compositor == NULL || p.shm == NULL || p.wm_base == NULL) {
    fprintf(stderr, "probe: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
    return 1;
  }
  xdg_wm_base_add_listener(p.wm_base, &wm_base_listener, NULL);
  if (p.seat != NULL) wl_seat_add_listener(p.seat, &seat_listener, &p);

  p.surface = wl_compositor_create_surface(p.compositor);
  p.xdg_surface = xdg_wm_base_get_xdg_surface(p.wm_base, p.surface);
  xdg_surface_add_listener(p.xdg_surface, &xdg_surface_listener, &p);
  p.toplevel = xdg_surface_get_toplevel(p.xdg_surface);
  xdg_toplevel_add_listener(p.toplevel, &toplevel_listener, &p);
  xdg_toplevel_set_title(p.toplevel, "Form1");
  xdg_toplevel_set_app_id(p.toplevel, app_id);
  /* Without -d, or without a decoration manager, no decoration object is made and no decoration
     line is printed. */
  if (decoration != NULL && p.decorations != NULL) {
    /* Has to happen before a buffer is attached to the surface; the protocol treats the reverse as
       an error. */
    p.decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(p.decorations, p.toplevel);
    zxdg_toplevel_decoration_v1_add_listener(p.decoration, &decoration_listener, NULL);
    /* Any word other than "server" asks for client-side decorations. */
    zxdg_toplevel_decoration_v1_set_mode(p.decoration, strcmp(decoration, "server") == 0
                                                ? ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE
                                                : ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE);
  }
  /* Carries no buffer on purpose: it asks for the first configure, and attaching a buffer before
     that is a protocol error. */
  wl_surface_commit(p.surface);

  while (!p.closed) {
    /* Sends buffered requests, then blocks until events arrive and runs their handlers; all
       painting and event output happens inside this call. */
    if (wl_display_dispatch(display) < 0) {
      fprintf(stderr, "probe: lost the compositor: %s\n", strerror(errno));
      return 1;
    }
  }
  printf("close\n");
  /* Slots that are not NULL are buffers never released; buffer_release has already destroyed the
     others. */
  for (size_t i = 0; i < sizeof p.buffers / sizeof p.buffers[0]; ++i) {
    if (p.buffers[i] != NULL) wl_buffer_destroy(p.buffers[i]);
  }
  if (p.pointer != NULL) wl_pointer_destroy(p.pointer);
  if (p.keyboard != NULL) wl_keyboard_destroy(p.keyboard);
  /* The protocol wants the dependent objects gone first: decoration before toplevel, toplevel
     before xdg_surface, and that before the wl_surface and xdg_wm_base. */
  if (p.decoration != NULL) zxdg_toplevel_decoration_v1_destroy(p.decoration);
  xdg_toplevel_destroy(p.toplevel);
  xdg_surface_destroy(p.xdg_surface);
  wl_surface_destroy(p.surface);
  if (p.decorations != NULL) zxdg_decoration_manager_v1_destroy(p.decorations);
  if (p.seat != NULL) wl_seat_destroy(p.seat);
  xdg_wm_base_destroy(p.wm_base);
  wl_shm_destroy(p.shm);
  wl_compositor_destroy(p.compositor);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return 0;
}
