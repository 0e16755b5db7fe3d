/* A stand-in for the UI engine, for running the Windows host under wine: its
 * view is a plain Win32 window that "draws" a frame when asked to redraw,
 * and it writes what the host did to the report file named by
 * MOLVARO_STANDIN_REPORT. The monitor DPI comes from MOLVARO_STANDIN_DPI
 * (default 96). Creating the engine fails when the application library is
 * missing, as the real engine's start does. After the window appears, the
 * stand-in tells it that the system's light/dark mode changed, then closes it
 * the way a user does. */
#define MOLVARO_ENGINE_BUILDING
#include "molvaro_engine.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Plays a short fixed script against the host and writes each step to the report. Creating the
   engine reports the executable's resources and the settings, and a redraw request posts a frame
   message to the view. The first frame with a callback waiting runs it, announces a theme change
   and asks the top-level window to close. The window procedure reaches the engine through
   `current`, so one controller at a time is supported. The callback must be set before the posted
   frame is handled, or the window is never asked to close. */
#define WM_STANDIN_FRAME (WM_APP + 1)

struct MolvaroEngine_ {
    MolvaroFrameCallback callback;
    void *callback_data;
};
struct MolvaroView_ {
    HWND window;
};
/* Owns its engine: destroying the controller frees the engine too, so the host must not destroy it
   again. */
struct MolvaroViewController_ {
    struct MolvaroEngine_ *engine;
    struct MolvaroView_ view;
};
struct MolvaroPluginRegistrar_ {
    char name[64];
};

static struct MolvaroPluginRegistrar_ registrars[2];
/* Null before the first controller and after its destruction; frame messages then get default
   handling. */
static struct MolvaroViewController_ *current;

static void report(const char *format, ...) {
    const char *path = getenv("MOLVARO_STANDIN_REPORT");
    FILE *file = path ? fopen(path, "ab") : NULL;
    if (!file) return;
    va_list arguments;
    va_start(arguments, format);
    vfprintf(file, format, arguments);
    va_end(arguments);
    fputc('\n', file);
    fclose(file);
}

static void report_top_level(const char *what, HWND view) {
    HWND root = GetAncestor(view, GA_ROOT);
    RECT frame;
    GetWindowRect(root, &frame);
    /* The report gives left, top, width and height: edges at 10 and 1376 are written as a width of
       1366. */
    report("%s visible=%d rect=%ld,%ld,%ld,%ld", what, IsWindowVisible(root) ? 1 : 0, frame.left, frame.top,
           frame.right - frame.left, frame.bottom - frame.top);
}

static LRESULT CALLBACK view_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_STANDIN_FRAME && current) {
        report_top_level("frame", window);
        struct MolvaroEngine_ *engine = current->engine;
        MolvaroFrameCallback callback = engine->callback;
        /* Cleared before the call, so a callback serves one frame and may itself set the next one.
           Later frames without a callback are only reported. */
        engine->callback = NULL;
        if (callback) {
            callback(engine->callback_data);
            report_top_level("after-frame", window);
            /* The system's light/dark mode changes while the window is open. */
            report("theme broadcast");
            /* Sent, not posted: the host has finished handling the theme change before the close
               is queued. */
            SendMessageW(GetAncestor(window, GA_ROOT), WM_SETTINGCHANGE, 0, (LPARAM)L"ImmersiveColorSet");
            /* Posted, so the close is handled after this procedure has returned and the view is
               not destroyed while its own message is being processed. */
            PostMessageW(GetAncestor(window, GA_ROOT), WM_CLOSE, 0, 0);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

/* The executable's own resources: the icon's images, the manifest's
 * settings and the version texts. */
static void report_resources(void) {
    HMODULE executable = GetModuleHandleW(NULL);
    HRSRC group = FindResourceA(executable, MAKEINTRESOURCEA(101), RT_GROUP_ICON);
    const BYTE *icons = group ? LockResource(LoadResource(executable, group)) : NULL;
    char sizes[128] = "";
    /* The image count is the word at offset 4 of a 6-byte header, and entries of 14 bytes follow.
       A missing icon leaves the list empty. */
    for (int i = 0; icons && i < *(const WORD *)(icons + 4); ++i) {
        const BYTE *entry = icons + 6 + 14 * i; /* width, height, colours, reserved, planes, bits, ... */
        char one[16];
        /* A width byte of 0 means 256, which does not fit in a byte: width 0 with 32 bits is
           written as " 256/32". */
        snprintf(one, sizeof one, " %d/%d", entry[0] ? entry[0] : 256, *(const WORD *)(entry + 6));
        strncat(sizes, one, sizeof sizes - strlen(sizes) - 1);
    }
    report("icon 101:%s", sizes);

    HRSRC manifest = FindResourceA(executable, MAKEINTRESOURCEA(1), RT_MANIFEST);
    char text[4096] = "";
    if (manifest) {
        const DWORD size = SizeofResource(executable, manifest);
        /* A resource has no terminating zero, which strstr needs. At most 4095 bytes are copied
           into the zeroed buffer, so the last byte stays zero. */
        memcpy(text, LockResource(LoadResource(executable, manifest)), size < sizeof text - 1 ? size : sizeof text - 1);
    }
    report("manifest asInvoker=%d PerMonitorV2=%d windows10=%d", strstr(text, "level=\"asInvoker\"") != NULL,
           strstr(text, ">PerMonitorV2<") != NULL, strstr(text, "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != NULL);

    char path[MAX_PATH];
    GetModuleFileNameA(NULL, path, MAX_PATH);
    static BYTE version[8192];
    /* An executable without version information gets no version lines, and the engine is still
       created. */
    if (!GetFileVersionInfoA(path, 0, sizeof version, version)) return;
    const char *names[] = {"FileVersion", "ProductVersion", "FileDescription", "ProductName", "InternalName",
                           "OriginalFilename"};
    for (size_t i = 0; i < sizeof names / sizeof *names; ++i) {
        char query[96];
        snprintf(query, sizeof query, "\\StringFileInfo\\040904e4\\%s", names[i]);
        char *value = NULL;
        UINT length = 0;
        /* `value` points into the version buffer and is not freed. A name that is absent simply
           has no line in the report. */
        if (VerQueryValueA(version, query, (void **)&value, &length)) report("version %s=%s", names[i], value);
    }
}

MolvaroEngineRef MolvaroEngineCreate(const MolvaroEngineSettings *settings) {
    report_resources();
    wchar_t folder[MAX_PATH];
    DWORD length = GetModuleFileNameW(NULL, folder, MAX_PATH);
    while (length > 0 && folder[length - 1] != L'\\') --length;
    /* Cuts the path after its last backslash: C:\host\app.exe becomes C:\host\, ready for the
       library path to be appended. */
    folder[length] = 0;
    wchar_t library[MAX_PATH];
    _snwprintf(library, MAX_PATH, L"%ls%hs", folder, settings->app_library_path);
    /* _snwprintf writes no terminating zero when the text fills the buffer. */
    library[MAX_PATH - 1] = 0;
    const int found = GetFileAttributesW(library) != INVALID_FILE_ATTRIBUTES;
    report("engine assets=%s icu=%s app=%s arguments=%d found=%d", settings->assets_path, settings->icu_data_path,
           settings->app_library_path, settings->entry_argument_count, found);
    for (int i = 0; i < settings->entry_argument_count; ++i) report("argument %s", settings->entry_arguments[i]);
    /* Comes after the report, so a failed start still shows which library path was looked for. */
    if (!found) return NULL;
    return calloc(1, sizeof(struct MolvaroEngine_));
}

void MolvaroEngineDestroy(MolvaroEngineRef engine) { free(engine); }

/* Takes over the engine in either case: on failure it is destroyed here, on success by the
   controller. */
MolvaroViewControllerRef MolvaroViewControllerCreate(int width, int height, MolvaroEngineRef engine) {
    report("view %dx%d", width, height);
    WNDCLASSW view_class = {0};
    view_class.lpfnWndProc = view_procedure;
    view_class.hInstance = GetModuleHandleW(NULL);
    view_class.lpszClassName = L"MolvaroStandInView";
    RegisterClassW(&view_class);
    /* Starts as a hidden top-level window without a parent; the host is expected to put it into
       its own window, which the redraw report checks. */
    HWND window = CreateWindowExW(0, L"MolvaroStandInView", L"", WS_POPUP, 0, 0, width, height, NULL, NULL,
                                  GetModuleHandleW(NULL), NULL);
    if (!window) {
        MolvaroEngineDestroy(engine);
        return NULL;
    }
    current = calloc(1, sizeof(struct MolvaroViewController_));
    current->engine = engine;
    current->view.window = window;
    return current;
}

void MolvaroViewControllerDestroy(MolvaroViewControllerRef controller) {
    if (!controller) return;
    report("view destroyed");
    DestroyWindow(controller->view.window);
    MolvaroEngineDestroy(controller->engine);
    /* Keeps the window procedure from following a pointer to freed memory. */
    if (controller == current) current = NULL;
    free(controller);
}

MolvaroEngineRef MolvaroViewControllerGetEngine(MolvaroViewControllerRef controller) { return controller->engine; }
MolvaroViewRef MolvaroViewControllerGetView(MolvaroViewControllerRef controller) { return &controller->view; }
void *MolvaroViewGetNativeWindow(MolvaroViewRef view) { return view->window; }

bool MolvaroViewControllerHandleTopLevelWindowProc(MolvaroViewControllerRef controller, void *window,
                                                   unsigned message, uintptr_t wparam, intptr_t lparam,
                                                   intptr_t *result) {
    (void)controller, (void)window, (void)message, (void)wparam, (void)lparam, (void)result;
    /* False tells the host that the message was not consumed; `result` is left unset. */
    return false;
}

void MolvaroViewControllerForceRedraw(MolvaroViewControllerRef controller) {
    /* A view without a parent is its own root, so parented=1 means that the host has placed it
       inside another window. */
    report("redraw parented=%d", GetAncestor(controller->view.window, GA_ROOT) != controller->view.window);
    /* Posted, so the frame is drawn from the host's message loop and not inside this call. */
    PostMessageW(controller->view.window, WM_STANDIN_FRAME, 0, 0);
}

void MolvaroEngineSetNextFrameCallback(MolvaroEngineRef engine, MolvaroFrameCallback callback, void *user_data) {
    engine->callback = callback;
    engine->callback_data = user_data;
}

void MolvaroEngineReloadSystemFonts(MolvaroEngineRef engine) { (void)engine; }

unsigned MolvaroGetDpiForMonitor(void *monitor) {
    (void)monitor;
    const char *dpi = getenv("MOLVARO_STANDIN_DPI");
    return dpi ? (unsigned)atoi(dpi) : 96;
}

void MolvaroResyncOutputStreams(void) {}

MolvaroPluginRegistrarRef MolvaroEngineGetPluginRegistrar(MolvaroEngineRef engine, const char *plugin_name) {
    (void)engine;
    /* The file dialog plug-in gets slot 0 and any other name slot 1. The slots are static, so the
       host has nothing to free. */
    struct MolvaroPluginRegistrar_ *registrar = &registrars[strcmp(plugin_name, "file_dialog_plugin") ? 1 : 0];
    snprintf(registrar->name, sizeof registrar->name, "%s", plugin_name);
    return registrar;
}

bool MolvaroPluginRegistrarProvide(MolvaroPluginRegistrarRef registrar, const char *service, void *function) {
    /* The function is neither stored nor called; only whether one was given is reported. */
    report("plugin %s provides %s%s", registrar->name, service, function ? "" : " (none)");
    return true;
}
