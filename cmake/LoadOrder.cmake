# The order in which the program's libraries, and WebKit's processes' libraries, are searched for symbols.
#
# Debian links its libraries with -z now: at start-up the dynamic loader resolves every symbol each of the
# program's ~200 libraries refers to, searching the libraries in load order (the program's own list first,
# then theirs, breadth first) until one defines it. WebKitGTK's speech synthesis brings in flite's voices,
# and one of them refers to about 31,000 symbols of its own while it sits some 80 libraries down that order:
# about half of all the searching, 10 to 30 ms before main() in each process that loads WebKit. Named first,
# each of its look-ups ends at once. The program names it first in its own list (not with the sanitizers,
# whose runtime must come first); WebKit's processes, whose list is WebKit's, are given it in LD_PRELOAD
# (platform/web_process_preload.h).
#
# No other library defines any of its symbols, so every reference binds where it did before (compared
# with LD_DEBUG=bindings). Nothing changes where the library is not installed.
function(norvu_search_first program platform soname)
  find_library(NORVU_FIRST_LIBRARY NAMES ${soname} NO_CACHE)
  if(NOT NORVU_FIRST_LIBRARY)
    return()
  endif()
  target_compile_definitions(${platform} PRIVATE NORVU_SEARCH_FIRST="${soname}")
  if(NOT NORVU_SANITIZE)
    # Link options come before the objects and libraries on the command line: the library is listed first.
    target_link_options(${program} BEFORE PRIVATE "LINKER:--push-state,--no-as-needed" ${NORVU_FIRST_LIBRARY}
                        "LINKER:--pop-state")
  endif()
endfunction()
