# Runs the example's business-layer front twice, each time with a temporary
# directory of its own, and checks that it exits 0 and prints the same both
# times: the settings it wrote through RegistrySettings and read back (the
# password as stars), a registry default that is not written back and an
# INI default that is, with the start-up file's new line; the start of the
# application object with its trace settings, its application information,
# the init of the layer's application object on the registry route with
# the login values it obtained (the password, stored scrambled, only as its
# length), its start-up file, controller and log; connect on that
# application object with the login values, the active master, the idle
# start-up, the log, a refused language array and a default business object
# over the articles;
# the error stack after a refused session call and the layer's 11011, and a
# task run at idle time; the business objects of a customer and its
# addresses with what cleanup answers; dictionary and run-time properties,
# a property answered through a reference, an article's data sheet in
# chunks and through files, and an order line's actions under its access
# rights; the confirms of an order with two lines and of a customer with
# an address, refused, failed and stored, the rows read with plain SQL, a
# cancelled change, locate mode, a copy and a lock; the object tree built
# from node definitions, its debug information and walks, the browser
# started and stopped on it; a sort-and-select set over customers and their
# orders stored, restored into a new object and run; a text and an array
# stored and restored by number and the tailored variants of a form; the
# saved login values and terminate; and that it leaves no temporary folder
# behind.
#   cmake -DPROGRAM=<orders_front> -DWORK=<dir> -P front_test.cmake
file(REMOVE_RECURSE "${WORK}")

# Runs the program with its temporary directory under dir and standard input
# from /dev/null, so that message boxes take their defaults; its output goes
# to out.
function(run_front dir out)
  file(MAKE_DIRECTORY "${dir}/tmp")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "TMPDIR=${dir}/tmp" "${PROGRAM}"
                  INPUT_FILE /dev/null
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the front failed with ${result}:\n${errors}")
  endif()
  file(GLOB left "${dir}/tmp/*")
  if(left)
    message(FATAL_ERROR "the front left its temporary folder: ${left}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

run_front("${WORK}/first" output)

# The containers of business-object bases: filled, stepped through, summed,
# queried through a stored query, a filter and a filter tree.
string(CONCAT stored_query
  "  the query \"open\" stored and retrieved: orders 2, 3\n"
  "  deleted; a second deleteQuery fails with 10032\n")
string(CONCAT containers
  "\n"
  "Containers of the business-object bases:\n"
  "  the customers not blocked, by name: Adler, Mayer\n"
  "  Mayer's addresses, forwards: Berlin, Munich\n"
  "  and one back: Berlin\n"
  "  found by city Munich: True, at index 1\n"
  "  the prices of order 1's lines: sum 47.4, average 23.7, minimum 7.5, maximum 39.9, count 2\n"
  "${stored_query}"
  "  a filter on customers by name Mayer counts 1; its container: Mayer\n"
  "  the filter tree of customers with an address in Berlin: Mayer, Adler\n"
  "  the filter tree of customers with an address in Dublin: O'Brien\n")

string(CONCAT settings
  "The business layer's settings, written and read back through RegistrySettings\n"
  "(below HKEY_LOCAL_MACHINE \"SOFTWARE\\Torvenik Quellmar\\Brevanta 1.0\", in a registry folder of the example's own):\n"
  "  KMX Environment\\BM Layer\\Debug: Asserting = False\n"
  "  KMX Environment\\BM Layer\\Debug: Qyx Trace = False\n"
  "  KMX Environment\\BM Layer\\Debug: Qyx Tracetype = -17\n"
  "  KMX Environment\\BM Layer\\Settings: initialIdleCount = 32\n"
  "  KMX Environment\\BM Layer\\Settings: IdleCount = 128\n"
  "  KMX Environment\\BM Layer\\Connect: Explorer = False\n"
  "  KMX Environment\\General\\Settings: KMX Root = \"<folder>/kmx\"\n"
  "  KMX Environment\\General\\Settings: Language Array = \"en;de\"\n"
  "  KMX Products\\Orders\\Connect Database: Company = \"000\"\n"
  "  KMX Products\\Orders\\Connect Database: Client = \"1\"\n"
  "  KMX Products\\Orders\\Connect Database: Subsidiary = \"\"\n"
  "  KMX Products\\Orders\\Connect Database: DataSource = \"\"\n"
  "  KMX Products\\Orders\\Connect Database: DatabaseLogin = \"orders\"\n"
  "  KMX Products\\Orders\\Connect Database: DatabasePassword = \"***********************\"\n"
  "  KMX Products\\Orders\\Connect Database: DatabaseTableOwner = \"\"\n"
  "  KMX Products\\Orders\\Connect Database: DatabaseConnectionString = \"DRIVER=SQLite3;Database=<folder>/orders.db\"\n"
  "  KMX Products\\Orders\\KMX Shared Directory: Path = \"<folder>/shared\"\n"
  "  KMX Products\\Orders\\Runtime Repository: Repository LazyLoading = False\n"
  "  KMX Products\\Orders\\Runtime Repository: Repository Name = \"orders\"\n"
  "\n"
  "A registry default is returned and not written back:\n"
  "  KMX Products\\Orders\\Connect Database: Role read with the default \"clerk\" = \"clerk\"\n"
  "  the values of KMX Products\\Orders\\Connect Database: Company, Client, Subsidiary, DataSource, DatabaseLogin, DatabasePassword, DatabaseTableOwner, DatabaseConnectionString\n"
  "\n"
  "The start-up file orders.ini in the Windows directory, through IniFile:\n"
  "  [Explorer] ApplicationController read with the default \"Default\" = \"Default\"\n"
  "  the file's new line: ApplicationController=Default\n"
  "\n"
  "The application object of the business layer:\n"
  "  libqyxserver.so, libbizlayer.so and libbmprobe.so registered into the example's registry folder\n"
  "  from bizlayer.BmAppServer: version 0.1.0, Id BmApp:0.1.0\n"
  "  trace: qyxTrace True, haveToTrace True, qyxTraceType(0) -1, fileTrace False\n"
  "  appInfo after setApplicationName and init:\n"
  "    productRegistryEntry = KMX Products\\Orders\n"
  "    applicationAreaRegistryEntry = KMX Products\\Orders\\Application Area\\Sales\n"
  "    applicationRegistryEntry = KMX Products\\Orders\\Application Area\\Sales\\Application\\Entry\n"
  "    helpFile = <folder>/app/help/en/orders.hlp\n"
  "  the application object of the layer's static library: init(\"orders.ini\", the example's controller)\n"
  "  on the registry route (Connect / Explorer 0):\n"
  "    company = \"000\"\n"
  "    client = \"1\"\n"
  "    user = (the effective user's login name)\n"
  "    subsidiary = \"\"\n"
  "    startUpFile = \"orders.ini\"\n"
  "    DataSource = \"\"\n"
  "    DatabaseLogin = \"orders\"\n"
  "    DatabasePassword = (15 characters, unscrambled)\n"
  "    DatabaseTableOwner = \"\"\n"
  "    DatabaseConnectionString = \"DRIVER=SQLite3;Database=<folder>/orders.db\"\n"
  "    role = (the user name's first three characters)\n"
  "    version = \"No explorer\"\n"
  "    the application object's startUpFile: the IniFile on orders.ini\n"
  "    orders.ini holds ApplicationController=Default\n"
  "    the controller's init was called 1 time(s)\n"
  "    the log's family: NT (the event log, syslog here)\n"
  "  connect on the same application object: the session connected to DRIVER=SQLite3;Database=<folder>/orders.db\n"
  "    orders.dic read from the repository: the session knows the class Article\n"
  "    the example's class factory put into theClusters under \"clOrders\", the cluster of its classes\n"
  "    the default class factory put into theClusters under \"KMX\", the cluster of the framework's classes\n"
  "    login.company = \"000\"\n"
  "    login.client = \"1\"\n"
  "    login.user = (the effective user's login name)\n"
  "    login.subsidiary = \"\"\n"
  "    login.role = (the user name's first three characters)\n"
  "    the active master: a base of NFwSystemLog (not the login base), getBwSessionId = 12\n"
  "    the controller's onIdle(\"startUp\") ran at idle time\n"
  "    the log's hasDbConnection = True\n"
  "    setLanguageArray of a 40-character id fails with 10088; the stack's last entry: FW:10088 \"Bad object passed as argument 1.\"\n"
  "    a BmDefault from LxDefault over Article (init True) reads the name of article 1: \"Desk lamp\"\n"
  "    reportInformation after connect answers False\n"
  "  a VxSession connected to an SQLite file of the folder is theBdSession\n"
  "  the session refuses getDescriptor(\"NoSuchClass\") with 10064\n"
  "  the error stack after handleQyxError and addError(\"BM:\", 11011), which answers 11011:\n"
  "    0: ErrorId FW:10064, Text \"Cannot find class NoSuchClass.\", Source \"BM\", Usercontext \"theBmApp\"\n"
  "    1: ErrorId BM:11011, Text \"The application cannot refresh while transactions are open.\", Source \"\", Usercontext \"\"\n"
  "  the task \"startUp\" queued on theTasks ran at idle time once timerOn was set\n"
  "\n"
  "The example's business objects:\n"
  "  the addresses before the customer has an object: Id Address(5) -, objectId Address(5), mode emptyMode\n"
  "  the customer found by number C1001: Id Customer(4)Customer/1, objectId Customer(4), mode normalMode\n"
  "  the addresses' hasContainer True (its default position waits), 2 addresses\n"
  "  cleanup with the customer's business object still held: False\n"
  "  cleanup after the business objects are released: True\n"
  "${containers}"
  "\n")
string(FIND "${output}" "${settings}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the front's output lacks\n${settings}\nOutput:\n${output}")
endif()
# The order line's console form: what each tick delivers to it after a
# change of a status, as event bits, attribute and status word.
string(CONCAT statuses
  "The order line's console form:\n"
  "  the order is a transaction master, its line #1 a member; a form registered at the line's base\n"
  "  setInvalid(\"price\"), then a tick:\n"
  "    0x48 (the object), status 0x0\n"
  "    0x8 price, status 0x20000\n"
  "  setValid(\"price\"), then a tick:\n"
  "    0x8 (the object), status 0x0\n"
  "    0x8 price, status 0x30000\n"
  "  disable(\"quantity\"), then a tick:\n"
  "    0x8 (the object), status 0x0\n"
  "    0x8 quantity, status 0x10000\n"
  "  enable(\"quantity\"), then a tick:\n"
  "    0x8 (the object), status 0x0\n"
  "    0x8 quantity, status 0x30000\n"
  "  subMethodStatus(\"Print\", &H20000) of the button, then a tick:\n"
  "    0x808 Print, status 0x10000\n"
  "  addAttributeStatus(\"article\", &H100000): the master's errorCount is 1, then a tick:\n"
  "    0x48 (the object), status 0x0\n"
  "    0x8 article, status 0x130000\n"
  "\n")
string(FIND "${output}" "${statuses}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the front's output lacks\n${statuses}\nOutput:\n${output}")
endif()
if(NOT output MATCHES "\nSet up and started; the folder is removed\\.\n$")
  message(FATAL_ERROR "the front did not end as it should:\n${output}")
endif()
if(output MATCHES "Quill")
  message(FATAL_ERROR "the front printed the password:\n${output}")
endif()

# The business objects' properties, data sheets and actions.
string(FIND "${output}" "\nThe example's properties, data sheets and actions:\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the front's output lacks its block on properties, data sheets and actions:\n${output}")
endif()
set(objects_steps
  "dictionary properties|  the label of a customer's name: Name\n  the default quantity of an order line: 1\n"
  "run-time property|  the run-time property \"total\" \\(Money\\) of order 1's lines, set to their prices' sum: 47\\.4\n"
  "reference property|  line 1 of order 1 answers \"Ref:item:name\" with its article's name: Desk lamp\n"
  "data sheet|  article 1's data sheet written through its base in chunks of 1000, 1000 and 500 bytes\n  read back in chunks of 1000, 1000, 500 bytes\n  saved to a file of 2500 bytes\n  loaded from a file of 3000 bytes, read back in chunks of 1000, 1000, 1000 bytes\n"
  "actions|  \"NewObject\" on order 1's lines, then \"Confirm\": 2 lines, then 3\n  \"Delete\" with its access taken away: refused with 11016, \"Access to OrderLine\\([0-9]+\\) is denied for the action Delete\\.\"\n  \"Delete\" allowed again: deleted and confirmed at once, 2 lines\n")
foreach(entry IN LISTS objects_steps)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} name)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${entry}" ${from} -1 lines)
  if(NOT output MATCHES "${lines}")
    message(FATAL_ERROR "the front's step \"${name}\" did not print\n${lines}\nOutput:\n${output}")
  endif()
endforeach()

# The confirms: an order with two lines entered through business objects,
# refused without lines and stored with them; a customer whose number is
# taken, failed, corrected and stored with its address; the rows read with
# plain SQL; a cancelled change; locate mode, a copy, a lock.
string(CONCAT confirms
  "\nThe example's confirms:\n"
  "  a new order: newMode, state O\n"
  "  confirm without lines: False; the order is still newMode\n"
  "  line 1 of order 4: article 1, quantity 2, price 39.9\n"
  "  line 2 of order 4: article 2, quantity 1, price 249\n"
  "  confirm with two lines: True; the lines are in a transaction: False\n"
  "  plain SQL: order 4, 2, O\n"
  "  plain SQL: its lines 1, 1, 2, 39.9; 2, 2, 1, 249\n"
  "  a new customer Novak with the number C1001, which Mayer has: confirm fails with 10142\n"
  "    the error stack: FW:10142 \"Defined uniqueness constraint violated for: Customer (Customer/4).\"\n"
  "    the values stay (number C1001, city Hamburg), the address is in a transaction: True\n"
  "    plain SQL: customers named Novak 0\n"
  "  setBmAttribute(\"number\", \"C1009\"), then confirm: True\n"
  "    plain SQL: C1009, Novak, Seestrasse 3, 20095, Hamburg\n"
  "  order 2's state changed from O to C, then cancel: False; its state reads O, plain SQL O\n"
  "  setBmAttribute(\"number\", \"C1002\") without a master: Adler is current, normalMode, in a transaction: False\n"
  "  copyObject of order 3's line 1: newMode, article 1, quantity 1, price 39.9\n"
  "  lockObject(\"\") of order 3 answers 0, isLocked True; the lock's details are the explorer's id: True\n"
  "  unlockObject answers 0, isLocked False, locks left: 0\n")
string(FIND "${output}" "${confirms}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the front's output lacks\n${confirms}\nOutput:\n${output}")
endif()

# The object tree: the nodes built from their definitions, the debug
# information, the walks; the sort-and-select set, stored, restored and
# run over customers and their orders; and the end with the saved login
# values. The
# bases' numbers (objectId) follow from the blocks before: they are read
# from the chain getNode built and the addresses' row, then every line is
# compared.
if(NOT output MATCHES "built the chain Customer \\(Customer\\(([0-9]+)\\)\\) > orders \\(Order\\(([0-9]+)\\)\\) > lines \\(OrderLine\\(([0-9]+)\\)\\)\n")
  message(FATAL_ERROR "the front did not build the chain of nodes:\n${output}")
endif()
set(c "${CMAKE_MATCH_1}")
set(o "${CMAKE_MATCH_2}")
set(l "${CMAKE_MATCH_3}")
if(NOT output MATCHES "Customer\\(${c}\\) \\| Address\\(([0-9]+)\\) \\| addresses")
  message(FATAL_ERROR "the front's debug information lacks the addresses:\n${output}")
endif()
set(a "${CMAKE_MATCH_1}")
if(NOT output MATCHES "\n    refCount \\| ([0-9]+)\n    Base refCount \\| ([0-9]+)\n")
  message(FATAL_ERROR "the front's debug values lack the reference counts:\n${output}")
endif()
set(refs "${CMAKE_MATCH_1}")
set(baseRefs "${CMAKE_MATCH_2}")
string(CONCAT tree
  "\nThe object tree:\n"
  "  defined \"customers\" at the top of the class \"Customer\"\n"
  "  defined \"addresses\" under \"customers\" by the reference \"addresses\"\n"
  "  defined \"orders\" under \"customers\" by the reference \"orders\"\n"
  "  defined \"lines\" under \"orders\" by the reference \"lines\"\n"
  "  getNode(\"lines\") built the chain Customer (Customer(${c})) > orders (Order(${o})) > lines (OrderLine(${l}))\n"
  "  a second getNode(\"lines\") answers the same business object: True\n"
  "  the debug information (parent | objectId | reference | cardinality | class | name | type):\n"
  "    theBmApp | NFwLogin(1) |  | 0 | NFwLogin | BmLogin | BmLogin\n"
  "    theBmApp | Customer(${c}) |  | 0 | Customer | Customer | OrdersBusiness\n"
  "    Customer(${c}) | Address(${a}) | addresses | 2 | Address | addresses | OrdersBusiness\n"
  "    Customer(${c}) | Order(${o}) | orders | 2 | Order | orders | OrdersBusiness\n"
  "    Order(${o}) | OrderLine(${l}) | lines | 2 | OrderLine | lines | OrdersBusiness\n"
  "  getDebugValues(0) of the customers' base, holding Mayer:\n"
  "    Mode | 2\n"
  "    Lazy|Transitive|Default | False|False|False\n"
  "    myBdDataObject | Customer/1\n"
  "    myBdDataContainer | Nothing\n"
  "    myBdDataFilter | Nothing\n"
  "    ErrorCount | 0\n"
  "    hasInheritance | False\n"
  "    hasNewObject | 0\n"
  "    myNotifications | 0\n"
  "    myAttributeNotifications | Nothing\n"
  "    myFormBases | Nothing\n"
  "    myForms | Nothing\n"
  "    myMasterId | Nothing\n"
  "    myObjectNr | ${c}\n"
  "    myPosition | -1\n"
  "    myOrderBy | Nothing\n"
  "    mySelection | Nothing\n"
  "    myTransactionCount | 0\n"
  "    myTransactionList | Nothing\n"
  "    myTransactionSet | Empty\n"
  "    refCount | ${refs}\n"
  "    Base refCount | ${baseRefs}\n"
  "    skipReference | False\n"
  "  getDebugValues(1) of the customers' base, holding Mayer:\n"
  "    Mode | 2 | Empty\n"
  "    Lazy|Transitive|Default | False|False|False | Empty\n"
  "    id | 1 | 196608\n"
  "    classid | Null | 196608\n"
  "    number | C1001 | 196608\n"
  "    name | Mayer | 196608\n"
  "    blocked | False | 196608\n"
  "    optimisticCount | 1 | 196608\n"
  "  BmTreeIterator over the whole tree, parents first (depth, objectId):\n"
  "    2 NFwLogin(1)\n"
  "    2 Customer(${c})\n"
  "    3 Order(${o})\n"
  "    4 OrderLine(${l})\n"
  "    3 Address(${a})\n"
  "  BmIterator over Mayer's addresses (street, city): Hauptstrasse 5, Berlin; Marktplatz 2, Munich\n"
  "  preRecurse(\"countNode\") answers 0 and counted 4 bases\n"
  "  browser started\n"
  "  browser stopped\n"
  "\n"
  "Sort and select over the customers and their orders:\n"
  "  the set \"customers of the season\" stored\n"
  "  restored into a new object, 2 conditions:\n"
  "    Order.date between 2026-11-25 and 2026-12-31\n"
  "    Customer.name matches \"%er\"\n"
  "    sorted by Customer.name descending\n"
  "  the customers selected: Mayer, Adler\n"
  "  the set deleted\n"
  "\n"
  "Stored variants and tailored forms:\n"
  "  a text of 50 characters stored under id 11, restored: \"Deliver to the back door; ring twice, then wait...\"\n"
  "  an array of Integers, bounds 3 to 5: 300 400 500\n"
  "  stored under id 12, restored with bounds 0 to 2: 300 400 500\n"
  "  the variants of \"OrderForm\" for the clerk (variant | menu | role default | user default):\n"
  "    Full entry | mnuFull | True | False\n"
  "    Quick entry | mnuQuick | False | True\n"
  "    Archive | mnuArchive | False | False\n"
  "\n"
  "The end of the application:\n"
  "  save(\"login.ini\"): its [Explorer] section\n"
  "    Application=Entry\n"
  "    User=(the effective user's login name)\n"
  "    Company=000\n"
  "    Client=1\n"
  "    Subsidiary=\n"
  "  open transactions before terminate: 0\n"
  "  terminate: the session is gone, the explorer is gone, the active master is gone\n")
string(FIND "${output}" "${tree}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the front's output lacks the object tree, sort and select and the end:\n${tree}\nOutput:\n${output}")
endif()

# A second run starts from a fresh folder and prints the same.
run_front("${WORK}/second" again)
if(NOT again STREQUAL output)
  file(WRITE "${WORK}/first.txt" "${output}")
  file(WRITE "${WORK}/second.txt" "${again}")
  message(FATAL_ERROR "a second run printed otherwise: compare ${WORK}/first.txt and ${WORK}/second.txt")
endif()
