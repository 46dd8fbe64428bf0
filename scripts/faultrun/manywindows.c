/* Many plain client windows for the fault run, on one connection.
 *
 *   manywindows open N FILE   opens N windows titled "Window i" and sends each to its screen:
 *                             half stay home, a quarter go to screen 3, a quarter to screen 7
 *                             (a screen step of UNIT pixels, from $UNIT, 1000 by default);
 *                             once they have settled it writes "id x y width height" of each
 *                             client into FILE and keeps the windows until it is killed.
 *   manywindows check FILE    counts the windows of FILE that are not where FILE has them
 *                             (gone, moved or resized); exit status 0 when none.
 *   manywindows shown FILE    counts the windows of FILE that are not viewable on the display
 *                             (in part at least) at their size; exit status 0 when none.
 *   manywindows mapped FILE   counts the windows of FILE that are unmapped (left hidden).
 *   manywindows snap FILE     writes where the windows of FILE are now into FILE.
 *   manywindows place ID V... writes V... as _TAVRINTH_PLACE (or $PROPERTY) on window ID.
 *   manywindows huge ID N     writes a switch record of N moves of window ID on the root, kept
 *                             by a window that is gone.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <xcb/xcb.h>

static xcb_connection_t* c;
static xcb_screen_t* screen;

static xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return a;
}

/* The client area in root coordinates; 0 when the window is gone. */
static int Where(xcb_window_t w, int* x, int* y, int* width, int* height, int* viewable) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), NULL);
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, w, screen->root, 0, 0), NULL);
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), NULL);
    int ok = g && t && a;
    if (ok) {
        *x = t->dst_x;
        *y = t->dst_y;
        *width = g->width;
        *height = g->height;
        *viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    free(g);
    free(t);
    free(a);
    return ok;
}

/* Home for even i, screen 3 (up and right) or 7 (down and left) for odd ones. */
static void SendToScreen(xcb_window_t w, int i, int unit, xcb_atom_t moveResize) {
    const int dx = i % 2 == 0 ? 0 : i % 4 == 1 ? unit : -unit;
    xcb_client_message_event_t e;
    memset(&e, 0, sizeof e);
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = w;
    e.type = moveResize;
    e.data.data32[0] = XCB_GRAVITY_NORTH_WEST | (1u << 8) | (1u << 9) | (2u << 12);
    e.data.data32[1] = (uint32_t)(20 + (i * 37) % 700 + dx);
    e.data.data32[2] = (uint32_t)(20 + (i * 23) % 600 - dx);
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   (const char*)&e);
}

static int Open(int n, const char* file) {
    const char* unitText = getenv("UNIT");
    const int unit = unitText ? atoi(unitText) : 1000;
    xcb_window_t* w = calloc((size_t)n, sizeof *w);
    const xcb_atom_t moveResize = Atom("_NET_MOVERESIZE_WINDOW");
    for (int i = 0; i < n; ++i) {
        w[i] = xcb_generate_id(c);
        const uint32_t values[] = {screen->white_pixel};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w[i], screen->root, 10, 10, 100, 80, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                          values);
        char title[32];
        snprintf(title, sizeof title, "Window %d", i);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            (uint32_t)strlen(title), title);
        xcb_map_window(c, w[i]);
    }
    xcb_flush(c);
    sleep(3);
    for (int i = 0; i < n; ++i) {
        SendToScreen(w[i], i, unit, moveResize);
    }
    xcb_flush(c);
    /* Settled once every window lies at its place (inside the frame the manager gives it: a
     * border and a title below and right of the place asked) and two looks 2 s apart find every
     * window where it was. A manager busy with hundreds of new windows takes its time. */
    int* last = calloc((size_t)n * 4, sizeof *last);
    for (int round = 0, still = 0; round < 300 && still < 2; ++round) {
        sleep(2);
        still++;
        for (int i = 0; i < n; ++i) {
            const int dx = i % 2 == 0 ? 0 : i % 4 == 1 ? unit : -unit;
            const int tx = 20 + (i * 37) % 700 + dx, ty = 20 + (i * 23) % 600 - dx;
            int g[4] = {0}, viewable = 0;
            Where(w[i], &g[0], &g[1], &g[2], &g[3], &viewable);
            /* A manager that keeps windows on the display (openbox) never lets one reach
             * another screen's place: after a minute where it keeps them is their place. */
            const int away = round < 30 && (g[0] < tx || g[0] > tx + 10 || g[1] < ty ||
                                             g[1] > ty + 40);
            if (memcmp(g, last + 4 * i, sizeof g) != 0 || away) {
                still = 0;
                memcpy(last + 4 * i, g, sizeof g);
            }
            if (away && round % 5 == 4) {
                /* Not managed yet when it was asked, which the manager then ignored (asked
                 * again now and then: a busy manager has its backlog to work through). */
                SendToScreen(w[i], i, unit, moveResize);
            }
        }
        xcb_flush(c);
    }
    FILE* out = fopen(file, "w");
    for (int i = 0; i < n; ++i) {
        fprintf(out, "%u %d %d %d %d\n", w[i], last[4 * i], last[4 * i + 1], last[4 * i + 2],
                last[4 * i + 3]);
    }
    fclose(out);
    for (;;) {
        pause();
    }
    return 0;
}

/* shown: 0 at the place of FILE, 1 on the display, 2 mapped anywhere (none left hidden). */
static int Check(const char* file, int shown) {
    FILE* in = fopen(file, "r");
    if (!in) {
        return 2;
    }
    unsigned id;
    int x, y, width, height, bad = 0, total = 0;
    while (fscanf(in, "%u %d %d %d %d", &id, &x, &y, &width, &height) == 5) {
        ++total;
        int nx, ny, nw, nh, viewable;
        const int there = Where(id, &nx, &ny, &nw, &nh, &viewable);
        /* Shown: mapped and on the display, if only in part (a manager that keeps windows on
         * the display may have left one across its edge), at its size. */
        const int ok = shown == 2 ? there && viewable
                     : shown ? there && viewable && nx < screen->width_in_pixels &&
                                   ny < screen->height_in_pixels && nx + nw > 0 && ny + nh > 0 &&
                                   nw == width && nh == height
                             : there && nx == x && ny == y && nw == width && nh == height;
        if (!ok && ++bad <= 5) {
            fprintf(stderr, "  window %u at %d,%d %dx%d%s instead of %d,%d %dx%d\n", id,
                    there ? nx : 0, there ? ny : 0, there ? nw : 0, there ? nh : 0,
                    there && !viewable ? " (unmapped)" : there ? "" : " (gone)", x, y, width,
                    height);
        }
    }
    fclose(in);
    printf("%d of %d windows %s\n", bad, total,
           shown == 2 ? "left unmapped (hidden)"
           : shown    ? "not shown on the display"
                      : "misplaced");
    return bad == 0 ? 0 : 1;
}

static int Snap(const char* file) {
    FILE* in = fopen(file, "r");
    if (!in) {
        return 2;
    }
    static unsigned ids[100000];
    int n = 0, x, y, width, height;
    while (n < 100000 && fscanf(in, "%u %d %d %d %d", &ids[n], &x, &y, &width, &height) == 5) {
        ++n;
    }
    fclose(in);
    FILE* out = fopen(file, "w");
    for (int i = 0; i < n; ++i) {
        int viewable;
        if (Where(ids[i], &x, &y, &width, &height, &viewable)) {
            fprintf(out, "%u %d %d %d %d\n", ids[i], x, y, width, height);
        }
    }
    fclose(out);
    return 0;
}

static int Place(xcb_window_t w, int count, char** values) {
    const char* name = getenv("PROPERTY");
    uint32_t* v = calloc((size_t)count, sizeof *v);
    for (int i = 0; i < count; ++i) {
        v[i] = (uint32_t)strtoll(values[i], NULL, 0);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom(name ? name : "_TAVRINTH_PLACE"),
                        XCB_ATOM_CARDINAL, 32, (uint32_t)count, v);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    return 0;
}

static int Huge(xcb_window_t w, int n) {
    const xcb_window_t gone = xcb_generate_id(c);
    xcb_create_window(c, 0, gone, screen->root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, NULL);
    xcb_destroy_window(c, gone);
    const size_t count = 1 + 6 * (size_t)n;
    uint32_t* v = calloc(count, sizeof *v);
    v[0] = gone;
    for (int i = 0; i < n; ++i) {
        const uint32_t move[6] = {w, 200, 100, 300, 200, 0};
        memcpy(v + 1 + 6 * i, move, sizeof move);
    }
    /* In pieces: one request holds at most a quarter million values without BIG-REQUESTS. */
    const xcb_atom_t record = Atom("_TAVRINTH_RECORD");
    for (size_t at = 0; at < count; at += 60000) {
        const size_t piece = count - at < 60000 ? count - at : 60000;
        xcb_change_property(c, at == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND,
                            screen->root, record, XCB_ATOM_CARDINAL, 32, (uint32_t)piece, v + at);
    }
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    return 0;
}

int main(int argc, char** argv) {
    c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "manywindows: no display\n");
        return 2;
    }
    screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (argc == 4 && strcmp(argv[1], "open") == 0) {
        return Open(atoi(argv[2]), argv[3]);
    }
    if (argc == 3 && strcmp(argv[1], "check") == 0) {
        return Check(argv[2], 0);
    }
    if (argc == 3 && strcmp(argv[1], "shown") == 0) {
        return Check(argv[2], 1);
    }
    if (argc == 3 && strcmp(argv[1], "mapped") == 0) {
        return Check(argv[2], 2);
    }
    if (argc >= 4 && strcmp(argv[1], "place") == 0) {
        return Place((xcb_window_t)strtoul(argv[2], NULL, 0), argc - 3, argv + 3);
    }
    if (argc == 3 && strcmp(argv[1], "snap") == 0) {
        return Snap(argv[2]);
    }
    if (argc == 4 && strcmp(argv[1], "huge") == 0) {
        return Huge((xcb_window_t)strtoul(argv[2], NULL, 0), atoi(argv[3]));
    }
    fprintf(stderr, "usage: manywindows open N FILE | check FILE | shown FILE | snap FILE | "
                    "place ID V... | huge ID N\n");
    return 2;
}
