# The extension WebKit loads into the web process (tools/web_extension): it lets the program's pages ask
# for a garbage collection. WebKit loads every library in its folder, so it has a folder of its own beside
# the program ("web-extensions"), where the program looks for it.
pkg_check_modules(WEBKIT_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(norvu-web-extension MODULE ${CMAKE_SOURCE_DIR}/tools/web_extension/collect_garbage.cpp)
target_link_libraries(norvu-web-extension PRIVATE PkgConfig::WEBKIT_EXTENSION ${CMAKE_DL_LIBS})
set_target_properties(norvu-web-extension PROPERTIES CXX_VISIBILITY_PRESET hidden
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/web-extensions)
# Loaded into a process built without the sanitizers.
target_compile_options(norvu-web-extension PRIVATE -fno-sanitize=all)
target_link_options(norvu-web-extension PRIVATE -fno-sanitize=all)
add_dependencies(norvu_lib norvu-web-extension)
install(TARGETS norvu-web-extension LIBRARY DESTINATION web-extensions)
