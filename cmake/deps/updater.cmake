# Updates: minisign signatures checked with libsodium; the install helper unpacks packages with libarchive.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
target_link_libraries(norvu_lib PUBLIC PkgConfig::SODIUM)

# The helper that swaps the install tree once the program has ended. It is a program of its own, so
# its sources live outside src/ (which all goes into norvu_lib).
add_library(norvu_install_tree STATIC ${CMAKE_SOURCE_DIR}/tools/norvu_install_helper/install_tree.cpp)
target_include_directories(norvu_install_tree PUBLIC ${CMAKE_SOURCE_DIR}/tools/norvu_install_helper ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(norvu_install_tree PUBLIC PkgConfig::LIBARCHIVE)
add_executable(norvu-install-helper ${CMAKE_SOURCE_DIR}/tools/norvu_install_helper/main.cpp)
target_link_libraries(norvu-install-helper PRIVATE norvu_install_tree)
add_dependencies(norvu_lib norvu-install-helper)

# The install tree: the program, its two helpers and the marker that lets the program replace the tree
# (the web process's large pages library is installed beside them by deps/web_large_pages.cmake, its
# extension in "web-extensions" by deps/web_extension.cmake).
file(WRITE ${CMAKE_BINARY_DIR}/install-marker/.norvu-install "")
# The program target is made after this file is read, hence deferred.
cmake_language(DEFER CALL install TARGETS norvu norvu-install-helper norvu-sandbox-init RUNTIME DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/install-marker/.norvu-install DESTINATION .)
