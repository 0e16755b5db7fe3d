# The host executable: creates the main window and starts the application in it.
add_executable(molvaro_institution main.cpp)
target_link_libraries(molvaro_institution PRIVATE app)
set_target_properties(molvaro_institution PROPERTIES
    WIN32_EXECUTABLE ON)
