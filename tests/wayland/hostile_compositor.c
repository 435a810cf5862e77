/* A misbehaving compositor of our own: enough of wl_compositor, wl_shm, wl_output and
 * xdg_wm_base for a client to make a window, and then one way of letting it down.
 *
 *   hostile_compositor --socket NAME --log FILE --mode MODE [--size WxH] [--scale N]
 *                      [--count N]
 *
 * Modes:
 *   normal        configures with --size (0x0: the client's choice), releases each buffer
 *                 once the next one is committed, answers pings
 *   silent        reads nothing more once the toplevel is made
 *   mute          accepts the connection and reads nothing from it, not even the registry's
 *                 first request
 *   noconfigure   answers everything but never configures
 *   norelease     configures, never releases a buffer, and configures a new size after
 *                 each of the first --count commits, so that the client needs new buffers
 *   holdrelease   as norelease until SIGUSR2, which releases every buffer held
 *   storm         --count configures of changing sizes in a row, then as normal
 *   cut           closes the connection once the toplevel is made
 *   refuse        closes every connection as soon as it is accepted
 *   pingstorm     --count pings in a row once the toplevel is made, then as normal
 *
 * The output announces --scale (any number, nonsense too) and a 1920x1080 mode. SIGUSR1
 * sends the newest toplevel (a box before its window) a close. What happens goes to the log, a line each, flushed, so that
 * a test can wait for it: "client", "toplevel", "configure W H", "commit W H" (the buffer's
 * size, or "commit 0 0" without one), "pong", "released N". */
#define _POSIX_C_SOURCE 200809L
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wayland-server.h>

#include "xdg-shell-server.h"

/* mode_of casts an index of its name table to this type, so both must keep the same order. NORMAL
   is 0 and so the mode when no --mode is given. */
enum mode { NORMAL, SILENT, MUTE, NOCONFIGURE, NORELEASE, HOLDRELEASE, STORM, CUT, REFUSE, PINGSTORM };

/* A buffer the compositor keeps: the client may not draw into it until it is released. */
struct held {
  struct wl_resource *buffer;
  /* Runs held_gone if the client destroys the buffer while it is held, so that the list keeps no
     dead resource. */
  struct wl_listener destroyed;
  struct wl_list link;
};

/* The state the callbacks share. Being static it starts zeroed, which leaves the size at 0x0
   unless --size is given. */
static struct {
  struct wl_display *display;
  FILE *log;
  enum mode mode;
  int width, height, scale, count;
  /* Set inside a callback and tested by main between dispatches, so the callback that sets it
     still runs to its end. */
  int silenced;
  int running;
  struct wl_resource *wm_base; /* the last client's */
  struct wl_list toplevels;
  struct wl_list held;
  /* Counts commits of shm buffers over all surfaces, and only while the mode holds buffers. */
  int commits;
} g;

struct surface {
  struct wl_resource *resource;
  struct wl_resource *pending; /* attached, not yet committed */
  /* Set by an attach of a null buffer too, which pending alone could not tell from no attach at
     all. */
  int attached;
  struct wl_resource *shown; /* committed, not yet released */
  /* On the shown buffer's destroy list while there is one, otherwise linked to itself, so that
     removing it is valid in either state. */
  struct wl_listener shown_destroyed;
  struct wl_resource *xdg_surface;
  struct wl_resource *toplevel;
  /* Set at the first commit made with a toplevel, even in the modes that then send no configure. */
  int configured;
  struct wl_list link; /* in g.toplevels once it has a toplevel */
};

static void note(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void note(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(g.log, format, args);
  va_end(args);
  fputc('\n', g.log);
  fflush(g.log);
}

/* Serves as the destroy request of several interfaces. Destroying the resource runs the destructor
   registered with it, so a request and a disconnect share the same clean-up. */
static void destroy_resource(struct wl_client *client, struct wl_resource *resource) {
  (void)client;
  wl_resource_destroy(resource);
}

/* --- wl_region: taken and forgotten ------------------------------------------------------ */

static void region_box(struct wl_client *c, struct wl_resource *r, int32_t x, int32_t y,
                       int32_t w, int32_t h) {
  (void)c, (void)r, (void)x, (void)y, (void)w, (void)h;
}
static const struct wl_region_interface region_impl = {destroy_resource, region_box, region_box};

/* --- configures ---------------------------------------------------------------------------- */

static void send_configure(struct surface *s, int width, int height) {
  struct wl_array states;
  wl_array_init(&states);
  uint32_t *activated = wl_array_add(&states, sizeof *activated);
  *activated = XDG_TOPLEVEL_STATE_ACTIVATED;
  /* The toplevel's event carries the size, and the xdg_surface's event after it completes the
     sequence with a serial. A client applies the size on the second one, so the order matters. */
  xdg_toplevel_send_configure(s->toplevel, width, height, &states);
  /* The send has marshalled the array by now, so its memory can go. */
  wl_array_release(&states);
  xdg_surface_send_configure(s->xdg_surface, wl_display_next_serial(g.display));
  note("configure %d %d", width, height);
}

static void first_configure(struct surface *s) {
  s->configured = 1;
  /* In silent mode the commit may have been read together with the request that made the toplevel,
     before main stops its loop, so it has to be left unanswered here as well. */
  if (g.mode == NOCONFIGURE || g.mode == SILENT) return;
  if (g.mode == STORM) {
    /* The width grows by 1 and the height by 7, each wrapping within 200 to 599: i = 100 gives 300
       x 500. */
    for (int i = 0; i < g.count; ++i) send_configure(s, 200 + i % 400, 200 + (i * 7) % 400);
  }
  /* A storm ends here too, so the last size the client hears is the one from --size. */
  send_configure(s, g.width, g.height);
}

/* --- wl_surface ---------------------------------------------------------------------------- */

static int holding(void) { return g.mode == NORELEASE || g.mode == HOLDRELEASE; }

/* Called by libwayland when a held buffer is destroyed and directly by release_held. It unlinks
   the entry from both lists before freeing it, so a caller must not touch the entry afterwards. */
static void held_gone(struct wl_listener *listener, void *data) {
  (void)data;
  struct held *h = wl_container_of(listener, h, destroyed);
  wl_list_remove(&h->link);
  wl_list_remove(&h->destroyed.link);
  free(h);
}

/* Keeps a replaced buffer without telling the client. The entry leaves the list through held_gone,
   either when the buffer is released or when it is destroyed. */
static void hold(struct wl_resource *buffer) {
  struct held *h = calloc(1, sizeof *h);
  if (h == NULL) return;
  h->buffer = buffer;
  h->destroyed.notify = held_gone;
  wl_resource_add_destroy_listener(buffer, &h->destroyed);
  wl_list_insert(&g.held, &h->link);
}

static int release_held(int signal_number, void *data) {
  (void)signal_number, (void)data;
  int n = 0;
  struct held *h, *next;
  /* The safe form is needed because held_gone frees the entry the loop stands on. */
  wl_list_for_each_safe(h, next, &g.held, link) {
    wl_buffer_send_release(h->buffer);
    held_gone(&h->destroyed, NULL);
    ++n;
  }
  /* From here on a replaced buffer is released at the next commit, and commits no longer bring new
     sizes. In norelease mode the signal frees what is held but the holding goes on. */
  if (g.mode == HOLDRELEASE) g.mode = NORMAL;
  /* Flushed before the note, so that the releases have been sent on when a test sees the line. */
  wl_display_flush_clients(g.display);
  note("released %d", n);
  return 0;
}

static void shown_gone(struct wl_listener *listener, void *data) {
  (void)data;
  struct surface *s = wl_container_of(listener, s, shown_destroyed);
  s->shown = NULL;
  wl_list_remove(&listener->link);
  /* Linked to itself again, because surface_commit or surface_destroyed may remove the listener
     once more. */
  wl_list_init(&listener->link);
}

/* Only records the buffer; surface_commit gives it effect. A second attach before the commit
   replaces the first. */
static void surface_attach(struct wl_client *c, struct wl_resource *r, struct wl_resource *buffer,
                           int32_t x, int32_t y) {
  (void)c, (void)x, (void)y;
  struct surface *s = wl_resource_get_user_data(r);
  s->pending = buffer;
  s->attached = 1;
}

static void surface_damage(struct wl_client *c, struct wl_resource *r, int32_t x, int32_t y,
                           int32_t w, int32_t h) {
  (void)c, (void)r, (void)x, (void)y, (void)w, (void)h;
}

static void surface_frame(struct wl_client *c, struct wl_resource *r, uint32_t id) {
  (void)r;
  /* Done at once: this compositor shows nothing. */
  struct wl_resource *callback = wl_resource_create(c, &wl_callback_interface, 1, id);
  if (callback == NULL) return;
  /* The callback is good for one event, so it is destroyed right after it. A client that paces its
     drawing by frames is thus not held up here. */
  wl_callback_send_done(callback, 0);
  wl_resource_destroy(callback);
}

static void surface_region(struct wl_client *c, struct wl_resource *r, struct wl_resource *region) {
  (void)c, (void)r, (void)region;
}

/* The first commit with a toplevel is answered with the first configure and is not logged. Later
   ones are logged, and one that brings a new attach also retires the buffer shown before it. */
static void surface_commit(struct wl_client *c, struct wl_resource *r) {
  (void)c;
  struct surface *s = wl_resource_get_user_data(r);
  if (s->toplevel != NULL && !s->configured) {
    first_configure(s);
    return;
  }
  if (!s->attached) {
    note("commit 0 0");
    return;
  }
  s->attached = 0;
  /* A buffer that is not shared memory yields NULL here and is logged as 0 0, like a null attach. */
  struct wl_shm_buffer *shm = s->pending != NULL ? wl_shm_buffer_get(s->pending) : NULL;
  note("commit %d %d", shm != NULL ? wl_shm_buffer_get_width(shm) : 0,
       shm != NULL ? wl_shm_buffer_get_height(shm) : 0);
  /* Committing the same buffer again skips this block and the next: it is not released while in
     use, and its listener is not added twice. */
  if (s->shown != NULL && s->shown != s->pending) {
    if (holding()) {
      hold(s->shown);
    } else {
      wl_buffer_send_release(s->shown);
    }
    /* A listener can sit in one list only, so it must leave the old buffer before it is added to
       the new one. */
    wl_list_remove(&s->shown_destroyed.link);
    wl_list_init(&s->shown_destroyed.link);
    s->shown = NULL;
  }
  if (s->pending != NULL && s->shown != s->pending) {
    s->shown = s->pending;
    wl_resource_add_destroy_listener(s->shown, &s->shown_destroyed);
  }
  s->pending = NULL;
  /* The order of the tests decides what is counted: a commit without an shm buffer is not, one on
     a surface without a toplevel is. The count has already gone up when the size is worked out, so
     with --count 3 the sizes are 310, 320 and 330, square. */
  if (holding() && shm != NULL && g.commits++ < g.count && s->toplevel != NULL) {
    send_configure(s, 300 + 10 * g.commits, 300 + 10 * g.commits);
  }
}

static void surface_scale(struct wl_client *c, struct wl_resource *r, int32_t value) {
  (void)c, (void)r, (void)value;
}

/* The entries follow the protocol's request order. Handlers that ignore their arguments stand in
   for several requests with the same signature: surface_region for the opaque and input regions,
   surface_scale for transform and scale, surface_damage for damage_buffer. */
static const struct wl_surface_interface surface_impl = {
    destroy_resource, surface_attach, surface_damage, surface_frame, surface_region,
    surface_region,   surface_commit, surface_scale,  surface_scale, surface_damage,
    NULL /* offset: version 5, not offered */};

static void surface_destroyed(struct wl_resource *r) {
  struct surface *s = wl_resource_get_user_data(r);
  /* A disconnect destroys resources in any order: the roles must not find s after this. */
  if (s->toplevel != NULL) wl_resource_set_user_data(s->toplevel, NULL);
  if (s->xdg_surface != NULL) wl_resource_set_user_data(s->xdg_surface, NULL);
  /* Both removals hold even if the surface had no buffer or toplevel, since unused links point to
     themselves. Buffers already moved to g.held stay there, as they do not depend on the surface. */
  wl_list_remove(&s->shown_destroyed.link);
  wl_list_remove(&s->link);
  free(s);
}

/* --- wl_compositor ------------------------------------------------------------------------- */

static void create_surface(struct wl_client *c, struct wl_resource *r, uint32_t id) {
  struct surface *s = calloc(1, sizeof *s);
  if (s == NULL) {
    wl_client_post_no_memory(c);
    return;
  }
  /* calloc leaves null links, which wl_list_remove would follow; these must be set up before
     surface_destroyed can run. */
  wl_list_init(&s->link);
  wl_list_init(&s->shown_destroyed.link);
  s->shown_destroyed.notify = shown_gone;
  /* The surface takes the version the client bound, at most 4, so the empty offset entry cannot be
     reached. */
  s->resource = wl_resource_create(c, &wl_surface_interface, wl_resource_get_version(r), id);
  wl_resource_set_implementation(s->resource, &surface_impl, s, surface_destroyed);
}

static void create_region(struct wl_client *c, struct wl_resource *r, uint32_t id) {
  struct wl_resource *region = wl_resource_create(c, &wl_region_interface, 1, id);
  (void)r;
  wl_resource_set_implementation(region, &region_impl, NULL, NULL);
}

static const struct wl_compositor_interface compositor_impl = {create_surface, create_region};

static void bind_compositor(struct wl_client *c, void *data, uint32_t version, uint32_t id) {
  (void)data;
  struct wl_resource *r = wl_resource_create(c, &wl_compositor_interface, (int)version, id);
  wl_resource_set_implementation(r, &compositor_impl, NULL, NULL);
}

/* --- wl_output ----------------------------------------------------------------------------- */

static void output_release(struct wl_client *c, struct wl_resource *r) { destroy_resource(c, r); }
/* The release request came with version 3 of wl_output, above the 2 offered in main. */
static const struct wl_output_interface output_impl = {output_release};

static void bind_output(struct wl_client *c, void *data, uint32_t version, uint32_t id) {
  (void)data;
  struct wl_resource *r = wl_resource_create(c, &wl_output_interface, (int)version, id);
  wl_resource_set_implementation(r, &output_impl, NULL, NULL);
  wl_output_send_geometry(r, 0, 0, 520, 290, WL_OUTPUT_SUBPIXEL_UNKNOWN, "hostile", "output",
                          WL_OUTPUT_TRANSFORM_NORMAL);
  /* The refresh rate is in millihertz: 60000 is 60 Hz. */
  wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT, 1920, 1080, 60000);
  /* Scale and done exist from version 2 on; a client bound at version 1 would not know the events. */
  if (version >= 2) {
    wl_output_send_scale(r, g.scale);
    wl_output_send_done(r);
  }
}

/* --- xdg_toplevel -------------------------------------------------------------------------- */

static void toplevel_string(struct wl_client *c, struct wl_resource *r, const char *text) {
  (void)c, (void)r, (void)text;
}
static void toplevel_parent(struct wl_client *c, struct wl_resource *r, struct wl_resource *p) {
  (void)c, (void)r, (void)p;
}
static void toplevel_menu(struct wl_client *c, struct wl_resource *r, struct wl_resource *seat,
                          uint32_t serial, int32_t x, int32_t y) {
  (void)c, (void)r, (void)seat, (void)serial, (void)x, (void)y;
}
static void toplevel_move(struct wl_client *c, struct wl_resource *r, struct wl_resource *seat,
                          uint32_t serial) {
  (void)c, (void)r, (void)seat, (void)serial;
}
static void toplevel_resize(struct wl_client *c, struct wl_resource *r, struct wl_resource *seat,
                            uint32_t serial, uint32_t edges) {
  (void)c, (void)r, (void)seat, (void)serial, (void)edges;
}
static void toplevel_size(struct wl_client *c, struct wl_resource *r, int32_t w, int32_t h) {
  (void)c, (void)r, (void)w, (void)h;
}
static void toplevel_plain(struct wl_client *c, struct wl_resource *r) { (void)c, (void)r; }
static void toplevel_fullscreen(struct wl_client *c, struct wl_resource *r,
                                struct wl_resource *output) {
  (void)c, (void)r, (void)output;
}

/* In the protocol's request order. toplevel_plain takes the requests without arguments, such as
   maximize and minimize, and none of these requests is answered with a configure. */
static const struct xdg_toplevel_interface toplevel_impl = {
    destroy_resource, toplevel_parent, toplevel_string,     toplevel_string,
    toplevel_menu,    toplevel_move,   toplevel_resize,     toplevel_size,
    toplevel_size,    toplevel_plain,  toplevel_plain,      toplevel_fullscreen,
    toplevel_plain,   toplevel_plain};

/* The user data is NULL if the surface went first. Otherwise the surface leaves g.toplevels, so
   that close_newest no longer finds it. */
static void toplevel_destroyed(struct wl_resource *r) {
  struct surface *s = wl_resource_get_user_data(r);
  if (s == NULL) return;
  s->toplevel = NULL;
  wl_list_remove(&s->link);
  wl_list_init(&s->link);
}

/* --- xdg_surface --------------------------------------------------------------------------- */

static void cut_client(void *data) { wl_client_destroy(data); }

static void get_toplevel(struct wl_client *c, struct wl_resource *r, uint32_t id) {
  struct surface *s = wl_resource_get_user_data(r);
  if (s == NULL) return;
  s->toplevel = wl_resource_create(c, &xdg_toplevel_interface, wl_resource_get_version(r), id);
  wl_resource_set_implementation(s->toplevel, &toplevel_impl, s, toplevel_destroyed);
  /* Inserted at the head, which is what makes the first entry the newest for close_newest. */
  wl_list_insert(&g.toplevels, &s->link);
  note("toplevel");
  if (g.mode == SILENT) g.silenced = 1;
  /* Left to an idle callback, because destroying the client here would free the resources this
     request is still being dispatched on. */
  if (g.mode == CUT) wl_event_loop_add_idle(wl_display_get_event_loop(g.display), cut_client, c);
  if (g.mode == PINGSTORM && g.wm_base != NULL) {
    for (int i = 0; i < g.count; ++i) {
      xdg_wm_base_send_ping(g.wm_base, wl_display_next_serial(g.display));
    }
  }
}

static void get_popup(struct wl_client *c, struct wl_resource *r, uint32_t id,
                      struct wl_resource *parent, struct wl_resource *positioner) {
  (void)id, (void)parent, (void)positioner;
  (void)c;
  /* A protocol error ends the client's connection, so the missing popup object is not used later. */
  wl_resource_post_error(r, XDG_WM_BASE_ERROR_INVALID_POPUP_PARENT, "no popups here");
}

static void set_geometry(struct wl_client *c, struct wl_resource *r, int32_t x, int32_t y,
                         int32_t w, int32_t h) {
  (void)c, (void)r, (void)x, (void)y, (void)w, (void)h;
}

/* The serial is not compared with those sent: a client that acknowledges late, wrongly or not at
   all is treated the same. */
static void ack_configure(struct wl_client *c, struct wl_resource *r, uint32_t serial) {
  (void)c, (void)r, (void)serial;
}

static const struct xdg_surface_interface xdg_surface_impl = {
    destroy_resource, get_toplevel, get_popup, set_geometry, ack_configure};

/* --- xdg_wm_base --------------------------------------------------------------------------- */

static void create_positioner(struct wl_client *c, struct wl_resource *r, uint32_t id) {
  (void)c, (void)id;
  wl_resource_post_error(r, XDG_WM_BASE_ERROR_INVALID_POSITIONER, "no positioners here");
}

/* Clears the back pointer, so that surface_destroyed does not touch a resource that has gone. The
   NULL case is a surface destroyed before its role. */
static void xdg_surface_destroyed(struct wl_resource *r) {
  struct surface *s = wl_resource_get_user_data(r);
  if (s != NULL) s->xdg_surface = NULL;
}

static void get_xdg_surface(struct wl_client *c, struct wl_resource *r, uint32_t id,
                            struct wl_resource *surface) {
  /* The wl_surface, xdg_surface and toplevel resources share this one struct; only the
     wl_surface's destructor frees it. */
  struct surface *s = wl_resource_get_user_data(surface);
  s->xdg_surface = wl_resource_create(c, &xdg_surface_interface, wl_resource_get_version(r), id);
  wl_resource_set_implementation(s->xdg_surface, &xdg_surface_impl, s, xdg_surface_destroyed);
}

static void pong(struct wl_client *c, struct wl_resource *r, uint32_t serial) {
  (void)c, (void)r, (void)serial;
  /* The serial is not matched to a ping, so a test can only count the answers. */
  note("pong");
}

static const struct xdg_wm_base_interface wm_base_impl = {destroy_resource, create_positioner,
                                                          get_xdg_surface, pong};

static void bind_wm_base(struct wl_client *c, void *data, uint32_t version, uint32_t id) {
  (void)data;
  struct wl_resource *r = wl_resource_create(c, &xdg_wm_base_interface, (int)version, id);
  wl_resource_set_implementation(r, &wm_base_impl, NULL, NULL);
  /* A later bind replaces this one, and pingstorm sends its pings to the latest. */
  g.wm_base = r;
}

/* --- the display --------------------------------------------------------------------------- */

static void client_created(struct wl_listener *listener, void *data) {
  (void)listener;
  note("client");
  /* The data is the new client, which libwayland is still setting up during this call, so the cut
     waits for the idle callback. */
  if (g.mode == REFUSE) wl_event_loop_add_idle(wl_display_get_event_loop(g.display), cut_client, data);
  /* Main leaves its loop after this dispatch, before anything is read from the new connection. */
  if (g.mode == MUTE) g.silenced = 1;
}
static struct wl_listener client_listener = {.notify = client_created};

static int close_newest(int signal_number, void *data) {
  (void)signal_number, (void)data;
  struct surface *s;
  /* The list runs from newest to oldest, so the loop stops at the first toplevel. With none open
     nothing is sent, yet "close" is still logged. */
  wl_list_for_each(s, &g.toplevels, link) {
    if (s->toplevel == NULL) continue;
    xdg_toplevel_send_close(s->toplevel);
    break;
  }
  wl_display_flush_clients(g.display);
  note("close");
  return 0;
}

static int quit(int signal_number, void *data) {
  (void)signal_number, (void)data;
  /* Ends main's loop at its next test, so the display is destroyed there and not inside its own
     dispatch. */
  g.running = 0;
  return 0;
}

static enum mode mode_of(const char *name) {
  static const char *names[] = {"normal", "silent", "mute",  "noconfigure", "norelease",
                                "holdrelease", "storm", "cut", "refuse", "pingstorm"};
  /* The index found is the enum's value: "storm" is at 6, which is STORM. An unknown name ends the
     program with status 2. */
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    if (strcmp(name, names[i]) == 0) return (enum mode)i;
  }
  fprintf(stderr, "hostile_compositor: no mode %s\n", name);
  exit(2);
}

int main(int argc, char **argv) {
  const char *socket = NULL, *log = NULL;
  g.scale = 1;
  g.count = 1000;
  /* Options come in pairs of name and value. An unknown name is passed over with its value, and a
     last name without a value is ignored. */
  for (int i = 1; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--socket") == 0) socket = argv[i + 1];
    else if (strcmp(argv[i], "--log") == 0) log = argv[i + 1];
    else if (strcmp(argv[i], "--mode") == 0) g.mode = mode_of(argv[i + 1]);
    else if (strcmp(argv[i], "--scale") == 0) g.scale = atoi(argv[i + 1]);
    else if (strcmp(argv[i], "--count") == 0) g.count = atoi(argv[i + 1]);
    else if (strcmp(argv[i], "--size") == 0) sscanf(argv[i + 1], "%dx%d", &g.width, &g.height);
  }
  if (socket == NULL || log == NULL) {
    fprintf(stderr, "usage: hostile_compositor --socket NAME --log FILE --mode MODE ...\n");
    return 2;
  }
  g.log = fopen(log, "w");
  if (g.log == NULL) return 2;
  /* A zeroed wl_list is not an empty one, so both are set up before a client or signal can reach
     them. */
  wl_list_init(&g.toplevels);
  wl_list_init(&g.held);
  g.display = wl_display_create();
  if (wl_display_add_socket(g.display, socket) != 0) {
    fprintf(stderr, "hostile_compositor: cannot listen on %s\n", socket);
    return 1;
  }
  /* Lets libwayland serve wl_shm itself, which is what makes wl_shm_buffer_get work on the
     clients' buffers. */
  wl_display_init_shm(g.display);
  wl_global_create(g.display, &wl_compositor_interface, 4, NULL, bind_compositor);
  wl_global_create(g.display, &wl_output_interface, 2, NULL, bind_output);
  wl_global_create(g.display, &xdg_wm_base_interface, 1, NULL, bind_wm_base);
  wl_display_add_client_created_listener(g.display, &client_listener);
  struct wl_event_loop *loop = wl_display_get_event_loop(g.display);
  /* libwayland blocks these signals and reads them through the event loop, so the handlers run as
     ordinary calls between other events and may use the lists and the log. */
  wl_event_loop_add_signal(loop, SIGUSR1, close_newest, NULL);
  wl_event_loop_add_signal(loop, SIGUSR2, release_held, NULL);
  wl_event_loop_add_signal(loop, SIGTERM, quit, NULL);
  /* Written once the socket, globals and signals are in place, so a test that has seen it can
     start a client or send a signal. */
  note("listening");
  /* The loop by hand, so that "silent" can stop reading and leave the client waiting. */
  g.running = 1;
  while (g.running && !g.silenced) {
    /* The dispatch waits without a time limit, so events still queued from the last round must go
       out first or the client could wait for them for good. */
    wl_display_flush_clients(g.display);
    if (wl_event_loop_dispatch(loop, -1) < 0) break;
  }
  if (g.silenced) {
    /* What was queued before the silence still goes out, as the loop will not flush again. */
    wl_display_flush_clients(g.display);
    /* Silent, but here with the socket open until SIGTERM, which the loop no longer reads:
     * unblocked, it ends the process. */
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &term, NULL);
    /* SIGUSR1 and SIGUSR2 stay blocked, so they have no effect from here on. */
    for (;;) pause();
  }
  wl_display_destroy(g.display);
  return 0;
}
