target_compile_definitions(test_updater PRIVATE NORVU_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_link_libraries(test_updater PRIVATE norvu_install_tree)
