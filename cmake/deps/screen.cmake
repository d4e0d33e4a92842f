# X11 (through XCB) for hot keys, window and display capture, click-through shapes; libjpeg-turbo for screenshots.
pkg_check_modules(NORVU_X11 REQUIRED IMPORTED_TARGET xcb xcb-xkb xcb-shm xcb-composite xcb-randr xcb-shape)
find_package(JPEG REQUIRED)
target_link_libraries(norvu_platform_deps INTERFACE PkgConfig::NORVU_X11)
target_link_libraries(norvu_lib PUBLIC JPEG::JPEG)
