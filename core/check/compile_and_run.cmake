# Compiles one self-checking program with the given compiler and runs it; fails on either step.
execute_process(COMMAND "${COMPILER}" -std=c++2b -Wall -Wextra -Werror -I "${INCLUDE}" ${FLAGS} "${SOURCE}" -o "${OUTPUT}"
                RESULT_VARIABLE compiled)
if(NOT compiled EQUAL 0)
  message(FATAL_ERROR "compiling ${SOURCE} with ${COMPILER} failed")
endif()
execute_process(COMMAND "${OUTPUT}" RESULT_VARIABLE ran)
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "${OUTPUT} failed: ${ran}")
endif()
