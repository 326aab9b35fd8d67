# cpack pre-build script: strips every shared object and program in the staging tree
# (CPACK_TEMPORARY_INSTALL_DIRECTORY) as Debian policy asks of libraries,
# keeping the dynamic symbols that hosts look up.
file(GLOB_RECURSE shared_objects "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.so")
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*")
foreach(object IN LISTS shared_objects programs)
  execute_process(
    COMMAND "${CPACK_TOBRIN_STRIP}" --strip-unneeded --remove-section=.comment --remove-section=.note "${object}"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip failed on ${object}")
  endif()
endforeach()
