/* Stand-ins for the two plug-ins: each provides a service that does nothing,
 * so the order of registration shows in the stand-in engine's report. */
#define MOLVARO_PLUGIN_BUILDING
#include "molvaro_plugins.h"

#ifdef STANDIN_FILE_DIALOG
static void no_dialog(void *parent, bool save, const char *caption, const char *name, const char *filter,
                      MolvaroFileAnswer answer, void *context) {
    (void)parent, (void)save, (void)caption, (void)name, (void)filter;
    answer(context, NULL);
}

void MolvaroFileDialogPluginRegister(MolvaroPluginRegistrarRef registrar) {
    MolvaroPluginRegistrarProvide(registrar, MOLVARO_SERVICE_FILE_DIALOG, (void *)no_dialog);
}
#else
static bool no_browser(const char *url) {
    (void)url;
    return false;
}

void MolvaroUrlLauncherPluginRegister(MolvaroPluginRegistrarRef registrar) {
    MolvaroPluginRegistrarProvide(registrar, MOLVARO_SERVICE_OPEN_URL, (void *)no_browser);
}
#endif
