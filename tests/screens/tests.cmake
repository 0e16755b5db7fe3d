# Screen tests: real widgets under the offscreen platform against the
# in-process HTTPS test server.
molvaro_test(tst_shell screens/tst_shell.cpp screens/screen_support.h)
molvaro_test(tst_workspace screens/tst_workspace.cpp screens/screen_support.h)
molvaro_test(tst_sections screens/tst_sections.cpp screens/screen_support.h)
