pkg_check_modules(NORVU_XTEST REQUIRED IMPORTED_TARGET xcb-xtest)
target_link_libraries(test_interview_shortcuts PRIVATE PkgConfig::NORVU_XTEST)
# Presses keys on the shared X server, whose modifier state is global: one keyboard user at a time.
set(NORVU_SUITE_LOCK keyboard)
