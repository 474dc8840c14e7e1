brondavel_fuzzer(ice_description
  SOURCES ${BRONDAVEL_SOURCE_DIR}/fuzz/ice_description.cpp
          ${BRONDAVEL_SOURCE_DIR}/extension/src/multiplayer/juice/ice_session_description.cpp
          ${BRONDAVEL_SOURCE_DIR}/extension/src/util/loggable_text.cpp)
