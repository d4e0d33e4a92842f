# The credential store and revealing files: the Secret Service (libsecret), GIO for the file manager.
pkg_check_modules(FILES_DEPS REQUIRED IMPORTED_TARGET libsecret-1 gio-2.0)
target_link_libraries(norvu_platform_deps INTERFACE PkgConfig::FILES_DEPS)
# libdeflate: the program unpacks the head cache the page keeps packed (gzip) as it starts, in one go.
pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)
target_link_libraries(norvu_lib PUBLIC PkgConfig::DEFLATE)
