# qyx_library(<name> <folder> [DEPS <libs>...])
# A static library from every source file of src/<folder>/ (new files are
# picked up at the next build without editing this list). Its users include
# "<folder>/<header>.h" from the source tree, or from include/qyx of an
# installation (cmake/QyxInstall.cmake).
function(qyx_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp"
       "${PROJECT_SOURCE_DIR}/src/${folder}/*.c")
  add_library(${name} STATIC ${sources})
  qyx_include_directories(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# qyx_include_directories(<target>)
# The folders a library's users include its headers from: src/ and the
# generated files of the build tree, include/qyx of an installation.
function(qyx_include_directories target)
  get_target_property(kind ${target} TYPE)
  set(scope PUBLIC)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope}
    "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>"
    "$<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>"
    "$<INSTALL_INTERFACE:include/qyx>")
endfunction()

# qyx_sanitizer_defaults(<target>)
# Gives a program of a sanitized build the sanitizer's run-time defaults.
function(qyx_sanitizer_defaults target)
  if(TARGET qyx_sanitizer_defaults)
    target_link_libraries(${target} PRIVATE qyx_sanitizer_defaults)
  endif()
endfunction()

# qyx_test(<folder> [DEPS <libs>...])
# One GoogleTest binary test_<folder> from tests/<folder>/*.cpp.
function(qyx_test folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp")
  set(target test_${folder})
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  qyx_sanitizer_defaults(${target})
  target_compile_definitions(${target} PRIVATE
    QYX_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    QYX_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QYX_TEST_HELPER=$<TARGET_FILE:${target}>"
               SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()

# qyx_embed_resources(<target> <TYPE> <id> <file> [<id> <file>]...)
# Compiles files of the source tree into <target> as resources found by type
# and id (platform/resources.h). A generated source file holds the bytes and
# registers them at static initialisation; it is made again whenever one of
# the files (or the generator script) changes. In a static library nothing
# refers to the registrars, so the linker would leave their object out of a
# program: the object also defines an anchor symbol, and everything that
# links the library asks the linker for that symbol (--undefined), which
# pulls the object in, in the build tree and from an installation alike.
function(qyx_embed_resources target type)
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedResources.cmake")
  set(pairs ${ARGN})
  list(LENGTH pairs n)
  math(EXPR odd "${n} % 2")
  if(n EQUAL 0 OR odd)
    message(FATAL_ERROR "qyx_embed_resources(${target} ${type}): expected <id> <file> pairs, got '${pairs}'")
  endif()
  set(out "${PROJECT_BINARY_DIR}/generated/resources_${target}_${type}.cpp")
  string(MAKE_C_IDENTIFIER "qyx_resources_${target}_${type}" anchor)
  set(inputs)
  set(args)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET pairs ${i} id)
    list(GET pairs ${j} file)
    get_filename_component(file "${file}" ABSOLUTE)
    list(APPEND inputs "${file}")
    list(APPEND args "${id}=${file}")
  endforeach()
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DTYPE=${type} -DTARGET=${target} -DANCHOR=${anchor} "-DPAIRS=${args}"
            -P "${script}"
    DEPENDS ${inputs} "${script}"
    COMMENT "Embedding ${type} resources into ${target}" VERBATIM)
  target_sources(${target} PRIVATE "${out}")
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "STATIC_LIBRARY")
    target_link_options(${target} INTERFACE "LINKER:--undefined=${anchor}")
    set_property(TARGET ${target} APPEND PROPERTY QYX_RESOURCE_ANCHORS ${anchor})
  endif()
endfunction()

# qyx_server_module(<name> SOURCES <files>... [DEPS <libs>...])
# An automation server library (automation/server.h): a shared module whose
# only exported symbols are DllGetClassObject, DllCanUnloadNow,
# DllRegisterServer and DllUnregisterServer. Everything else, the static
# libraries it links included, stays local to it (hidden visibility and a
# linker version script), so each module has its own copy of their state.
function(qyx_server_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "lib"
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/server_module.map")
  target_link_libraries(${name} PRIVATE qyx_automation ${ARG_DEPS})
  target_link_options(${name} PRIVATE
    "LINKER:--version-script=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/server_module.map"
    "LINKER:--exclude-libs,ALL")
endfunction()
