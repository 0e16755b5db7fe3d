# End-to-end scenarios: the program's own server client and repositories
# against the sandbox platform API, started in-process on a free port.
molvaro_test(tst_sandbox e2e/tst_sandbox.cpp)
target_link_libraries(tst_sandbox PRIVATE sandbox_core)
