# Install rules: the filter (libmovmeta.so / movmeta.dll), the host utility
# library halvet, the movmeta tool, the public headers, the sample movie, an
# exported CMake package (find_package(movmeta)) and a pkg-config file, so
# that another project can build a host against the installed filter.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MOVMETA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/movmeta)

# The public headers as a target of their own: a host includes
# <movmeta/abi.h> and loads the filter at run time.
add_library(movmeta_headers INTERFACE)
target_include_directories(movmeta_headers INTERFACE
  $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(movmeta_headers PROPERTIES EXPORT_NAME headers)
set_target_properties(movmeta_filter PROPERTIES EXPORT_NAME filter)
set_target_properties(halvet PROPERTIES EXPORT_NAME halvet)
target_link_libraries(movmeta_filter INTERFACE movmeta_headers)

# The installed filter finds the installed halvet beside it (its run path,
# $ORIGIN: the top CMakeLists.txt). Its file is versioned
# (libmovmeta.so.1.0.0, with the soname libmovmeta.so.1); the libmovmeta.so
# link is part of the run-time install, not of a development package alone:
# hosts load the filter by that name (MOVMETA_FILTER_FILE), as the filter
# imports halvet by the name libhalvet.so, its link.
if(NOT WIN32)
  set_target_properties(movmeta_filter PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endif()

install(TARGETS movmeta_filter halvet movmeta_headers
  EXPORT movmetaTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The read-a-file library, shared and static, with its header and the
# version header it includes. The installed shared library finds the filter
# beside itself (both in lib), a program that links the static one in
# ../lib from its bin folder (read.h, filter_path).
if(TARGET movmeta_read)
  install(TARGETS movmeta_read movmeta_read_static
    EXPORT movmetaTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/include/movmeta/read.h ${PROJECT_BINARY_DIR}/generated/movmeta/version.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/movmeta)
endif()
if(TARGET movmeta_cli)
  # The tool looks for the filter beside itself and in ../lib (the relative
  # path from the bin folder to the lib folder is compiled in).
  install(TARGETS movmeta_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The tool's manual page and its bash completion, as the build made them
# from the table of options (cli/CMakeLists.txt), and the licence.
if(TARGET movmeta_flags_docs)
  install(FILES ${MOVMETA_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${MOVMETA_COMPLETION}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME movmeta)
endif()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES
  ${CMAKE_CURRENT_SOURCE_DIR}/include/movmeta/abi.h
  ${CMAKE_CURRENT_SOURCE_DIR}/include/movmeta/host.h
  ${CMAKE_CURRENT_SOURCE_DIR}/include/movmeta/properties.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/movmeta)
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/examples)
  install(FILES
    ${CMAKE_CURRENT_SOURCE_DIR}/examples/sample.mov
    ${CMAKE_CURRENT_SOURCE_DIR}/examples/README.md
    ${CMAKE_CURRENT_SOURCE_DIR}/examples/minimal_host.c
    ${CMAKE_CURRENT_SOURCE_DIR}/examples/read_file.c
    DESTINATION ${CMAKE_INSTALL_DATADIR}/movmeta/examples)
endif()

install(EXPORT movmetaTargets NAMESPACE movmeta:: DESTINATION ${MOVMETA_CMAKE_DIR})
configure_package_config_file(
  ${CMAKE_CURRENT_SOURCE_DIR}/cmake/movmetaConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/movmetaConfig.cmake
  INSTALL_DESTINATION ${MOVMETA_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/movmetaConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/movmetaConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/movmetaConfigVersion.cmake
  DESTINATION ${MOVMETA_CMAKE_DIR})

# pkg-config: the headers, halvet to link, and where the filter lies. The
# file is relocatable: its prefix is found from its own folder.
file(RELATIVE_PATH MOVMETA_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" MOVMETA_PC_TO_PREFIX "${MOVMETA_PC_TO_PREFIX}")
set(MOVMETA_PC_PREFIX "\${pcfiledir}/${MOVMETA_PC_TO_PREFIX}")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(MOVMETA_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(MOVMETA_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(MOVMETA_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(MOVMETA_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
if(WIN32)
  set(MOVMETA_PC_FILTER "\${prefix}/${CMAKE_INSTALL_BINDIR}/movmeta.dll")
else()
  set(MOVMETA_PC_FILTER "\${libdir}/libmovmeta.so")
endif()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/movmeta.pc.in ${CMAKE_CURRENT_BINARY_DIR}/movmeta.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/movmeta.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(TARGET movmeta_read)
  # What linking the static library needs (MOVMETA_READ_LIBS of
  # read/CMakeLists.txt). libcurl is loaded at run time, at the first URL:
  # not a link dependency.
  if(WIN32)
    set(MOVMETA_READ_PC_PRIVATE "-lstdc++")
  else()
    set(MOVMETA_READ_PC_PRIVATE "-ldl -lstdc++ -lm -lpthread")
  endif()
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/movmeta-read.pc.in ${CMAKE_CURRENT_BINARY_DIR}/movmeta-read.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/movmeta-read.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
