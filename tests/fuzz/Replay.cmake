# Runs a harness once over every file of its seed corpus and of its saved
# findings; fails when any input fails or when there is no input at all.
file(GLOB inputs LIST_DIRECTORIES false "${CORPUS}/*" "${FINDINGS}/*")
list(LENGTH inputs count)
if(count EQUAL 0)
  message(FATAL_ERROR "No inputs in ${CORPUS} or ${FINDINGS}")
endif()
# Files given one by one are each run once; a hang of 25 s is a failure.
execute_process(COMMAND ${HARNESS} -timeout=25 ${inputs}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${HARNESS} failed on an input:\n${output}")
endif()
message(STATUS "${count} inputs ran once")
