# The credential store and revealing files: the Secret Service (libsecret), GIO for the file manager.
pkg_check_modules(FILES_DEPS REQUIRED IMPORTED_TARGET libsecret-1 gio-2.0)
target_link_libraries(norvu_platform_deps INTERFACE PkgConfig::FILES_DEPS)
# libdeflate: the program unpacks the page's packed (gzip) cache files in one go; zlib: the head cache as it
# starts, a part at a time, so that its first heads are at hand before the last are unpacked.
pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate zlib)
target_link_libraries(norvu_lib PUBLIC PkgConfig::DEFLATE)
