# The sandbox platform API: a library used by the end-to-end tests and the
# molvaro_sandbox program that serves it for local runs.
add_library(sandbox_core STATIC
    sandbox_server.h sandbox_server.cpp
    sandbox_api.h sandbox_api.cpp
    api_support.h api_support.cpp
    api_workspace.cpp api_events.cpp api_account.cpp
    seed.h seed.cpp
    multipart.h multipart.cpp)
target_include_directories(sandbox_core PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
target_link_libraries(sandbox_core PUBLIC https_server Qt6::Core Qt6::Network nlohmann_json::nlohmann_json)
# Where the demo data lives, for programs and tests that start a sandbox.
target_compile_definitions(sandbox_core PUBLIC
    MOLVARO_SANDBOX_SEED="${CMAKE_CURRENT_SOURCE_DIR}/seed.json")

add_executable(molvaro_sandbox main.cpp)
target_link_libraries(molvaro_sandbox PRIVATE sandbox_core)
target_compile_definitions(molvaro_sandbox PRIVATE
    MOLVARO_SANDBOX_CERT="${MOLVARO_LOCAL_CERT}"
    MOLVARO_SANDBOX_KEY="${MOLVARO_LOCAL_KEY}")
