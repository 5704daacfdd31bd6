# Installs the build into a fresh prefix, builds examples/read_file.c against
# the installed read library (shared and static) with find_package(movmeta),
# and runs both on the installed sample movie: the shared one finds the
# filter beside itself, the static one is given its path.
# Arguments: -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=...
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
file(GLOB_RECURSE sample ${prefix}/share/movmeta/examples/sample.mov)
file(GLOB_RECURSE pc ${prefix}/*/movmeta-read.pc)
if(NOT sample OR NOT pc OR NOT EXISTS ${prefix}/include/movmeta/read.h)
  message(FATAL_ERROR "installed files missing: sample='${sample}' pc='${pc}'")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/read/consumer -B ${WORK_DIR}/consumer
  -DCMAKE_PREFIX_PATH=${prefix} -DMOVMETA_EXAMPLE_SOURCE=${SOURCE_DIR}/examples/read_file.c
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "consumer configure: ${out}\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "consumer build: ${out}\n${err}")
endif()
file(READ ${WORK_DIR}/consumer/filter_path.txt filter)
foreach(run "read_shared" "read_static;--filter;${filter}")
  list(POP_FRONT run exe)
  execute_process(COMMAND ${WORK_DIR}/consumer/${exe} ${run} ${sample} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "title: Sample movie for movmeta")
    message(FATAL_ERROR "${exe}: ${rc}\n${out}\n${err}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "installed read library ok")
