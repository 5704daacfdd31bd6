# Installs the build into a fresh prefix and moves the prefix elsewhere
# (an installed prefix is relocatable). From the moved prefix: the shared
# read library's versioned names; a C project that builds
# examples/read_file.c with find_package(movmeta) against the shared and the
# static library; the same program linked with pkg-config --static. Each
# reads the installed sample movie without being told where the filter is:
# the shared library finds it beside itself, a program that links the static
# one finds it in ../lib from the bin folder it lies in.
# Arguments: -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=...
file(REMOVE_RECURSE ${WORK_DIR})
set(installed ${WORK_DIR}/installed)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${installed} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
set(prefix ${WORK_DIR}/moved)
file(RENAME ${installed} ${prefix})
file(GLOB_RECURSE sample ${prefix}/share/movmeta/examples/sample.mov)
file(GLOB_RECURSE pc ${prefix}/*/movmeta-read.pc)
if(NOT sample OR NOT pc OR NOT EXISTS ${prefix}/include/movmeta/read.h OR NOT EXISTS ${prefix}/include/movmeta/version.h)
  message(FATAL_ERROR "installed files missing: sample='${sample}' pc='${pc}'")
endif()
get_filename_component(pcdir ${pc} DIRECTORY)
get_filename_component(libdir ${pcdir} DIRECTORY)

# The shared library: libmovmeta_read.so.1.0.0 with its soname link
# libmovmeta_read.so.1 and the link libmovmeta_read.so that -l takes.
if(NOT IS_SYMLINK ${libdir}/libmovmeta_read.so OR NOT IS_SYMLINK ${libdir}/libmovmeta_read.so.1
   OR NOT EXISTS ${libdir}/libmovmeta_read.so.1.0.0 OR IS_SYMLINK ${libdir}/libmovmeta_read.so.1.0.0)
  file(GLOB found ${libdir}/libmovmeta_read*)
  message(FATAL_ERROR "versioned read library names: ${found}")
endif()
find_program(READELF readelf)
if(READELF)
  execute_process(COMMAND ${READELF} -d ${libdir}/libmovmeta_read.so.1.0.0 OUTPUT_VARIABLE dyn)
  if(NOT dyn MATCHES "Library soname: \\[libmovmeta_read\\.so\\.1\\]")
    message(FATAL_ERROR "soname of the read library:\n${dyn}")
  endif()
endif()

# Runs one program with no filter named to it, the environment variable
# that could name one unset; it must print the sample's title.
function(expect_reads what)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=MOVMETA_FILTER_LIBRARY ${ARGN} ${sample}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "title: Sample movie for movmeta")
    message(FATAL_ERROR "${what}: ${rc}\n${out}\n${err}")
  endif()
endfunction()
# The libraries a program needs at run time, when READELF is there to tell:
# one that matches has (when not empty), none that matches lacks (when not empty).
function(expect_needed what program has lacks)
  if(READELF)
    execute_process(COMMAND ${READELF} -d ${program} OUTPUT_VARIABLE dyn)
    string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dyn}")
    if((has AND NOT "${needed}" MATCHES "${has}") OR (lacks AND "${needed}" MATCHES "${lacks}"))
      message(FATAL_ERROR "${what} needs ${needed}")
    endif()
  endif()
endfunction()

# find_package(movmeta) from a C project.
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
expect_needed("read_shared" ${WORK_DIR}/consumer/read_shared "\\[libmovmeta_read\\.so\\.1\\]" "")
expect_reads("read_shared" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${WORK_DIR}/consumer/read_shared)
file(COPY ${WORK_DIR}/consumer/read_static DESTINATION ${prefix}/bin)
expect_needed("read_static" ${prefix}/bin/read_static "" "movmeta")
expect_reads("read_static in the prefix's bin" ${prefix}/bin/read_static)

# pkg-config --static, the C library linked dynamically: the libraries it
# lists are enough to link the static library from C (the maths library
# too), and the program is put in the prefix's bin.
find_program(PKG_CONFIG pkg-config)
find_program(CC NAMES cc gcc clang)
if(PKG_CONFIG AND CC)
  set(ENV{PKG_CONFIG_PATH} ${pcdir})
  execute_process(COMMAND ${PKG_CONFIG} --cflags movmeta-read OUTPUT_VARIABLE cflags
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  execute_process(COMMAND ${PKG_CONFIG} --static --libs movmeta-read OUTPUT_VARIABLE libs
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc2)
  if(NOT rc EQUAL 0 OR NOT rc2 EQUAL 0)
    message(FATAL_ERROR "pkg-config movmeta-read: ${rc} ${rc2}")
  endif()
  separate_arguments(cflags UNIX_COMMAND "${cflags}")
  separate_arguments(libs UNIX_COMMAND "${libs}")
  set(program ${prefix}/bin/read_pkgconfig)
  execute_process(COMMAND ${CC} -o ${program} ${SOURCE_DIR}/examples/read_file.c ${cflags}
    -Wl,-Bstatic ${libs} -Wl,-Bdynamic RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config --static consumer build: ${cflags} ${libs}\n${err}")
  endif()
  expect_needed("read_pkgconfig" ${program} "" "movmeta")
  expect_reads("read_pkgconfig in the prefix's bin" ${program})
endif()
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "installed read library ok")
