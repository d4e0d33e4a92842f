pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(norvu_lib PUBLIC PkgConfig::CURL)
# simdjson's UTF-8 check (vectorised, chosen for the CPU at run time) vets a streamed body's text.
pkg_check_modules(SIMDJSON REQUIRED IMPORTED_TARGET simdjson)
target_link_libraries(norvu_lib PRIVATE PkgConfig::SIMDJSON)
