pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(norvu_lib PUBLIC PkgConfig::CURL)
