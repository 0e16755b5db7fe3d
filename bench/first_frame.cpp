/* Starts a program and reports how long its first frame took to reach the
 * X server: the time from starting the process to the first DAMAGE event on
 * any window the program creates. Windows are found as they are created
 * (CreateNotify on the root window and, one level down, on every new
 * window); each gets a damage object right away, before it can be mapped.
 * The server reports damage only when pixels of a viewable window change,
 * so the first event is the program's first drawn frame, not a hidden
 * window nor the window merely being mapped (Qt's windows have no
 * background of their own that the server would paint).
 *
 * Usage: first_frame [--settle MS] program [arguments...]
 * Prints one line: "first_frame_ms=… map_ms=… cpu_ms=… hwm_kib=… colours=…",
 * where map_ms is when the first window was mapped, cpu_ms the processor
 * time the program had used by its first frame (user and system, in steps of
 * the kernel's clock tick; less affected by other load on the machine than
 * the elapsed time), hwm_kib the program's peak
 * resident size (VmHWM) MS milliseconds after its first frame, and colours
 * the number of distinct colours sampled from the damaged window at that
 * time (a check that a real frame was drawn). The program is then stopped.
 * Exit code 0, or 1 when no frame came within 20 seconds. */

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static long peak_kib(pid_t pid) {
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *status = fopen(path, "r");
    if (!status) return -1;
    long value = -1;
    while (fgets(line, sizeof line, status))
        if (strncmp(line, "VmHWM:", 6) == 0) value = strtol(line + 6, NULL, 10);
    fclose(status);
    return value;
}

static double cpu_ms(pid_t pid) {
    char path[64], text[1024];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE *stat = fopen(path, "r");
    if (!stat) return -1;
    const size_t length = fread(text, 1, sizeof text - 1, stat);
    fclose(stat);
    text[length] = 0;
    /* The fields after the command name, which is in parentheses. */
    const char *rest = strrchr(text, ')');
    unsigned long user = 0, system = 0;
    if (!rest || sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return -1;
    return (user + system) * 1000.0 / sysconf(_SC_CLK_TCK);
}

static void watch(xcb_connection_t *c, xcb_window_t window) {
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
    xcb_damage_create(c, xcb_generate_id(c), window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    xcb_flush(c);
}

/* Distinct colours on a 32 × 32 grid over the window (up to 64 counted). */
static int colours(xcb_connection_t *c, xcb_window_t window, int width, int height) {
    uint32_t seen[64];
    int count = 0;
    for (int gy = 0; gy < 32; ++gy)
        for (int gx = 0; gx < 32; ++gx) {
            const int x = (2 * gx + 1) * width / 64, y = (2 * gy + 1) * height / 64;
            xcb_get_image_reply_t *image = xcb_get_image_reply(
                c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, 1, 1, ~0u), NULL);
            if (!image) continue;
            uint32_t pixel = 0;
            memcpy(&pixel, xcb_get_image_data(image), 4);
            free(image);
            pixel &= 0xffffff;
            int known = 0;
            for (int i = 0; i < count; ++i) known |= seen[i] == pixel;
            if (!known && count < 64) seen[count++] = pixel;
        }
    return count;
}

int main(int argc, char **argv) {
    int first = 1, settle = 0;
    if (argc > 2 && strcmp(argv[1], "--settle") == 0) {
        settle = atoi(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        fprintf(stderr, "usage: first_frame [--settle MS] program [arguments...]\n");
        return 2;
    }
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "first_frame: no X display\n");
        return 2;
    }
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damage || !damage->present) {
        fprintf(stderr, "first_frame: the X server has no DAMAGE extension\n");
        return 2;
    }
    free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), NULL));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL)); /* in effect before the start */

    pid_t pid;
    const double start = now_ms();
    if (posix_spawnp(&pid, argv[first], NULL, NULL, argv + first, environ) != 0) {
        perror("first_frame: cannot start the program");
        return 2;
    }
    double mapped = -1, drawn = -1, cpu = -1;
    xcb_window_t drawnWindow = 0;
    int width = 0, height = 0;
    struct pollfd fd = {xcb_get_file_descriptor(c), POLLIN, 0};
    while (drawn < 0 && now_ms() - start < 20000) {
        xcb_generic_event_t *event;
        while (drawn < 0 && (event = xcb_poll_for_event(c))) {
            const int type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                watch(c, ((xcb_create_notify_event_t *)event)->window);
            } else if (type == XCB_MAP_NOTIFY && mapped < 0) {
                mapped = now_ms() - start;
            } else if (type == damage->first_event + XCB_DAMAGE_NOTIFY) {
                const xcb_damage_notify_event_t *notify = (xcb_damage_notify_event_t *)event;
                drawn = now_ms() - start;
                cpu = cpu_ms(pid);
                drawnWindow = notify->drawable;
                width = notify->geometry.width;
                height = notify->geometry.height;
            }
            free(event);
        }
        if (drawn < 0) poll(&fd, 1, 50);
    }
    int status = 1;
    if (drawn >= 0) {
        if (settle > 0) usleep((useconds_t)settle * 1000);
        printf("first_frame_ms=%.1f map_ms=%.1f cpu_ms=%.0f hwm_kib=%ld colours=%d\n", drawn, mapped, cpu,
               peak_kib(pid), colours(c, drawnWindow, width, height));
        status = 0;
    } else {
        fprintf(stderr, "first_frame: no frame within 20 s\n");
    }
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    xcb_disconnect(c);
    return status;
}
