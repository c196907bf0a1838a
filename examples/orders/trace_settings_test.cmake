# Runs the example with trace settings in a registry of its own and checks
# that it wrote its trace file: the settings are read when the trace is
# attached at the program's start.
#   cmake -DPROGRAM=<orders> -DDICTIONARY=<orders.dd> -DWORK=<dir> -P trace_settings_test.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/registry")
set(key "HKEY_LOCAL_MACHINE\\Software\\Torvenik Quellmar\\KMX Products\\KMX BD Layer\\Product Environment\\BD Layer")
string(REPLACE "\\" "\\\\" trace_file "${WORK}/orders.trc")
file(WRITE "${WORK}/registry/HKEY_LOCAL_MACHINE.reg"
  "Windows Registry Editor Version 5.00\n\n[${key}]\n\"Trace Level\"=dword:00000002\n\"Trace Output Type\"=dword:00000003\n\"Trace Output File\"=\"${trace_file}\"\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "QYX_REGISTRY_DIR=${WORK}/registry" "QYX_WINDOWS_DIR=${WORK}"
                        "${PROGRAM}" "${DICTIONARY}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the example failed with ${result}")
endif()
if(NOT EXISTS "${WORK}/orders.trc")
  message(FATAL_ERROR "the example wrote no trace file: its trace settings were not read")
endif()
file(READ "${WORK}/orders.trc" trace)
string(LENGTH "${trace}" length)
if(length EQUAL 0)
  message(FATAL_ERROR "the example's trace file is empty")
endif()
