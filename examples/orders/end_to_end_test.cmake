# Runs the example end to end, twice, each time with a registry, a
# temporary directory and so a database file of its own, and checks that it
# exits 0 and prints the same both times: the rows it read from its
# database, the business objects its session cores confirmed, read,
# updated, deleted (a line's order refused, an order's lines going with
# it) and cancelled, the aggregates over an order's lines, the pool hits of
# a second lookup and a second select, a query stored, retrieved and
# deleted, the customers of a container in the order of its order-by, the
# same as the rows plain SQL reads from the file, a view's attribute
# reached along a reference path, the company's table name and a status
# text, a blob written and read back in pieces and made NULL, descriptions
# in the first language of a list that has one, the session ids of two session cores, the session, its error
# object and what its data objects, descriptors, references, queries,
# tree selects, mass updates and containers show (each line as the
# object-server step prints it, beside the rows plain SQL reads where it
# compares; a confirm that depends on a customer another session changed, a
# run-time property, a clone and a call into the example's code among
# them, an order's lines read out of their container as a grid with the
# aggregates of their price, a property of the container, a reflected
# insert and a refresh; the dictionary's classes, the driver's information
# values, a grid of query values, a query result's descriptor, the
# statistics, a call back, the session id switch and the renewal of the
# only session), and the decimal number made
# through the object server, that the sessions' rows are gone with them,
# and that it leaves no temporary folder behind.
#   cmake -DPROGRAM=<orders> -DDICTIONARY=<orders.dd> -DWORK=<dir> -P end_to_end_test.cmake
file(REMOVE_RECURSE "${WORK}")

# Runs the program with the folders under dir; its output goes to out.
function(run_example dir out)
  file(MAKE_DIRECTORY "${dir}/registry" "${dir}/tmp")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "QYX_REGISTRY_DIR=${dir}/registry" "QYX_WINDOWS_DIR=${dir}"
                          "TMPDIR=${dir}/tmp" "${PROGRAM}" "${DICTIONARY}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the example failed with ${result}:\n${errors}")
  endif()
  file(GLOB left "${dir}/tmp/*")
  if(left)
    message(FATAL_ERROR "the example left its temporary folder: ${left}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

# The lines after the title, up to the next empty line.
function(block_after title out)
  string(FIND "${output}" "${title}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the example's output lacks\n${title}\nOutput:\n${output}")
  endif()
  string(LENGTH "${title}\n" skip)
  math(EXPR at "${at} + ${skip}")
  string(SUBSTRING "${output}" ${at} -1 rest)
  string(FIND "${rest}" "\n\n" end)
  string(SUBSTRING "${rest}" 0 ${end} lines)
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

run_example("${WORK}/first" output)
# The container's customers are the rows plain SQL reads, in their order.
block_after("Customers not blocked, by name descending, in a container:" container)
block_after("The same customers read with plain SQL from the database file:" plain)
if(NOT container STREQUAL plain OR container STREQUAL "")
  message(FATAL_ERROR "the container's customers\n${container}\ndiffer from the rows plain SQL reads\n${plain}")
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
  "  quantity += 2: OrderLine 6/2  article=1  quantity=6  price=39.9\n"
  "  confirm of master 1: 0, in transaction #3\n"
  "  read by key: Order 6  customer=2  date=2026-12-24  state=O\n"
  "    optimistic count 0\n"
  "  read by key: OrderLine 6/1  article=2  quantity=1  price=249\n"
  "  read by key: OrderLine 6/2  article=1  quantity=6  price=39.9\n"
  "\n"
  "Aggregates over the lines of order 6, through the container of its reference lines:\n"
  "  sum of price 288.90 over 2 values\n"
  "  average of price 144.45\n"
  "  prices not null 2\n"
  "  lowest price: OrderLine 6/2  article=1  quantity=6  price=39.9\n"
  "  highest price: OrderLine 6/1  article=2  quantity=1  price=249\n"
  "\n"
  "The order shipped, its optimistic count counted up:\n"
  "  updated Order 6  customer=2  date=2026-12-24  state=S\n"
  "  confirm of master 1: 0, in transaction #4\n"
  "  read by key: Order 6  customer=2  date=2026-12-24  state=S\n"
  "    optimistic count 1\n"
  "\n"
  "The order deleted alone; its lines go with it (REFCASCADE of Order.lines):\n"
  "  deleted Order 6  customer=2  date=2026-12-24  state=S\n"
  "  confirm of master 1: 0, in transaction #5\n"
  "  read by key: Order 6: no row (2)\n"
  "  read by key: OrderLine 6/1: no row (2)\n"
  "  read by key: OrderLine 6/2: no row (2)\n"
  "\n"
  "A line of the missing order 99, refused at the confirm (REFMUST of OrderLine.order):\n"
  "  inserted OrderLine 99/1  article=1  quantity=1  price=39.9\n"
  "  confirm of master 1: refused, statuses FW:10094 FW:10034\n"
  "  cancel of master 1: 0, objects under it: 0\n"
  "  read by key: OrderLine 99/1: no row (2)\n"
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
  "The open orders' query stored under an id, retrieved and deleted:\n"
  "  query stored as \"open\"\n"
  "  confirm of master 1: 0, in transaction #7\n"
  "  retrieved by query: size 4, class Order (the same class)\n"
  "  query \"open\" deleted\n"
  "  confirm of master 1: 0, in transaction #8\n"
  "\n"
  "Customers not blocked, by name descending, in a container:\n"
  "  Customer 5  number=C1005  name=Weber  blocked=0\n"
  "  Customer 1  number=C1001  name=Mayer  blocked=0\n"
  "  Customer 4  number=C1004  name=Becker  blocked=0\n"
  "  Customer 2  number=C1002  name=Adler  blocked=0\n"
  "\n"
  "The same customers read with plain SQL from the database file:\n"
  "  Customer 5  number=C1005  name=Weber  blocked=0\n"
  "  Customer 1  number=C1001  name=Mayer  blocked=0\n"
  "  Customer 4  number=C1004  name=Becker  blocked=0\n"
  "  Customer 2  number=C1002  name=Adler  blocked=0\n"
  "\n"
  "The view OrderSummary of order 2, its buyer's name through the reference path:\n"
  "  Order|OrderSummary 2  date=2026-12-01  buyerName=Adler  state=O\n"
  "\n"
  "The company's tables and status texts, through the session:\n"
  "  physical table of \"ord%\" in company 000: ord000, quoted \"ord000\"\n"
  "  FW:10040, severity 1, help HLP_10040: Object already available: An object with the same key already exists (\$0).\n"
  "\n"
  "The data sheet of article 1, a blob written and read in pieces:\n"
  "  chunk size 1000, 2500 bytes written in pieces of 1000 1000 500, confirmed\n"
  "  stored length read with plain SQL: 2500\n"
  "  read back in pieces of 1000 1000 500, null 0: the same bytes\n"
  "  set NULL: isBlobAttributeNull 1, stored length read with plain SQL: NULL\n"
  "\n"
  "The articles' descriptions, one text per language in articlemltf:\n"
  "  languages \"de\", \"en\": Article 1  descr=Schreibtischlampe mit Schwenkarm\n"
  "  languages \"de\", \"en\": Article 2  descr=Office chair on castors\n"
  "  languages \"en\": Article 1  descr=Desk lamp with a swivel arm\n"
  "  languages \"en\": Article 2  descr=Office chair on castors\n"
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
  "  productName \"Orders\" put before the connect, read back: Orders\n"
  "  connected to the example's database file, company 000\n"
  "  session Id 1\n"
  "  database kind 0\n"
  "  orders.dd added to the server's dictionary\n"
  "  languageArray set to \"en\"\n"
  "  DataSource put after the connect answers 0x8000276C\n"
  "  its error object: ErrorId FW:10092, errorText \"Can't perform SetDataSource, session already defined.\"\n"
  "  startBwSession: master 1, session 1\n"
  "  getObject(\"Customer\"), set  id=6  number=C1006  name=Fischer  blocked=0, inserted\n"
  "  session confirm of master 1: S_OK\n"
  "  rows of customer C1006 read with plain SQL: 1\n"
  "  getFilter(\"Customer\"), name \"F*\": getCount 1, exists -1, getObject gives C1006\n"
  "  the numbers of its container: C1006\n"
  "  the operator \"!=\" on the same value: getCount 5\n"
  "  with an additional VxSelection of the blocked customers: getCount 1\n"
  "  getAttributeArray of name and blocked:  \"F*\"  (not set)\n"
  "  getObjectByDataArray by number C1006:  id=6  number=C1006  name=Fischer  blocked=False\n"
  "  the same late-bound, getAttribute by member name:  id=6  number=C1006  name=Fischer  blocked=False\n"
  "  setMaster and Delete on the data object\n"
  "  session confirm of master 1: S_OK\n"
  "  rows of customer C1006 read with plain SQL: 0\n"
  "  article 1's data sheet set from a file of 2500 bytes in the temporary folder\n"
  "  read back with getBlobAttribute in chunks of 1000 1000 500: the file's bytes\n"
  "  getBlobAttributeToFile into a second file: it compares equal to the first\n"
  "  getBlobAttributeToFile into a missing folder answers 0x80002779\n"
  "  its error object: ErrorId FW:10105, parameter \"BLOB 2\"\n"
  "  getAttributeArray of customer C1002's number, name and index 99: C1002, Adler, Empty\n"
  "  setAttributeArray of name, blocked and id answers 0x8000276F\n"
  "  its error object: ErrorId FW:10095, parameter \"id\"\n"
  "  name and blocked read back: Adler, False\n"
  "  session confirm of master 2: S_OK\n"
  "  a second session set the name of customer C1001 to Meier and confirmed\n"
  "  the first session's confirm of master 1 answers 0x80002731\n"
  "  its error objects: FW:10054 FW:10108 FW:10033\n"
  "  getImageAttrDiffs: name, optimisticCount\n"
  "  getAttributeImageOnLastConfirm(\"name\"): Meier\n"
  "  session cancel of master 1: S_OK\n"
  "  getMandatoryFailures of a new customer: id, blocked\n"
  "  getCurrentLangId(\"descr\") of article 1: en\n"
  "  reference Customer.orders (index 1): type 1, cardinality 2, update rule 2, delete rule 1, pair id/customer\n"
  "  customer 1's orders by getContainerByReference(1); getRefContainerWithCheck -1, then 0\n"
  "  orderBy of Customer.orders put to date descending: getRefContainerWithCheck -1 (the orders in their new order)\n"
  "  doesReferenceExist(orders): customer 1 -1, customer 3 0\n"
  "  getObjectByReferencePath(\"order.buyer\") of line 1/1: id=1  name=Meier\n"
  "  getObject by example, name=Adler:  id=2  number=C1002\n"
  "  getObjectByKey, id=3:  number=C1003  name=O'Brien\n"
  "  getRefObjectWithCheck(buyer) of order 1: -1, then 0, keeping id=1\n"
  "  fwSessionId 1, the sessionid of its row read with plain SQL: 1\n"
  "  objectPoolLimit 200, raised to 300\n"
  "  objectPoolLimit 1 answers 0x80002768, its error object: ErrorId FW:10088\n"
  "  getSession(1): the session itself\n"
  "  a new customer's fillWithNextFreeKey: id=6, Id Customer/6\n"
  "  blocked: isEnabled True, getBwStatus 196608; disable True: isEnabled False, getBwStatus 65536\n"
  "  name: setBwStatus 1 (a user bit), getBwStatus 196609\n"
  "  hasProperty(\"number\", \"label\"), from its domain CustomerNo: True\n"
  "  customer C1002 Adler, renamed with plain SQL, still Adler; refill: name=Adler-Berg, isModified False\n"
  "  customer C1002 read, setMaster and addDependent: isDependent True\n"
  "  session confirm of master 2: S_OK\n"
  "  a second session set the name of customer C1002 to Adler-Roth and confirmed\n"
  "  the first session's confirm of master 1 answers 0x800027A0\n"
  "  its error objects: FW:10054 FW:10108 FW:10144\n"
  "  session cancel of master 1: S_OK\n"
  "  run-time property \"discount\" of the domain Money set to 2.50, read back: 2.5\n"
  "  setProperty(\"discount\", -1) answers 0x80002712, ErrorId FW:10002; the property stays 2.5\n"
  "  setAttribute(\"name\"): isAttributeChanged(\"name\") True, of \"blocked\" False\n"
  "  session confirm of master 1: S_OK\n"
  "  after the confirm: isAttributeChanged(\"name\") False\n"
  "  getCurrentOptimisticCount before the update 2, after it 3\n"
  "  cloneObject of customer C1001: isNew True, name=Meier-Hahn, extRefCount 1\n"
  "  getInfoAttributeArray of number, name and blocked: C1001 (196608), Meier-Hahn (196608), False (196608)\n"
  "  dispatch(greeter, \"greeting\", name): Good day, Meier-Hahn!\n"
  "  dispatch(greeter, \"farewell\"), which no class has: S_OK, the result still unchanged\n"
  "  imageNumber 33, after refill 56\n"
  "  VxSelection and VxOrderBy created by ProgID\n"
  "  relation 0: name LIKE F%, or 0, brackets 0 0\n"
  "  relation 1: blocked = True, or -1, brackets 1 0\n"
  "  relation 2: number >= C1003, or 0, brackets 0 1\n"
  "  order by name descending, then with replaceExisting ascending: 1 attribute\n"
  "  ordering attribute 0: name, ascend -1\n"
  "  a restriction added to the clone: the clone has 4 relations, the original 3\n"
  "  addRestriction with the operator \"like\" answers 0x80002767\n"
  "  its error object: ErrorId FW:10087, parameter \"like\"\n"
  "  a container filled with that selection and order-by, walked with For Each:\n"
  "    Customer 3  number=C1003  name=O'Brien\n"
  "  the same customers read with plain SQL:\n"
  "    Customer 3  number=C1003  name=O'Brien\n"
  "  every customer by number: Count 5\n"
  "  Item(\"C1004\"): Customer 4  number=C1004  name=Becker\n"
  "  getAt(1) after position 3: Customer 5  number=C1005  name=Weber, real index 4\n"
  "  a second container filled with the same query shares it: extRefCount 2\n"
  "  select(\"WHERE number >= 'C1004'\"): Count 2\n"
  "  insertAt(0) into getContainer(\"Customer\"): Count 1, first Customer 7  number=C1007  name=Neumann\n"
  "  session confirm of master 1: S_OK\n"
  "  read with plain SQL:\n"
  "    Customer 7  number=C1007  name=Neumann\n"
  "  the lines of order 1 by position, getAttributeGrid of position, quantity and price:\n"
  "    line  position=1  quantity=2  price=39.9\n"
  "    line  position=2  quantity=10  price=7.5\n"
  "  their price: getCount 2, getSum 47.4, getAvg 23.7, getMin 7.5, getMax 39.9\n"
  "  run-time property \"note\" of the domain Description, read back: checked by the example\n"
  "  with reflectInserts on, line 1/3 inserted through a data object: Count 3\n"
  "    line  position=3  quantity=1  price=249\n"
  "    line  position=1  quantity=2  price=39.9\n"
  "    line  position=2  quantity=10  price=7.5\n"
  "  session confirm of master 1: S_OK\n"
  "  line 1/2's price set to 8.25 with plain SQL; the container still shows 7.5, toBeRefreshed 0\n"
  "  refresh: toBeRefreshed -1, then the next read shows line 1/2's price 8.25:\n"
  "    line  position=1  quantity=2  price=39.9\n"
  "    line  position=2  quantity=10  price=8.25\n"
  "    line  position=3  quantity=1  price=249\n"
  "  the descriptor of OrderLine:\n"
  "    class OrderLine, table orderline, cluster \"clOrders\", 2 keys, 2 references\n"
  "    0 orderId  column order_id  primitive domain 3  key -1  persistent -1\n"
  "    1 position  column position  primitive domain 3  key -1  persistent -1\n"
  "    2 classid  column none (0x80002797)  primitive domain 0  key 0  persistent 0\n"
  "    3 article  column article  primitive domain 3  key 0  persistent -1\n"
  "    4 quantity  column quantity  primitive domain 3  key 0  persistent -1\n"
  "    5 price  column price  primitive domain 4  key 0  persistent -1\n"
  "    getParent of the root class answers 0x80002764\n"
  "  \"label\" of Customer.name, with the example's notify object: Name\n"
  "  \"validation\" of Customer.number \"C1001\": True\n"
  "  \"validation\" of Customer.number \"X1\": False\n"
  "  isAttributePersistent of the view OrderSummary's buyerName: 0\n"
  "  a second session read three customers: getObjectPoolList().Count 3\n"
  "  getObjectById with the Id of C1001: Customer 1  number=C1001  name=Meier-Hahn, extRefCount 2\n"
  "  C1008 inserted: getConfirmList(1).Count 1, getNewObjectList(-1).Count 1\n"
  "  session confirm of master 1: S_OK\n"
  "  after the confirm: getConfirmList(1).Count 0, getNewObjectList(-1).Count 0\n"
  "  two getNewKey texts of 24 and 24 characters, different: True\n"
  "  the open orders: Count 4, scrollSize put 3 reads 6\n"
  "  storeQuery(\"OPEN\") and storeContentIds(\"OPENC\")\n"
  "  session confirm of master 1: S_OK\n"
  "  a third session rebuilds them: by query Count 4, by content ids Count 4\n"
  "  order 9 added with plain SQL and the session refreshed: by query Count 5, by content ids Count 4\n"
  "  deleteQuery(\"OPEN\")\n"
  "  session confirm of master 1: S_OK\n"
  "  retrieveContainerByQuery(\"OPEN\") now answers 0x80002730\n"
  "  Customer's getRefDescrRefClass(\"orders\"): class Order, cardinality 2\n"
  "  getInvolvedRefDescr(\"id\"): addresses, orders\n"
  "  getTreeSelect of Customer, orders, Order (state O), lines, OrderLine (article 1):\n"
  "    Customer 1  number=C1001  name=Meier-Hahn\n"
  "  the same customers read with plain SQL:\n"
  "    Customer 1  number=C1001  name=Meier-Hahn\n"
  "  the same tree with an unrestricted OrderLine filter, its node pruned:\n"
  "    Customer 1  number=C1001  name=Meier-Hahn\n"
  "    Customer 2  number=C1002  name=Adler-Roth\n"
  "    Customer 4  number=C1004  name=Becker\n"
  "    Customer 5  number=C1005  name=Weber\n"
  "  the same customers read with plain SQL:\n"
  "    Customer 1  number=C1001  name=Meier-Hahn\n"
  "    Customer 2  number=C1002  name=Adler-Roth\n"
  "    Customer 4  number=C1004  name=Becker\n"
  "    Customer 5  number=C1005  name=Weber\n"
  "  prices of the lines of article 1 read with plain SQL:  1/1 39.90  3/1 39.90\n"
  "  massUpdate, price \"+=\" \"1.00\" on the lines of article 1: S_OK\n"
  "  their prices read with plain SQL:  1/1 40.9  3/1 40.9\n"
  "  line 3/1 under the client's master 1: massUpdate answers 0x8000273A\n"
  "  the prices read with plain SQL:  1/1 40.9  3/1 40.9\n"
  "  getAllClasses: 32 classes, the example's: Customer Address Order Article OrderLine OrderSummary\n"
  "  Customer: getDerivedClasses NULL, getParentClass NULL\n"
  "  sqlGetInfo SQL_DBMS_NAME: VT_BSTR SQLite\n"
  "  sqlGetInfo SQL_TXN_CAPABLE: VT_I2 2\n"
  "  getInfoArray of the customers not blocked: 2 columns, 6 rows: C1001/Meier-Hahn C1002/Adler-Roth C1004/Becker C1005/Weber C1007/Neumann C1008/Richter\n"
  "  getInfoDescriptor of open orders keeping buyer: class OpenOrders, 3 attributes, 1 reference\n"
  "  retrieveStatistics: object pool 39, objects made 66, calls 407\n"
  "  callBack of the example's Customer_greeting: Good day, Mayer!\n"
  "  setDebugValue -1005 with 0: fwSessionId 2\n"
  "  setDebugValue -1005 with -1: fwSessionId 1\n"
  "  reset of the only session: fwSessionId 2, a new session row\n"
  "  orders.dd added again; customer C1001 read again: Meier-Hahn\n"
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

# A second run starts from a fresh database file and prints the same.
run_example("${WORK}/second" again)
if(NOT again STREQUAL output)
  file(WRITE "${WORK}/first.txt" "${output}")
  file(WRITE "${WORK}/second.txt" "${again}")
  message(FATAL_ERROR "a second run printed otherwise: compare ${WORK}/first.txt and ${WORK}/second.txt")
endif()
