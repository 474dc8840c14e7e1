# The sync server's room logic fed with sequences of connections, frames,
# disconnections and clock ticks.
brondavel_fuzzer(room_service
  SOURCES
    ${BRONDAVEL_SOURCE_DIR}/fuzz/room_service.cpp
    ${BRONDAVEL_SOURCE_DIR}/fuzz/room_script.cpp
    ${BRONDAVEL_SOURCE_DIR}/tools/sync_server/src/ice_setup.cpp
    ${BRONDAVEL_SOURCE_DIR}/tools/sync_server/src/room.cpp
    ${BRONDAVEL_SOURCE_DIR}/tools/sync_server/src/room_service.cpp
    ${BRONDAVEL_SOURCE_DIR}/tools/sync_server/src/sync_responses.cpp)
target_include_directories(room_service PRIVATE ${BRONDAVEL_SOURCE_DIR}/tools/sync_server/include)
target_compile_definitions(room_service PRIVATE SPDLOG_FMT_EXTERNAL SPDLOG_ACTIVE_LEVEL=SPDLOG_LEVEL_DEBUG)
