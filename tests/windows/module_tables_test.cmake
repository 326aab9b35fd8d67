# The DLL's tables as a Windows host sees them: it exports exactly GetInfo
# and CreateMachine, undecorated, and imports from KERNEL32 and msvcrt only
# (the C++ and GCC runtimes are linked in).
#   cmake -DOBJDUMP=... -DMODULE=... -P module_tables_test.cmake
execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE tables RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} cannot read '${MODULE}'")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${tables}")
list(TRANSFORM imports REPLACE "DLL Name: " "")
list(TRANSFORM imports TOLOWER)
list(SORT imports)
if(NOT imports STREQUAL "kernel32.dll;msvcrt.dll")
  message(FATAL_ERROR "'${MODULE}' imports from ${imports}, expected KERNEL32.dll and msvcrt.dll only")
endif()

string(FIND "${tables}" "[Ordinal/Name Pointer] Table" start)
if(start LESS 0)
  message(FATAL_ERROR "'${MODULE}' has no export name table")
endif()
string(SUBSTRING "${tables}" ${start} -1 exportPart)
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(\t\\[ *[0-9]+\\] [^\n]+\n)*" nameTable "${exportPart}")
string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" exports "${nameTable}")
list(TRANSFORM exports REPLACE "^\t\\[ *[0-9]+\\] " "")
list(SORT exports)
if(NOT exports STREQUAL "CreateMachine;GetInfo")
  message(FATAL_ERROR "'${MODULE}' exports ${exports}, expected exactly CreateMachine and GetInfo")
endif()
message(STATUS "'${MODULE}': exports ${exports}; imports ${imports}")
