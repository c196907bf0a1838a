# Runs the example end to end, with a registry and a temporary directory of
# its own, and checks that it exits 0, prints the rows it read from its
# database, the writes it made in numbered transactions and the session ids
# of two session cores, whose rows are gone with them, and leaves no
# temporary folder behind.
#   cmake -DPROGRAM=<orders> -DDICTIONARY=<orders.dd> -DWORK=<dir> -P end_to_end_test.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/registry" "${WORK}/tmp")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "QYX_REGISTRY_DIR=${WORK}/registry" "QYX_WINDOWS_DIR=${WORK}"
                        "TMPDIR=${WORK}/tmp" "${PROGRAM}" "${DICTIONARY}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the example failed with ${result}:\n${errors}")
endif()
# The writes in numbered transactions, then the session cores and the rows
# of fwsession they leave, line for line, up to the last line.
string(CONCAT writes
  "  (2 rows)\n"
  "\n"
  "A new order with two lines, in numbered transactions:\n"
  "  transaction #0 started\n"
  "  next free key of Order: 4\n"
  "  inserted Order 4  customer=2  date=2026-12-24  state=O\n"
  "  next free position of a line of order 4: 1\n"
  "  inserted OrderLine 4/1  article=2  quantity=1  price=249\n"
  "  next free position of a line of order 4: 2\n"
  "  inserted OrderLine 4/2  article=1  quantity=4  price=39.9\n"
  "  transaction #0 committed\n"
  "  read by key: Order 4  customer=2  date=2026-12-24  state=O\n"
  "    optimistic count 1\n"
  "  read by key: OrderLine 4/1  article=2  quantity=1  price=249\n"
  "  read by key: OrderLine 4/2  article=1  quantity=4  price=39.9\n"
  "\n"
  "The order shipped, its optimistic count counted up:\n"
  "  transaction #1 started\n"
  "  updated Order 4  customer=2  date=2026-12-24  state=S\n"
  "  transaction #1 committed\n"
  "  read by key: Order 4  customer=2  date=2026-12-24  state=S\n"
  "    optimistic count 2\n"
  "\n"
  "The order deleted with its lines:\n"
  "  transaction #2 started\n"
  "  deleted OrderLine 4/1  article=2  quantity=1  price=249\n"
  "  deleted OrderLine 4/2  article=1  quantity=4  price=39.9\n"
  "  deleted Order 4  customer=2  date=2026-12-24  state=S\n"
  "  transaction #2 committed\n"
  "  read by key: Order 4: no row (2)\n"
  "  read by key: OrderLine 4/1: no row (2)\n"
  "  read by key: OrderLine 4/2: no row (2)\n"
  "\n"
  "Order 3 deleted with its line, rolled back:\n"
  "  transaction #3 started\n"
  "  deleted by key: OrderLine 3/1 (1)\n"
  "  deleted by key: Order 3 (1)\n"
  "  transaction #3 rolled back\n"
  "  read by key: Order 3  customer=1  date=2026-12-03  state=O\n"
  "    optimistic count 1\n"
  "  read by key: OrderLine 3/1  article=1  quantity=1  price=39.9\n"
  "\n"
  "Two session cores on the same database file:\n"
  "  first core connected: session id 1, database kind 0 (SQLite presettings)\n"
  "  second core connected: session id 2\n"
  "  first core reset: session id 3\n"
  "  both cores destroyed\n"
  "\n"
  "Session rows left:\n"
  "  SELECT B.\"sessionid\",B.\"startdate\",B.\"starttime\" FROM \"fwsession\" B\n"
  "  (0 rows)\n"
  "\n"
  "Disconnected; the temporary folder is removed.\n")
set(expected
  "FROM \"customer\" B"
  "  Customer 2  number=C1002  name=Adler  blocked=0\n  Customer 1  number=C1001  name=Mayer  blocked=0\n  Customer 3  number=C1003  name=O'Brien  blocked=1\n  (3 rows)"
  "  Order 2  customer=2  date=2026-12-01  state=O\n  Order 3  customer=1  date=2026-12-03  state=O\n  (2 rows)"
  "  Address 1  street=Hauptstrasse 5  zip=10115  city=Berlin\n  Address 2  street=Marktplatz 2  zip=80331  city=Munich\n  (2 rows)"
  "${writes}")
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
