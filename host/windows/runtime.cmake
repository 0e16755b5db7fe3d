# The libraries the Windows program needs at run time, beside its executable:
# the toolkit's DLLs and plug-ins and the compiler's runtime, found by
# following the imports of the program's own files. Used by the cross build,
# where no deployment tool of the toolkit runs.
#
# Build step (target windows_runtime): copies them into the build's host
# folder, so the build tree runs as it is, and lists them in
# windows-runtime.txt. Install step: copies the listed files into the
# delivered folder.

# The toolkit plug-ins the program loads: the platform, the native style and
# the TLS backend over the system's Schannel.
set(MOLVARO_QT_PLUGINS platforms/qwindows.dll styles/qwindowsvistastyle.dll tls/qschannelbackend.dll)

# Where the imported DLLs are looked for: the toolkit's, then the compiler's
# runtime (found from the compiler's own library folder).
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libstdc++-6.dll
    OUTPUT_VARIABLE compiler_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(compiler_runtime "${compiler_runtime}" DIRECTORY)
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libwinpthread-1.dll
    OUTPUT_VARIABLE thread_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(thread_runtime "${thread_runtime}" DIRECTORY)
find_program(MOLVARO_OBJDUMP NAMES x86_64-w64-mingw32-objdump objdump REQUIRED)
find_program(MOLVARO_STRIP NAMES x86_64-w64-mingw32-strip strip REQUIRED)

set(runtime_list "${host_dir}/windows-runtime.txt")
add_custom_target(windows_runtime ALL
    COMMAND "${CMAKE_COMMAND}"
        -D "OUTPUT=${host_dir}" -D "LIST=${runtime_list}"
        -D "OBJDUMP=${MOLVARO_OBJDUMP}" -D "STRIP=${MOLVARO_STRIP}"
        -D "QT_PREFIX=${MOLVARO_QT_PREFIX}" -D "PLUGINS=${MOLVARO_QT_PLUGINS}"
        -D "SEARCH=${MOLVARO_QT_PREFIX}/bin;${compiler_runtime};${thread_runtime}"
        -D "ROOTS=$<TARGET_FILE:molvaro_institution>;$<TARGET_FILE:molvaro_engine>;$<TARGET_FILE:molvaro_file_dialog_plugin>;$<TARGET_FILE:molvaro_url_launcher_plugin>;$<TARGET_FILE:app>"
        -P "${CMAKE_CURRENT_LIST_DIR}/copy_runtime.cmake"
    COMMENT "Copying the toolkit and compiler runtime DLLs beside the program"
    VERBATIM)
add_dependencies(windows_runtime molvaro_institution app)

install(CODE "
    file(STRINGS \"${runtime_list}\" files)
    foreach(file IN LISTS files)
        get_filename_component(folder \"\${file}\" DIRECTORY)
        file(INSTALL \"${host_dir}/\${file}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${folder}\")
    endforeach()
")
