# Regenerates one of the engine's committed table files with the generator
# and fails unless the result is byte for byte the committed file.
#   cmake -DGENERATOR=<program> -DKIND=bank|curves -DCOMMITTED=<file> -DOUTPUT=<file> -P check_generated.cmake
foreach(variable GENERATOR KIND COMMITTED OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_generated.cmake: ${variable} is not set")
  endif()
endforeach()
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${GENERATOR} ${KIND} ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} ${KIND} failed: ${result}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${COMMITTED} RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "${COMMITTED} differs from what the generator makes now (${OUTPUT}); "
                      "regenerate with the tobrin_regenerate_tables target and commit it, or find "
                      "why this machine's libm gives other values")
endif()
message(STATUS "${COMMITTED}: the generator makes it byte for byte")
