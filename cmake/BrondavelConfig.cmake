# Configuration values of the running game. None of them is a secret: they are
# harmless defaults that a build or the user's settings replace.
set(BRONDAVEL_SYNC_SERVER_HOST "localhost" CACHE STRING "Default sync-server host")
set(BRONDAVEL_STUN_SERVER_HOST "localhost" CACHE STRING "Default STUN server host")
set(BRONDAVEL_STUN_SERVER_PORT "3478" CACHE STRING "Default STUN server port")
set(BRONDAVEL_TURN_SERVER_HOST "localhost" CACHE STRING "Default TURN relay host")
set(BRONDAVEL_TURN_SERVER_PORT "3478" CACHE STRING "Default TURN relay port")
set(BRONDAVEL_TURN_USERNAME "" CACHE STRING "Default TURN relay user name")
set(BRONDAVEL_TURN_PASSWORD "" CACHE STRING "Default TURN relay password")
