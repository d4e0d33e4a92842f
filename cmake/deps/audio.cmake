# Audio capture and call detection: the PulseAudio client library (also served by PipeWire).
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
target_link_libraries(norvu_platform_deps INTERFACE PkgConfig::PULSE)

# The pipeline's output is specified to the bit: no fused multiply-add, whatever the compiler's defaults.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/audio/sample_pipeline.cpp PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")

# The pipeline benchmark measures against libsamplerate's linear converter in the same run.
if(NORVU_BUILD_BENCH AND EXISTS ${CMAKE_SOURCE_DIR}/bench/native/audio_pipeline.cpp)
  pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR}
                 CALL target_link_libraries bench_audio_pipeline PRIVATE PkgConfig::SAMPLERATE)
endif()
