# Verify-and-read of a received game-message datagram.
brondavel_fuzzer(game_message_verify
  SOURCES
    ${BRONDAVEL_SOURCE_DIR}/fuzz/game_message_verify.cpp
    ${BRONDAVEL_SOURCE_DIR}/extension/src/network/incoming_message.cpp
    # (no pool under ASan: each datagram copy has its own exact-size allocation)
    ${BRONDAVEL_SOURCE_DIR}/extension/src/network/datagram_pool.cpp
    # message buffers through malloc, so ASan bounds every read of a datagram copy
    ${BRONDAVEL_SOURCE_DIR}/tests/support/sanitizer_visible_allocators.cpp)
