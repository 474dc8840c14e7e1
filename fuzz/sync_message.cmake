brondavel_fuzzer(sync_message
  SOURCES
    ${BRONDAVEL_SOURCE_DIR}/fuzz/sync_message.cpp
    ${BRONDAVEL_SOURCE_DIR}/extension/src/sync/sync_events/sync_message_reader.cpp
    ${BRONDAVEL_SOURCE_DIR}/extension/src/sync/sync_events/sync_event.cpp
    ${BRONDAVEL_SOURCE_DIR}/extension/src/sync/sync_events/sync_requests.cpp
    ${BRONDAVEL_SOURCE_DIR}/extension/src/util/enum_util.cpp)
