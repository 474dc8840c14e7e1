# cmake -DSOURCE_DIR=<project> -DWORK_DIR=<scratch> -DC_COMPILER=<cc> -DCXX_COMPILER=<c++>
#       -DMAKE_PROGRAM=<ninja> -P godot_cpp_checkout.cmake
# Configures the project with BRONDAVEL_GODOT_CPP_DIR and checks that:
# - a folder without CMakeLists.txt is refused at configure time;
# - against a checkout, the build holds the library and nothing of the stand-in
#   build (stand-in library, host, sync server, tests, benchmarks, fuzzers);
# - the library's sources see the checkout's headers as system headers;
# - the library links the checkout's godot-cpp target statically;
# - one of the library's sources that includes the binding layer compiles.

cmake_minimum_required(VERSION 3.25)

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

function(run out_var)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 500)
  if(NOT result EQUAL 0)
    fail("'${ARGN}' failed (${result}):\n${out}${err}")
  endif()
  set(${out_var} "${out}${err}" PARENT_SCOPE)
endfunction()

set(engine ${SOURCE_DIR}/engine)
set(checkout ${WORK_DIR}/godot-cpp)
set(build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${checkout})

set(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR} -G Ninja -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
  -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release)

# A folder that is no checkout.
execute_process(COMMAND ${configure} -B ${WORK_DIR}/refused -DBRONDAVEL_GODOT_CPP_DIR=${checkout}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
string(REGEX REPLACE "[ \n]+" " " refusal "${out}${err}")  # CMake wraps its error messages
if(result EQUAL 0 OR NOT refusal MATCHES "is no godot-cpp checkout")
  fail("a folder without CMakeLists.txt was not refused (${result}):\n${out}${err}")
endif()

file(WRITE ${checkout}/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(godot-cpp LANGUAGES CXX)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
file(GLOB_RECURSE sources CONFIGURE_DEPENDS [==[${engine}/src/*.cpp]==])
add_library(godot-cpp STATIC \${sources})
target_include_directories(godot-cpp PUBLIC [==[${engine}/include]==] PRIVATE [==[${engine}/src]==])
target_link_libraries(godot-cpp PUBLIC Threads::Threads PRIVATE \${CMAKE_DL_LIBS} PkgConfig::BULLET)
")

run(configured ${configure} -B ${build} -DBRONDAVEL_GODOT_CPP_DIR=${checkout})
if(NOT configured MATCHES "Binding layer: godot-cpp from")
  fail("the configure step did not report the checkout's target:\n${configured}")
endif()

# What the build holds: the library, its objects and the checkout's library,
# besides CMake's own housekeeping targets.
run(targets ${MAKE_PROGRAM} -C ${build} -t targets all)
if(NOT targets MATCHES "game/bin/libBrondavelLibrary\\.so:")
  fail("the build does not make libBrondavelLibrary.so:\n${targets}")
endif()
string(REGEX MATCHALL "(^|\n)[^/\n:]+: phony" named "${targets}")
set(allowed BrondavelLibrary libBrondavelLibrary.so brondavel_objects godot-cpp libgodot-cpp.a
  all clean help edit_cache rebuild_cache build.ninja CMakeCache.txt)
foreach(line IN LISTS named)
  string(REGEX REPLACE "^\n?([^:]+): phony$" "\\1" name "${line}")
  if(NOT name IN_LIST allowed AND NOT name MATCHES "^cmake_object_order_depends_target_")
    fail("the build against a checkout holds the target '${name}':\n${targets}")
  endif()
endforeach()

# The checkout's headers are system headers to the library's sources.
file(READ ${build}/compile_commands.json commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(checked 0)
foreach(i RANGE ${last})
  string(JSON file GET "${commands}" ${i} file)
  string(JSON command GET "${commands}" ${i} command)
  if(file MATCHES "/extension/src/")
    if(NOT command MATCHES "-isystem ${engine}/include" OR command MATCHES "-I${engine}/include")
      fail("${file} does not see the checkout's headers as system headers:\n${command}")
    endif()
    math(EXPR checked "${checked} + 1")
  endif()
endforeach()
if(checked EQUAL 0)
  fail("compile_commands.json holds none of the library's sources")
endif()

# The library links the checkout's static library, and no stand-in library.
run(link_commands ${MAKE_PROGRAM} -C ${build} -t commands game/bin/libBrondavelLibrary.so)
string(REGEX MATCH "[^\n]*-o game/bin/libBrondavelLibrary\\.so[^\n]*" link "${link_commands}")
if(NOT link MATCHES "godot-cpp/libgodot-cpp\\.a" OR link MATCHES "godot_headless")
  fail("the library does not link the checkout's godot-cpp statically:\n${link}")
endif()

# One source that includes the binding layer compiles against the checkout.
run(compiled ${MAKE_PROGRAM} -C ${build} extension/CMakeFiles/brondavel_objects.dir/src/util/gd_util.cpp.o)
message(STATUS "the library builds against the checkout's godot-cpp target")
