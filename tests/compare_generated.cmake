# Runs GENERATOR OUTPUT and fails unless OUTPUT equals EXPECTED byte for byte. With
# SDL_IMPLEMENTATION=compat, EXPECTED is taken with the reserved byte of each of its 256
# palette entries (from byte 54 on, after the file and info headers) set to 255, as SDL 2
# writes them.
execute_process(COMMAND ${GENERATOR} ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed: ${status}")
endif()
file(READ ${EXPECTED} want HEX)
file(READ ${OUTPUT} got HEX)
if(SDL_IMPLEMENTATION STREQUAL compat)
  foreach(entry RANGE 255)
    math(EXPR at "(54 + 4 * ${entry} + 3) * 2")
    math(EXPR after "${at} + 2")
    string(SUBSTRING "${want}" 0 ${at} head)
    string(SUBSTRING "${want}" ${after} -1 tail)
    set(want "${head}ff${tail}")
  endforeach()
endif()
if(NOT got STREQUAL want)
  message(FATAL_ERROR "${OUTPUT} differs from ${EXPECTED}")
endif()
