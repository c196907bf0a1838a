# The steps of the install test (tests/install/CMakeLists.txt).
#   cmake -DSTEP=<step> -DWORK=<dir> -DPREFIX=<dir> -DBUILD_DIR=<build tree>
#         -DSOURCE_DIR=<source tree> -DGENERATOR=<generator> -DMAKE_PROGRAM=<program>
#         -DCXX=<compiler> -DBUILD_TYPE=<type> -DEXPECTED=<library_output.txt>
#         -P install_test.cmake

# Runs a command; a failure ends the step with its output.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}\n${errors}")
  endif()
  set(run_output "${output}" PARENT_SCOPE)
endfunction()

# The headers installed under include/qyx, as "<folder>/<name>".
function(installed_headers out)
  file(GLOB_RECURSE headers RELATIVE "${PREFIX}/include/qyx" "${PREFIX}/include/qyx/*")
  list(SORT headers)
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

# Runs the example program with its dictionary, the installed framework
# script and its own table script for the database kind (sqlite, or
# postgresql with the connection string of its database), in a registry
# folder where the installed object server is registered; compares what it
# prints with the expected output.
function(run_library program dir kind)
  set(registry "${dir}/registry")
  file(REMOVE_RECURSE "${registry}")
  file(MAKE_DIRECTORY "${registry}" "${dir}/tmp")
  run("qyxreg" "${CMAKE_COMMAND}" -E env "QYX_REGISTRY_DIR=${registry}"
      "${PREFIX}/bin/qyxreg" "${PREFIX}/lib/libqyxserver.so")
  set(example "${SOURCE_DIR}/examples/library")
  set(command "${CMAKE_COMMAND}" -E env "QYX_REGISTRY_DIR=${registry}" "TMPDIR=${dir}/tmp"
      "${program}" "${example}/library.dd" "${PREFIX}/share/qyx/sql/framework_${kind}.sql"
      "${example}/library_${kind}.sql")
  if(ARGC GREATER 3)
    # The connection string holds ";": it goes as one quoted argument.
    execute_process(COMMAND ${command} "${ARGV3}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  else()
    execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  endif()
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the example on ${kind} failed (${result}):\n${output}\n${errors}")
  endif()
  file(READ "${EXPECTED}" expected)
  if(NOT output STREQUAL expected)
    file(WRITE "${dir}/output_${kind}.txt" "${output}")
    message(FATAL_ERROR "the example on ${kind} printed otherwise than ${EXPECTED}: see ${dir}/output_${kind}.txt")
  endif()
  file(GLOB left "${dir}/tmp/*")
  if(left)
    message(FATAL_ERROR "the example left its temporary folder: ${left}")
  endif()
endfunction()

# The parts of a PostgreSQL connection string, as psql takes them.
function(psql_arguments connect out)
  set(arguments)
  foreach(part Servername:-h Port:-p UID:-U Database:-d)
    string(REPLACE ":" ";" pair "${part}")
    list(GET pair 0 name)
    list(GET pair 1 option)
    if(connect MATCHES "(^|;)${name}=([^;]*)")
      list(APPEND arguments ${option} "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(${out} ${arguments} PARENT_SCOPE)
endfunction()

if(STEP STREQUAL "IntoAFreshPrefix")
  file(REMOVE_RECURSE "${WORK}")
  run("cmake --install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}")
  foreach(path lib/libqyx_objects.a lib/libqyxserver.so lib/qyx.tlb bin/qyxreg bin/fwtables
               include/qyx/objects/session.h share/qyx/sql/framework_sqlite.sql
               share/qyx/sql/framework_postgresql.sql lib/cmake/qyx/qyxConfig.cmake lib/pkgconfig/qyx.pc)
    if(NOT EXISTS "${PREFIX}/${path}")
      message(FATAL_ERROR "the prefix lacks ${path}")
    endif()
  endforeach()
  # The installed table scripts are what the installed fwtables writes.
  foreach(kind sqlite postgresql)
    run("fwtables ${kind}" "${PREFIX}/bin/fwtables" ${kind})
    file(READ "${PREFIX}/share/qyx/sql/framework_${kind}.sql" installed)
    if(NOT run_output STREQUAL installed)
      message(FATAL_ERROR "share/qyx/sql/framework_${kind}.sql is not what fwtables ${kind} writes")
    endif()
  endforeach()

elseif(STEP STREQUAL "EveryHeaderCompilesOnItsOwn")
  # One source file per header, which includes it twice; only the installed
  # tree is on the include path.
  set(project "${WORK}/headers")
  file(REMOVE_RECURSE "${project}")
  installed_headers(headers)
  set(sources)
  foreach(header IN LISTS headers)
    if(NOT header MATCHES "\\.h$")
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "${header}" name)
    file(WRITE "${project}/${name}.cpp" "#include \"${header}\"\n#include \"${header}\"\n")
    list(APPEND sources "${name}.cpp")
  endforeach()
  list(JOIN sources " " sources)
  file(WRITE "${project}/CMakeLists.txt"
    "cmake_minimum_required(VERSION 3.25)\n"
    "project(headers LANGUAGES CXX)\n"
    "set(CMAKE_CXX_STANDARD 20)\n"
    "add_library(headers OBJECT ${sources})\n"
    "target_include_directories(headers PRIVATE \"${PREFIX}/include/qyx\")\n")
  run("configuring the header project" "${CMAKE_COMMAND}" -S "${project}" -B "${project}/build" -G "${GENERATOR}"
      "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}")
  run("compiling every header on its own" "${CMAKE_COMMAND}" --build "${project}/build" --parallel 4)

elseif(STEP STREQUAL "HeadersAreTheDocumentedOnes")
  # The guide's list: one "- `<folder>/<name>`" line per header in its
  # section on headers.
  file(READ "${SOURCE_DIR}/docs/guide.md" guide)
  string(FIND "${guide}" "\n## The headers an application includes\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "docs/guide.md has no section \"The headers an application includes\"")
  endif()
  string(SUBSTRING "${guide}" ${start} -1 section)
  string(SUBSTRING "${section}" 1 -1 section)
  string(FIND "${section}" "\n## " end)
  string(SUBSTRING "${section}" 0 ${end} section)
  string(REGEX MATCHALL "\n- `[a-z]+/[a-z_]+\\.(h|inc)`" lines "${section}")
  set(documented)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^\n- `([^`]+)`$" "\\1" header "${line}")
    list(APPEND documented "${header}")
  endforeach()
  list(SORT documented)
  installed_headers(headers)
  if(NOT documented STREQUAL headers)
    set(undocumented ${headers})
    list(REMOVE_ITEM undocumented ${documented})
    set(uninstalled ${documented})
    list(REMOVE_ITEM uninstalled ${headers})
    message(FATAL_ERROR "installed but not in docs/guide.md: ${undocumented}\n"
                        "in docs/guide.md but not installed: ${uninstalled}")
  endif()

elseif(STEP STREQUAL "LibraryExampleThroughThePackage")
  # A copy outside the source tree, as an application of one's own is.
  set(dir "${WORK}/package")
  file(REMOVE_RECURSE "${dir}")
  file(COPY "${SOURCE_DIR}/examples/library/" DESTINATION "${dir}/source")
  run("configuring the example with find_package(qyx)" "${CMAKE_COMMAND}" -S "${dir}/source" -B "${dir}/build"
      -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX}"
      "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" "-DCMAKE_PREFIX_PATH=${PREFIX}")
  run("building the example" "${CMAKE_COMMAND}" --build "${dir}/build")
  run_library("${dir}/build/library" "${dir}" sqlite)
  # On PostgreSQL, in a database of its own on the test server.
  if(DEFINED ENV{QYX_TEST_PG} AND NOT "$ENV{QYX_TEST_PG}" STREQUAL "")
    find_program(PSQL psql)
    if(NOT PSQL)
      message(FATAL_ERROR "QYX_TEST_PG is set, but there is no psql to make a database with")
    endif()
    set(server "$ENV{QYX_TEST_PG}")
    psql_arguments("${server}" admin)
    string(RANDOM LENGTH 8 ALPHABET "abcdefghijklmnopqrstuvwxyz" suffix)
    set(database "qyx_install_${suffix}")
    run("creating ${database}" "${PSQL}" ${admin} -v ON_ERROR_STOP=1 -q -c "CREATE DATABASE ${database}")
    string(REGEX REPLACE "(^|;)Database=[^;]*" "\\1Database=${database}" connect "${server}")
    set(failure "")
    execute_process(COMMAND "${CMAKE_COMMAND}" -DSTEP=PostgreSQLRun "-DPROGRAM=${dir}/build/library"
                            "-DCONNECT=${connect}" "-DDIR=${dir}" "-DPREFIX=${PREFIX}" "-DSOURCE_DIR=${SOURCE_DIR}"
                            "-DEXPECTED=${EXPECTED}" -P "${CMAKE_CURRENT_LIST_FILE}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    run("dropping ${database}" "${PSQL}" ${admin} -q -c "DROP DATABASE IF EXISTS ${database} WITH (FORCE)")
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "on PostgreSQL:\n${output}\n${errors}")
    endif()
    message(STATUS "the example ran on SQLite and on PostgreSQL")
  else()
    message(STATUS "QYX_TEST_PG is not set: the example ran on SQLite only")
  endif()

elseif(STEP STREQUAL "PostgreSQLRun")
  run_library("${PROGRAM}" "${DIR}" postgresql "${CONNECT}")

elseif(STEP STREQUAL "LibraryExampleThroughPkgConfig")
  # One compiler line with what pkg-config says of the installed qyx.pc.
  set(dir "${WORK}/pkgconfig")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  find_program(PKG_CONFIG pkg-config REQUIRED)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PKG_CONFIG_PATH=${PREFIX}/lib/pkgconfig"
                          "${PKG_CONFIG}" --cflags --libs qyx
                  RESULT_VARIABLE result OUTPUT_VARIABLE flags ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "pkg-config --cflags --libs qyx failed:\n${errors}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run("g++ with pkg-config's flags" "${CXX}" "${SOURCE_DIR}/examples/library/main.cpp" ${flags} -o "${dir}/library")
  run_library("${dir}/library" "${dir}" sqlite)

elseif(STEP STREQUAL "PrefixRemoved")
  file(REMOVE_RECURSE "${WORK}")

else()
  message(FATAL_ERROR "install_test.cmake: unknown step '${STEP}'")
endif()
