# cmake -DSOURCE_DIR=<project> -DWORK_DIR=<scratch> -DC_COMPILER=<cc> -DCXX_COMPILER=<c++>
#       -DMAKE_PROGRAM=<ninja> -P godot_cpp_checkout.cmake
# Configures the project with BRONDAVEL_GODOT_CPP_DIR and checks that:
# - a folder without CMakeLists.txt, and an engine target godot-cpp does not
#   have, are refused at configure time;
# - against a checkout, the build holds the library and nothing of the stand-in
#   build (stand-in library, host, sync server, tests, benchmarks, fuzzers);
# - the library's sources see the checkout's headers as system headers;
# - the library links the checkout's godot-cpp target statically;
# - one of the library's sources that includes the binding layer compiles, with
#   exception handling, which godot-cpp turns off by default;
# - BRONDAVEL_GODOT_CPP_TARGET chooses the engine target in both of godot-cpp's
#   layouts: the one library of the 4.4 branch and the 4.4.1 tag (through
#   their GODOTCPP_TARGET option), and the library per target of the
#   4.4-stable tag.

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

# The one-library layout: godot-cpp, built for the target in GODOTCPP_TARGET,
# which it records on the library as godot-cpp 4.4 does.
file(WRITE ${checkout}/binding.cpp "")
file(WRITE ${checkout}/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(godot-cpp LANGUAGES CXX)
set(GODOTCPP_TARGET template_debug CACHE STRING \"engine target\")
message(STATUS \"checkout built for \${GODOTCPP_TARGET}\")
find_package(Threads REQUIRED)
# The stand-in's headers; the library itself is one empty source, as the checks
# are of the wiring (a compile of the library's sources waits for it).
add_library(godot-cpp STATIC binding.cpp)
set_target_properties(godot-cpp PROPERTIES GODOTCPP_TARGET \${GODOTCPP_TARGET})
target_include_directories(godot-cpp PUBLIC [==[${engine}/include]==])
target_link_libraries(godot-cpp PUBLIC Threads::Threads)
# As godot-cpp's 4.4-stable tag does, exceptions are off unless asked for, for
# the library's sources as well.
option(GODOTCPP_DISABLE_EXCEPTIONS \"no exception handling\" ON)
target_compile_options(godot-cpp PUBLIC $<$<BOOL:\${GODOTCPP_DISABLE_EXCEPTIONS}>:-fno-exceptions>)
")

# An engine target godot-cpp does not have.
execute_process(COMMAND ${configure} -B ${WORK_DIR}/unknown-target -DBRONDAVEL_GODOT_CPP_DIR=${checkout}
  -DBRONDAVEL_GODOT_CPP_TARGET=debug
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
string(REGEX REPLACE "[ \n]+" " " refusal "${out}${err}")
if(result EQUAL 0 OR NOT refusal MATCHES "BRONDAVEL_GODOT_CPP_TARGET must be template_debug, template_release or editor")
  fail("an unknown engine target was not refused (${result}):\n${out}${err}")
endif()

# The option reaches the one library's GODOTCPP_TARGET.
run(release ${configure} -B ${WORK_DIR}/release -DBRONDAVEL_GODOT_CPP_DIR=${checkout}
  -DBRONDAVEL_GODOT_CPP_TARGET=template_release)
if(NOT release MATCHES "checkout built for template_release" OR
   NOT release MATCHES "Binding layer: godot-cpp \\(template_release\\) from")
  fail("BRONDAVEL_GODOT_CPP_TARGET=template_release did not reach the checkout's one library:\n${release}")
endif()

run(configured ${configure} -B ${build} -DBRONDAVEL_GODOT_CPP_DIR=${checkout})
if(NOT configured MATCHES "checkout built for template_debug" OR
   NOT configured MATCHES "Binding layer: godot-cpp \\(template_debug\\) from")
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

# The library-per-target layout: the option picks the library.
set(per_target ${WORK_DIR}/godot-cpp-per-target)
file(MAKE_DIRECTORY ${per_target})
file(WRITE ${per_target}/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(godot-cpp LANGUAGES CXX)
file(GLOB_RECURSE sources CONFIGURE_DEPENDS [==[${engine}/src/*.cpp]==])
foreach(target template_debug template_release editor)
  add_library(godot-cpp.\${target} STATIC EXCLUDE_FROM_ALL \${sources})
  add_library(godot-cpp::\${target} ALIAS godot-cpp.\${target})
  target_include_directories(godot-cpp.\${target} PUBLIC [==[${engine}/include]==] PRIVATE [==[${engine}/src]==])
endforeach()
")
run(editor ${configure} -B ${WORK_DIR}/editor -DBRONDAVEL_GODOT_CPP_DIR=${per_target}
  -DBRONDAVEL_GODOT_CPP_TARGET=editor)
if(NOT editor MATCHES "Binding layer: godot-cpp\\.editor \\(editor\\) from")
  fail("BRONDAVEL_GODOT_CPP_TARGET=editor did not pick godot-cpp.editor:\n${editor}")
endif()
run(editor_link ${MAKE_PROGRAM} -C ${WORK_DIR}/editor -t commands game/bin/libBrondavelLibrary.so)
string(REGEX MATCH "[^\n]*-o game/bin/libBrondavelLibrary\\.so[^\n]*" link "${editor_link}")
if(NOT link MATCHES "libgodot-cpp\\.editor\\.a" OR link MATCHES "template_debug|template_release")
  fail("the library does not link godot-cpp.editor alone:\n${link}")
endif()
message(STATUS "the library builds against the checkout's godot-cpp target, in both layouts")
