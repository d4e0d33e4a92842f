# File store, credential store and system queries: the Secret Service (libsecret), GIO for the file
# manager, ICU for the locale-independent lower-casing of application names.
pkg_check_modules(SHELL_DEPS REQUIRED IMPORTED_TARGET libsecret-1 gio-2.0 icu-uc)
target_link_libraries(norvu_lib PUBLIC PkgConfig::SHELL_DEPS)
