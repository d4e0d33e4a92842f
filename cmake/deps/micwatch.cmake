# Call detection: ICU for the locale-independent lower-casing of application names.
pkg_check_modules(MICWATCH_DEPS REQUIRED IMPORTED_TARGET icu-uc)
target_link_libraries(norvu_lib PUBLIC PkgConfig::MICWATCH_DEPS)
