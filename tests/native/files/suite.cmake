# A probe that runs the token store in a process of its own, for the cases that need another session bus.
add_executable(token_probe ${CMAKE_CURRENT_LIST_DIR}/token_probe.cc)
target_link_libraries(token_probe PRIVATE norvu_lib norvu_embedded)
add_dependencies(test_files token_probe)
