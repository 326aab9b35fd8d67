# Plays the golden set's renders on the literal model again and compares
# the result with the committed file byte for byte: a change of the model,
# the renders or their hashing that was not written into the file fails.
#   cmake -DGENERATOR=... -DPRESETS=... -DCOMMITTED=... -DOUTPUT=... -P regenerate_test.cmake
execute_process(COMMAND ${GENERATOR} ${PRESETS} ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the generator failed (${result})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED} ${OUTPUT} RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "${OUTPUT} differs from ${COMMITTED}: regenerate the golden set "
                      "(make golden) only after a deliberate change of the sound, and commit it")
endif()
