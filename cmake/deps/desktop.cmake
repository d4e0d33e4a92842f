# Tray icon: a StatusNotifierItem with its menu exported over the session bus (dbusmenu).
pkg_check_modules(APPINDICATOR REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)
target_link_libraries(norvu_platform_deps INTERFACE PkgConfig::APPINDICATOR)
