# Installs the build into a fresh prefix, then checks the installed layout:
# bin/movmeta finds its filter in the lib folder, find_package(movmeta) builds
# the installed example host, and pkg-config knows the package.
# Arguments: -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=...
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
file(GLOB_RECURSE pc ${prefix}/*/movmeta.pc)
file(GLOB_RECURSE example ${prefix}/share/movmeta/examples/minimal_host.c)
file(GLOB_RECURSE sample ${prefix}/share/movmeta/examples/sample.mov)
if(NOT pc OR NOT example OR NOT sample OR NOT EXISTS ${prefix}/include/movmeta/abi.h
   OR NOT EXISTS ${prefix}/include/movmeta/host.h)
  message(FATAL_ERROR "installed files missing: pc='${pc}' example='${example}' sample='${sample}'")
endif()

# The installed tool, from outside the build tree.
execute_process(COMMAND ${prefix}/bin/movmeta ${sample}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "title: Sample movie for movmeta")
  message(FATAL_ERROR "installed movmeta: ${rc}\n${out}\n${err}")
endif()

# A consumer project built with find_package(movmeta).
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/host/consumer -B ${WORK_DIR}/consumer
  -DCMAKE_PREFIX_PATH=${prefix} -DMOVMETA_EXAMPLE_SOURCE=${example}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "consumer configure: ${out}\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "consumer build: ${out}\n${err}")
endif()
file(READ ${WORK_DIR}/consumer/filter_path.txt filter)
execute_process(COMMAND ${WORK_DIR}/consumer/minimal_host ${filter} ${sample}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "187: Sample movie for movmeta")
  message(FATAL_ERROR "minimal_host: ${rc}\n${out}\n${err}")
endif()

# pkg-config, when there is one.
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  get_filename_component(pcdir ${pc} DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} ${pcdir})
  execute_process(COMMAND ${PKG_CONFIG} --variable=filter movmeta OUTPUT_VARIABLE pcfilter
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${pcfilter}")
    message(FATAL_ERROR "pkg-config filter variable: '${pcfilter}'")
  endif()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "install layout ok")
