# The Windows installer (NSIS) and the portable zip of the delivered folder,
# made with CPack: `cpack --config <build>/CPackConfig.cmake`.
set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_PACKAGE_NAME "Molvaro Institutions")
set(CPACK_PACKAGE_VENDOR "Molvaro")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "The desktop administration client that schools use with the Molvaro chemistry learning platform")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "molvaro-institutions-${PROJECT_VERSION}-windows-x86_64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Molvaro Institutions")
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)

# Per machine, under Program Files (64-bit), with a Start-menu shortcut and
# an uninstaller listed in Add/Remove Programs.
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME "Molvaro Institutions")
set(CPACK_NSIS_DISPLAY_NAME "Molvaro Institutions")
set(CPACK_NSIS_MENU_LINKS "molvaro_institution.exe" "Molvaro Institutions")
set(CPACK_NSIS_INSTALLED_ICON_NAME "molvaro_institution.exe")
set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/host/windows/resources/app_icon.ico")
set(CPACK_NSIS_MUI_UNIICON "${PROJECT_SOURCE_DIR}/host/windows/resources/app_icon.ico")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_NSIS_URL_INFO_ABOUT "https://molvaro.com")
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# A 64-bit installer, as the program is: it runs where the program runs,
# and writes the 64-bit view of the registry.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")

include(CPack)
