# Isolated Python test runner: libseccomp builds the process filter; bubblewrap (a program, not a library)
# makes the namespaces. norvu-sandbox-init runs inside the sandbox as its first process, so that the
# runner learns the test process's own wait status; it is built beside every program that links norvu_lib.
pkg_check_modules(NORVU_SECCOMP REQUIRED IMPORTED_TARGET libseccomp)
target_link_libraries(norvu_lib PUBLIC PkgConfig::NORVU_SECCOMP)

add_executable(norvu-sandbox-init ${CMAKE_SOURCE_DIR}/tools/sandbox_init/sandbox_init.cpp)
# It runs inside the sandbox under an address-space limit: no sanitizer runtime there.
target_compile_options(norvu-sandbox-init PRIVATE -fno-sanitize=all)
target_link_options(norvu-sandbox-init PRIVATE -fno-sanitize=all)
add_dependencies(norvu_lib norvu-sandbox-init)
