# Runs `tobrin info --json` and checks that the output parses as JSON and
# lists 25 parameters with the names and ranges a host reads.
# Usage: cmake -DTOOL=path/to/tobrin -P info_json_test.cmake
execute_process(COMMAND "${TOOL}" info --json
  OUTPUT_VARIABLE json ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tobrin info --json exited with ${status}: ${errors}")
endif()

string(JSON count ERROR_VARIABLE parse_error LENGTH "${json}" parameters)
if(parse_error)
  message(FATAL_ERROR "output is not the expected JSON (${parse_error}):\n${json}")
endif()
if(NOT count EQUAL 25)
  message(FATAL_ERROR "expected 25 parameters, found ${count}")
endif()

string(JSON full_name GET "${json}" fullName)
if(NOT full_name STREQUAL "quor tobrin")
  message(FATAL_ERROR "fullName is '${full_name}'")
endif()

# Index, name, group label and range of a few telling rows.
foreach(row "0;Trigger;Trigger;1;255" "2;F1Sweep;F1Sweep;1;65535" "12;Amp1;Amp1:2;0;254" "24;F3mode;F3mode;0;3")
  list(GET row 0 index)
  list(GET row 1 name)
  list(GET row 2 setting)
  list(GET row 3 minimum)
  list(GET row 4 maximum)
  string(JSON got_index GET "${json}" parameters ${index} index)
  string(JSON got_name GET "${json}" parameters ${index} name)
  string(JSON got_setting GET "${json}" parameters ${index} setting)
  string(JSON got_minimum GET "${json}" parameters ${index} minimum)
  string(JSON got_maximum GET "${json}" parameters ${index} maximum)
  if(NOT got_index EQUAL index OR NOT got_name STREQUAL name OR NOT got_setting STREQUAL setting
     OR NOT got_minimum EQUAL minimum OR NOT got_maximum EQUAL maximum)
    message(FATAL_ERROR "parameter ${index}: got ${got_index} ${got_name} ${got_setting} ${got_minimum}..${got_maximum}")
  endif()
endforeach()

# The value text of a default is a string where the module has one, null elsewhere.
string(JSON text_type TYPE "${json}" parameters 8 defaultText)
string(JSON trigger_text_type TYPE "${json}" parameters 0 defaultText)
if(NOT text_type STREQUAL "STRING" OR NOT trigger_text_type STREQUAL "NULL")
  message(FATAL_ERROR "defaultText types: F1wave ${text_type}, Trigger ${trigger_text_type}")
endif()
