# Shares the sound server and the stand-in with other suites, and measures pauses: one at a time.
set(NORVU_SUITE_LOCK services)
# fuzz_transcript_message: the results reader under libFuzzer where the compiler has it (clang), else the
# same entry point under a small stand-alone driver (fuzz_driver.cc; not a .cpp, so the suite leaves it out).
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
check_cxx_source_compiles("
  #include <cstddef>
  #include <cstdint>
  extern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }" NORVU_HAS_LIBFUZZER)
unset(CMAKE_REQUIRED_FLAGS)
if(NORVU_HAS_LIBFUZZER)
  add_executable(fuzz_transcript_message ${dir}/transcript_fuzz.cpp)
  target_compile_options(fuzz_transcript_message PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_transcript_message PRIVATE -fsanitize=fuzzer)
else()
  add_executable(fuzz_transcript_message ${dir}/transcript_fuzz.cpp ${dir}/fuzz_driver.cc)
endif()
target_link_libraries(fuzz_transcript_message PRIVATE norvu_lib)
