# What `cmake --install` puts under the prefix, for applications of one's own:
#
#   lib/                    the static libraries (the built-in dictionaries
#                           inside libqyx_metadata.a), the object server
#                           libqyxserver.so with its type library qyx.tlb
#   bin/                    qyxreg and fwtables
#   include/qyx/<folder>/   the headers an application may include
#   share/qyx/sql/          the framework's table scripts for SQLite and
#                           PostgreSQL
#   lib/cmake/qyx/          the CMake package: find_package(qyx) gives the
#                           targets qyx::objects, qyx::server and the others
#   lib/pkgconfig/qyx.pc    the same for pkg-config
#
# A header not listed below is internal to its library and is not installed;
# every installed header includes only installed ones (the install test
# compiles each on its own against the installed tree).

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QYX_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/qyx")
set(QYX_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/qyx")
set(QYX_INSTALL_SQLDIR "${CMAKE_INSTALL_DATADIR}/qyx/sql")

# The public headers, per folder of src/.
set(QYX_PUBLIC_HEADERS_platform
  collections.h datetime.h exceptions.h resources.h runtime_class.h)
set(QYX_PUBLIC_HEADERS_foundation
  base_object.h bcd.h bcd_core.h exception.h message_ids.h message_ids.inc nil_const.h property.h
  property_container.h property_result.h property_targets.h session_link.h small_blocks.h sptr.h sptr_array.h
  status.h status_list.h status_queue.h string_list.h string_map.h trace.h typed_collections.h)
set(QYX_PUBLIC_HEADERS_dictionary
  attr_ref_elements.h class_elements.h dict.h domain_elements.h element_factory.h manager.h root_elements.h)
set(QYX_PUBLIC_HEADERS_metadata
  attr_info.h cl_desc.h class_data.h data.h domain.h key.h order_by.h ref_desc.h sel_info.h selection.h
  session_services.h where_tree.h)
set(QYX_PUBLIC_HEADERS_odbc
  binders.h connection.h db_exception.h index_info.h object_link.h odbc_calls.h session_link.h statement.h
  statement_set.h)
set(QYX_PUBLIC_HEADERS_objects
  bw_class.h class_pool.h confirm.h container.h cursor.h framework_classes.h framework_script.h node_store.h
  object_pool.h object_services.h session.h start_up.h view.h)
set(QYX_PUBLIC_HEADERS_automation
  bstr.h change_type.h date.h error_info.h guid.h hresult.h interfaces.h loader.h locale.h members.h
  safearray.h variant.h)
set(QYX_PUBLIC_HEADERS_server
  enumerations.h interfaces.h)

foreach(folder platform foundation dictionary metadata odbc objects automation server)
  set(files)
  foreach(header IN LISTS QYX_PUBLIC_HEADERS_${folder})
    list(APPEND files "${PROJECT_SOURCE_DIR}/src/${folder}/${header}")
  endforeach()
  install(FILES ${files} DESTINATION "${QYX_INSTALL_INCLUDEDIR}/${folder}")
endforeach()

# The clients of the object server: its automation interfaces (the early-bound
# C++ interfaces and the enumerations of its type library) over the
# automation layer, which creates objects by ProgID and calls them late-bound.
add_library(qyx_server_interface INTERFACE)
qyx_include_directories(qyx_server_interface)
target_link_libraries(qyx_server_interface INTERFACE qyx_automation)

# The automation layer loads server libraries with dlopen.
target_link_libraries(qyx_automation PUBLIC ${CMAKE_DL_LIBS})

set(qyx_libraries qyx_platform qyx_foundation qyx_dictionary qyx_metadata qyx_odbc qyx_objects qyx_automation)
foreach(library IN LISTS qyx_libraries)
  string(REPLACE "qyx_" "" name "${library}")
  set_target_properties(${library} PROPERTIES EXPORT_NAME ${name})
  target_compile_features(${library} PUBLIC cxx_std_20)
endforeach()
set_target_properties(qyx_server_interface PROPERTIES EXPORT_NAME server)
set_target_properties(qyxserver_module PROPERTIES EXPORT_NAME server_module)

# Objects of a sanitized build need the sanitizers' run-time libraries in
# every program that links them; in the build tree every target has them.
if(QYX_SANITIZE)
  target_link_options(qyx_platform INTERFACE "$<INSTALL_INTERFACE:-fsanitize=address,undefined>")
endif()

install(TARGETS ${qyx_libraries} qyx_server_interface EXPORT qyxTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")
install(TARGETS qyxserver_module EXPORT qyxTargets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/src/server/qyx.tlb" DESTINATION "${CMAKE_INSTALL_LIBDIR}")
install(TARGETS qyxreg fwtables EXPORT qyxTargets
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# The framework's table scripts, as fwtables writes them.
install(FILES
  "${PROJECT_SOURCE_DIR}/tests/fixtures/sql/framework_sqlite.sql"
  "${PROJECT_SOURCE_DIR}/tests/fixtures/sql/framework_postgresql.sql"
  DESTINATION "${QYX_INSTALL_SQLDIR}")

install(EXPORT qyxTargets NAMESPACE qyx:: DESTINATION "${QYX_INSTALL_CMAKEDIR}")
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/qyxConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/package/qyxConfig.cmake"
  INSTALL_DESTINATION "${QYX_INSTALL_CMAKEDIR}"
  PATH_VARS QYX_INSTALL_SQLDIR)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/package/qyxConfigVersion.cmake"
  COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/package/qyxConfig.cmake" "${PROJECT_BINARY_DIR}/package/qyxConfigVersion.cmake"
  DESTINATION "${QYX_INSTALL_CMAKEDIR}")

# pkg-config: the static libraries in link order (each before those it
# needs), preceded by the anchors of their embedded resources.
set(qyx_link_order qyx_objects qyx_odbc qyx_metadata qyx_dictionary qyx_foundation qyx_automation qyx_platform)
set(QYX_PC_LIBS)
foreach(library IN LISTS qyx_link_order)
  get_target_property(anchors ${library} QYX_RESOURCE_ANCHORS)
  foreach(anchor IN LISTS anchors)
    if(anchor)
      string(APPEND QYX_PC_LIBS " -Wl,--undefined=${anchor}")
    endif()
  endforeach()
endforeach()
string(APPEND QYX_PC_LIBS " -L\${libdir}")
foreach(library IN LISTS qyx_link_order)
  string(APPEND QYX_PC_LIBS " -l${library}")
endforeach()
foreach(library IN LISTS CMAKE_DL_LIBS)
  string(APPEND QYX_PC_LIBS " -l${library}")
endforeach()
if(QYX_SANITIZE)
  string(APPEND QYX_PC_LIBS " -fsanitize=address,undefined")
endif()
string(STRIP "${QYX_PC_LIBS}" QYX_PC_LIBS)
# The prefix is found from where the file lies, so that it holds for the
# prefix given to cmake --install as well.
file(RELATIVE_PATH QYX_PC_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" QYX_PC_PREFIX "${QYX_PC_PREFIX}")
set(QYX_PC_PREFIX "\${pcfiledir}/${QYX_PC_PREFIX}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/qyx.pc.in" "${PROJECT_BINARY_DIR}/package/qyx.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/package/qyx.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
