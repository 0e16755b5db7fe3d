/* The host's two plug-ins, each a library with one registration function that
 * provides its native service to the application through the engine's
 * registrar. Plain C, so every host can call them. */
#ifndef MOLVARO_PLUGINS_H
#define MOLVARO_PLUGINS_H

#include "molvaro_engine.h"

#if defined(_WIN32)
#  if defined(MOLVARO_PLUGIN_BUILDING)
#    define MOLVARO_PLUGIN_API __declspec(dllexport)
#  else
#    define MOLVARO_PLUGIN_API __declspec(dllimport)
#  endif
#else
#  define MOLVARO_PLUGIN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The names under which the host asks the engine for the registrars. */
#define MOLVARO_FILE_DIALOG_PLUGIN "file_dialog_plugin"
#define MOLVARO_URL_LAUNCHER_PLUGIN "url_launcher_plugin"

/* Open-file and save-file dialogs of the system. */
MOLVARO_PLUGIN_API void MolvaroFileDialogPluginRegister(MolvaroPluginRegistrarRef registrar);
/* Opening a web address in the system browser. */
MOLVARO_PLUGIN_API void MolvaroUrlLauncherPluginRegister(MolvaroPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif
