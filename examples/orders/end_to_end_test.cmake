# Runs the example end to end, with a registry and a temporary directory of
# its own, and checks that it exits 0, prints the rows it read from its
# database, the business objects its session cores confirmed, read, updated,
# deleted and cancelled, the pool hits of a second lookup and a second
# select, the company's table name and a status text, the session ids of
# two session cores, the session and the decimal number made through the
# object server, that the sessions' rows are gone with them, and that it
# leaves no temporary folder behind.
#   cmake -DPROGRAM=<orders> -DDICTIONARY=<orders.dd> -DWORK=<dir> -P end_to_end_test.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/registry" "${WORK}/tmp")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "QYX_REGISTRY_DIR=${WORK}/registry" "QYX_WINDOWS_DIR=${WORK}"
                        "TMPDIR=${WORK}/tmp" "${PROGRAM}" "${DICTIONARY}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the example failed with ${result}:\n${errors}")
endif()
# The steps on session cores and through the object server, and the rows of
# fwsession they leave, line for line, up to the last line.
string(CONCAT writes
  "  (2 rows)\n"
  "\n"
  "Customers with their orders, confirmed under one master by a session core:\n"
  "  first core connected: session id 1\n"
  "  inserted Customer 4  number=C1004  name=Becker  blocked=0\n"
  "  inserted Order 4  customer=4  date=2026-12-20  state=O\n"
  "  inserted Customer 5  number=C1005  name=Weber  blocked=0\n"
  "  inserted Order 5  customer=5  date=2026-12-21  state=O\n"
  "  objects under master 1: 4\n"
  "  confirm of master 1: 0, in transaction #1\n"
  "  objects under master 1: 0\n"
  "  second core connected: session id 2\n"
  "  second core read by key: Customer 4  number=C1004  name=Becker  blocked=0\n"
  "  object pool hits 0, after a second getByKey 1 (the same object)\n"
  "\n"
  "A new order with two lines, confirmed under one master:\n"
  "  next free key of Order: 6\n"
  "  inserted Order 6  customer=2  date=2026-12-24  state=O\n"
  "  next free position of a line of order 6: 1\n"
  "  inserted OrderLine 6/1  article=2  quantity=1  price=249\n"
  "  confirm of master 1: 0, in transaction #2\n"
  "  next free position of a line of order 6: 2\n"
  "  inserted OrderLine 6/2  article=1  quantity=4  price=39.9\n"
  "  confirm of master 1: 0, in transaction #3\n"
  "  read by key: Order 6  customer=2  date=2026-12-24  state=O\n"
  "    optimistic count 0\n"
  "  read by key: OrderLine 6/1  article=2  quantity=1  price=249\n"
  "  read by key: OrderLine 6/2  article=1  quantity=4  price=39.9\n"
  "\n"
  "The order shipped, its optimistic count counted up:\n"
  "  updated Order 6  customer=2  date=2026-12-24  state=S\n"
  "  confirm of master 1: 0, in transaction #4\n"
  "  read by key: Order 6  customer=2  date=2026-12-24  state=S\n"
  "    optimistic count 1\n"
  "\n"
  "The order deleted with its lines:\n"
  "  deleted OrderLine 6/1  article=2  quantity=1  price=249\n"
  "  deleted OrderLine 6/2  article=1  quantity=4  price=39.9\n"
  "  deleted Order 6  customer=2  date=2026-12-24  state=S\n"
  "  confirm of master 1: 0, in transaction #5\n"
  "  read by key: Order 6: no row (2)\n"
  "  read by key: OrderLine 6/1: no row (2)\n"
  "  read by key: OrderLine 6/2: no row (2)\n"
  "\n"
  "Order 3 closed and its line deleted, then the master cancelled:\n"
  "  changed Order 3  customer=1  date=2026-12-03  state=C\n"
  "  deleted OrderLine 3/1  article=1  quantity=1  price=39.9\n"
  "  cancel of master 1: 0, objects under it: 0\n"
  "  in memory: Order 3  customer=1  date=2026-12-03  state=O, line deleted 0\n"
  "  read by key: Order 3  customer=1  date=2026-12-03  state=O\n"
  "    optimistic count 1\n"
  "  read by key: OrderLine 3/1  article=1  quantity=1  price=39.9\n"
  "\n"
  "Open orders in a container, walked with firstObject and nextObject:\n"
  "  Order 2  customer=2  date=2026-12-01  state=O\n"
  "  Order 3  customer=1  date=2026-12-03  state=O\n"
  "  Order 4  customer=4  date=2026-12-20  state=O\n"
  "  Order 5  customer=5  date=2026-12-21  state=O\n"
  "  container size 4\n"
  "  container pool hits 0, after a second select of the query 1 (the same container)\n"
  "\n"
  "The company's tables and status texts, through the session:\n"
  "  physical table of \"ord%\" in company 000: ord000, quoted \"ord000\"\n"
  "  FW:10040, severity 1, help HLP_10040: Object already available: An object with the same key already exists (\$0).\n"
  "\n"
  "Two session cores on the same database file:\n"
  "  first core connected: session id 1, database kind 0 (SQLite presettings)\n"
  "  second core connected: session id 2\n"
  "  first core reset: session id 3\n"
  "  both cores destroyed\n"
  "\n"
  "Through the object server, as its clients do:\n"
  "  libqyxserver.so registered into the example's own registry folder\n"
  "  VxSession created by ProgID\n"
  "  connected to the example's database file, company 000\n"
  "  session Id 1\n"
  "  database kind 0\n"
  "  session released: its core and its session row are gone\n"
  "  VxBcd by ProgID: 39.90 mul 4 add 249.00 gives 408.6\n"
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
