# Every dependency is a Debian package installed by scripts/setup, found through
# its CMake package or pkg-config. Nothing is vendored or downloaded.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

find_package(spdlog CONFIG REQUIRED)
find_package(fmt CONFIG REQUIRED)
find_package(FlatBuffers CONFIG REQUIRED)
find_package(TBB CONFIG REQUIRED COMPONENTS tbb tbbmalloc)
find_package(Boost 1.74 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(SDL2 CONFIG REQUIRED)

pkg_check_modules(NICE REQUIRED IMPORTED_TARGET nice)
pkg_check_modules(OPUS REQUIRED IMPORTED_TARGET opus)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gio-2.0)
# The engine stand-in's physics (not needed against a godot-cpp checkout).
if(NOT BRONDAVEL_GODOT_CPP_DIR)
  pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
  # The host's screenshots of the UI tree.
  pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo fontconfig)
endif()

if(BRONDAVEL_BUILD_TESTS)
  find_package(GTest CONFIG REQUIRED)
endif()
if(BRONDAVEL_BUILD_BENCHMARKS)
  find_package(benchmark CONFIG REQUIRED)
endif()
