# libFuzzer targets need clang while the project builds with g++, so they are a
# project of their own (fuzz/) built with clang++ as an external project. Its
# targets read the headers that flatc generated in this build.
option(BRONDAVEL_BUILD_FUZZERS "Build the libFuzzer targets when clang++ is present" ON)
set(BRONDAVEL_FUZZ_BINARY_DIR "")
if(BRONDAVEL_BUILD_FUZZERS AND NOT BRONDAVEL_SANITIZER)
  find_program(BRONDAVEL_CLANGXX NAMES clang++ clang++-14)
  if(BRONDAVEL_CLANGXX)
    include(ExternalProject)
    set(BRONDAVEL_FUZZ_BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz)
    ExternalProject_Add(brondavel_fuzzers
      SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
      BINARY_DIR ${BRONDAVEL_FUZZ_BINARY_DIR}
      CMAKE_ARGS
        -DCMAKE_CXX_COMPILER=${BRONDAVEL_CLANGXX}
        -DCMAKE_BUILD_TYPE=RelWithDebInfo
        # Compressed debug sections, as in this build.
        -DCMAKE_CXX_FLAGS=-gz
        -DCMAKE_EXE_LINKER_FLAGS=-gz
        -DBRONDAVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}
        -DBRONDAVEL_GENERATED_DIR=${BRONDAVEL_GENERATED_DIR}
      BUILD_ALWAYS ON
      INSTALL_COMMAND ""
      DEPENDS brondavel_objects)
  else()
    message(STATUS "clang++ not found: fuzz targets are not built")
  endif()
endif()
