# brondavel_flatbuffers(<target> <schema>...)
# Runs flatc at build time on each schema and adds the generated headers
# (<name>_generated.h, in ${BRONDAVEL_GENERATED_DIR}) to <target>. The default
# (C++11) generator keeps enumerators prefixed with their enum's name
# (SYNC_MESSAGE_TYPE_RESPONSE_ERROR); --cpp-std c++17 would scope them instead.
set(BRONDAVEL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${BRONDAVEL_GENERATED_DIR})

function(brondavel_flatbuffers target)
  foreach(schema IN LISTS ARGN)
    get_filename_component(name ${schema} NAME_WE)
    set(out ${BRONDAVEL_GENERATED_DIR}/${name}_generated.h)
    add_custom_command(
      OUTPUT ${out}
      COMMAND flatbuffers::flatc --cpp -o ${BRONDAVEL_GENERATED_DIR} ${schema}
      DEPENDS ${schema} flatbuffers::flatc
      COMMENT "flatc ${name}.fbs"
      VERBATIM)
    target_sources(${target} PRIVATE ${out})
  endforeach()
  target_include_directories(${target} PUBLIC ${BRONDAVEL_GENERATED_DIR})
endfunction()
