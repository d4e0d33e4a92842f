# The credential store and revealing files: the Secret Service (libsecret), GIO for the file manager.
pkg_check_modules(FILES_DEPS REQUIRED IMPORTED_TARGET libsecret-1 gio-2.0)
target_link_libraries(norvu_platform_deps INTERFACE PkgConfig::FILES_DEPS)
