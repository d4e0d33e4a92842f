pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(norvu_lib PUBLIC PkgConfig::CURL)
# simdjson (vectorised, chosen for the CPU at run time): the UTF-8 check vets a streamed body's text, and
# its parser vets a call file before its head is cut out.
pkg_check_modules(SIMDJSON REQUIRED IMPORTED_TARGET simdjson)
target_link_libraries(norvu_lib PRIVATE PkgConfig::SIMDJSON)
