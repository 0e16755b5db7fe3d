/* The UI engine: runs the application library inside a view that a native
 * host window embeds. A plain C interface, so a host needs no toolkit header.
 * Every function is called on the host's main thread. */
#ifndef MOLVARO_ENGINE_H
#define MOLVARO_ENGINE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(MOLVARO_ENGINE_BUILDING)
#    define MOLVARO_ENGINE_API __declspec(dllexport)
#  else
#    define MOLVARO_ENGINE_API __declspec(dllimport)
#  endif
#else
#  define MOLVARO_ENGINE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MolvaroEngine_ *MolvaroEngineRef;
typedef struct MolvaroViewController_ *MolvaroViewControllerRef;
typedef struct MolvaroView_ *MolvaroViewRef;
typedef struct MolvaroPluginRegistrar_ *MolvaroPluginRegistrarRef;

/* What the engine starts. Relative paths are resolved against the folder of
 * the running executable, never against the working directory. */
typedef struct {
    const char *assets_path;          /* folder of the application's assets */
    const char *icu_data_path;        /* text-handling data; may be absent */
    const char *app_library_path;     /* the application library */
    const char *entry_name;           /* NULL or "": the library's default entry */
    int entry_argument_count;
    const char *const *entry_arguments; /* UTF-8 texts, program name dropped */
} MolvaroEngineSettings;

/* The application library's default entry, and its signature: `window` is the
 * view the application fills; the arguments are the host's command line. */
#define MOLVARO_APP_DEFAULT_ENTRY "molvaro_app_main"
typedef void (*MolvaroAppEntry)(void *window, int argument_count, const char *const *arguments);

/* An engine instance from copied settings; it does not run yet. NULL on
 * failure. */
MOLVARO_ENGINE_API MolvaroEngineRef MolvaroEngineCreate(const MolvaroEngineSettings *settings);
/* Stops the engine and releases everything (an engine given to a view
 * controller is destroyed with the controller instead). */
MOLVARO_ENGINE_API void MolvaroEngineDestroy(MolvaroEngineRef engine);

/* Runs `engine` (whose ownership passes to the controller) in a view of
 * width × height physical pixels and starts the application's entry in it.
 * NULL on failure; the engine is then destroyed. */
MOLVARO_ENGINE_API MolvaroViewControllerRef MolvaroViewControllerCreate(int width, int height,
                                                                        MolvaroEngineRef engine);
MOLVARO_ENGINE_API void MolvaroViewControllerDestroy(MolvaroViewControllerRef controller);
MOLVARO_ENGINE_API MolvaroEngineRef MolvaroViewControllerGetEngine(MolvaroViewControllerRef controller);
MOLVARO_ENGINE_API MolvaroViewRef MolvaroViewControllerGetView(MolvaroViewControllerRef controller);
/* The view's native window: an HWND on Windows; elsewhere the view's widget
 * (QWidget *), which the host makes a child of its main window. */
MOLVARO_ENGINE_API void *MolvaroViewGetNativeWindow(MolvaroViewRef view);

/* Offers one message of the host's top-level window to the engine. Returns
 * true when the engine handled it; `result` then holds the answer. */
MOLVARO_ENGINE_API bool MolvaroViewControllerHandleTopLevelWindowProc(MolvaroViewControllerRef controller,
                                                                      void *window, unsigned message,
                                                                      uintptr_t wparam, intptr_t lparam,
                                                                      intptr_t *result);
/* A new frame is produced soon, even while the view is not on screen. */
MOLVARO_ENGINE_API void MolvaroViewControllerForceRedraw(MolvaroViewControllerRef controller);

/* `callback(user_data)` is called once, after the next frame is drawn. */
typedef void (*MolvaroFrameCallback)(void *user_data);
MOLVARO_ENGINE_API void MolvaroEngineSetNextFrameCallback(MolvaroEngineRef engine, MolvaroFrameCallback callback,
                                                          void *user_data);
MOLVARO_ENGINE_API void MolvaroEngineReloadSystemFonts(MolvaroEngineRef engine);
/* Dots per inch of a monitor (an HMONITOR on Windows; elsewhere NULL means
 * the primary screen). */
MOLVARO_ENGINE_API unsigned MolvaroGetDpiForMonitor(void *monitor);
/* The engine's own output follows the process's current standard streams. */
MOLVARO_ENGINE_API void MolvaroResyncOutputStreams(void);

/* Plug-ins. A registrar is handed to a plug-in's registration function; the
 * plug-in provides its native services through it, and the engine passes
 * them on to the application library. The registrar lives as long as the
 * engine. */
MOLVARO_ENGINE_API MolvaroPluginRegistrarRef MolvaroEngineGetPluginRegistrar(MolvaroEngineRef engine,
                                                                             const char *plugin_name);
/* Offers `function` as the native service `service`. Returns true when the
 * application took it. */
MOLVARO_ENGINE_API bool MolvaroPluginRegistrarProvide(MolvaroPluginRegistrarRef registrar, const char *service,
                                                      void *function);

/* The services the plug-ins and the engine provide, and the application's
 * symbol that receives them. */
#define MOLVARO_SERVICE_OPEN_URL "open_url"
#define MOLVARO_SERVICE_FILE_DIALOG "file_dialog"
#define MOLVARO_SERVICE_SAVE_DIALOG "save_dialog"
#define MOLVARO_SERVICE_CLOSE_WINDOW "close_window"
#define MOLVARO_APP_SERVICE_ENTRY "molvaro_app_provide_service"
typedef bool (*MolvaroAppProvideService)(const char *service, void *function);

/* open_url: opens a UTF-8 web address in the system browser; true when it
 * was opened. */
typedef bool (*MolvaroOpenUrl)(const char *url);
/* file_dialog: asks for a file to open (save = false) or a place to save one
 * over `parent` (the application's window object). `answer` is called exactly
 * once, later, with the chosen UTF-8 path or NULL when cancelled. */
typedef void (*MolvaroFileAnswer)(void *context, const char *path);
typedef void (*MolvaroFileDialog)(void *parent, bool save, const char *caption, const char *suggested_name,
                                  const char *filter, MolvaroFileAnswer answer, void *context);
/* save_dialog: asks for a place to save a file over `parent`, offering the
 * name filters in `filters` (separated by ";;") with `selected_filter` chosen
 * at first. `answer` is called exactly once, later, with the chosen UTF-8 path
 * and the name filter chosen in the end, or NULL for both when cancelled. A
 * plug-in that provides only file_dialog still serves saving: the
 * application then takes the filter it chose at first. */
typedef void (*MolvaroSaveAnswer)(void *context, const char *path, const char *filter);
typedef void (*MolvaroSaveDialog)(void *parent, const char *caption, const char *suggested_name, const char *filters,
                                  const char *selected_filter, MolvaroSaveAnswer answer, void *context);
/* close_window, which the engine provides itself before the application's
 * entry starts: asks the host to close its top-level window, the one that
 * holds `window` (the view, or on a toolkit host the window the view is in),
 * as the window's close button does. The request is carried out later, after
 * the call returns: the view is offered the close again, and once the
 * application accepts it the host's window goes and the program ends the way
 * it does after the close button. Returns false (and does nothing) when
 * `window` is not in a host's window; the application then closes its window
 * itself. An application keeping a window open to ask first uses this once
 * the user agrees: on Windows the view's own window is a child of the host's,
 * and closing only the view would leave the host's window empty. */
typedef bool (*MolvaroCloseWindow)(void *window);

#ifdef __cplusplus
}
#endif

#endif
