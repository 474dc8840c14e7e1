# cmake -DCXX_COMPILER=<c++> -DINCLUDE_DIRS=<dir;...> -DSOURCE=<case.cpp> -DEXPECTED=<regex> -P refused.cmake
# The case's plain form must compile; its REFUSED form must fail with a message
# matching EXPECTED.

cmake_minimum_required(VERSION 3.25)

# Plain quotes in the compiler's messages, whatever the caller's locale.
set(ENV{LC_ALL} C)

set(command ${CXX_COMPILER} -std=c++20 -fsyntax-only -Wall -Wextra)
foreach(dir IN LISTS INCLUDE_DIRS)
  list(APPEND command -I${dir})
endforeach()

execute_process(COMMAND ${command} ${SOURCE}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 100)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the plain form of ${SOURCE} does not compile (${result}):\n${out}${err}")
endif()

execute_process(COMMAND ${command} -DREFUSED ${SOURCE}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 100)
if(result EQUAL 0)
  message(FATAL_ERROR "the REFUSED form of ${SOURCE} compiles; the binding layer refuses it")
endif()
if(NOT "${out}${err}" MATCHES "${EXPECTED}")
  message(FATAL_ERROR "the REFUSED form of ${SOURCE} fails, but not with '${EXPECTED}':\n${out}${err}")
endif()
message(STATUS "refused as the binding layer refuses it")
