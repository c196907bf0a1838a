# Runs the example end to end, with a registry and a temporary directory of
# its own, and checks that it exits 0, prints the rows it read from its
# database and leaves no temporary folder behind.
#   cmake -DPROGRAM=<orders> -DDICTIONARY=<orders.dd> -DWORK=<dir> -P end_to_end_test.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/registry" "${WORK}/tmp")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "QYX_REGISTRY_DIR=${WORK}/registry" "QYX_WINDOWS_DIR=${WORK}"
                        "TMPDIR=${WORK}/tmp" "${PROGRAM}" "${DICTIONARY}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the example failed with ${result}:\n${errors}")
endif()
set(expected
  "FROM \"customer\" B"
  "  Customer 2  number=C1002  name=Adler  blocked=0\n  Customer 1  number=C1001  name=Mayer  blocked=0\n  Customer 3  number=C1003  name=O'Brien  blocked=1\n  (3 rows)"
  "  Order 2  customer=2  date=2026-12-01  state=O\n  Order 3  customer=1  date=2026-12-03  state=O\n  (2 rows)"
  "  Address 1  street=Hauptstrasse 5  zip=10115  city=Berlin\n  Address 2  street=Marktplatz 2  zip=80331  city=Munich\n  (2 rows)"
  "Disconnected")
foreach(text IN LISTS expected)
  string(FIND "${output}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the example's output lacks\n${text}\nOutput:\n${output}")
  endif()
endforeach()
file(GLOB left "${WORK}/tmp/*")
if(left)
  message(FATAL_ERROR "the example left its temporary folder: ${left}")
endif()
