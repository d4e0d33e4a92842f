# The library WebKit's web process loads first so that its JavaScript heap can grow in large pages while
# the program asks for it (platform/web_large_pages.h). A library of its own, beside the program; its
# sources live outside src/ (which all goes into norvu_lib). The unit under test is linked into the tests.
add_library(norvu-large-pages SHARED ${CMAKE_SOURCE_DIR}/tools/large_pages/large_pages_preload.cpp
                                     ${CMAKE_SOURCE_DIR}/tools/large_pages/large_pages_switch.cpp)
set_target_properties(norvu-large-pages PROPERTIES CXX_VISIBILITY_PRESET hidden)
# Loaded into a process built without the sanitizers.
target_compile_options(norvu-large-pages PRIVATE -fno-sanitize=all)
target_link_options(norvu-large-pages PRIVATE -fno-sanitize=all)
add_dependencies(norvu_lib norvu-large-pages)
install(TARGETS norvu-large-pages LIBRARY DESTINATION .)

# The desktop tests check what the library asks of the system, in their own process.
function(norvu_large_pages_tests)
  if(TARGET test_desktop)
    target_sources(test_desktop PRIVATE ${CMAKE_SOURCE_DIR}/tools/large_pages/large_pages_switch.cpp)
    target_include_directories(test_desktop PRIVATE ${CMAKE_SOURCE_DIR}/tools)
  endif()
endfunction()
cmake_language(DEFER CALL norvu_large_pages_tests)
