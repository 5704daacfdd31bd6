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

# The versioned names of the filter and of halvet: the file, its soname
# link, and the unversioned link (hosts load the filter by that name,
# MOVMETA_FILTER_FILE); the filter imports halvet by the host utility
# library's own name, libhalvet.so (a host's halvet has no other), and finds
# it beside itself.
get_filename_component(libdir ${pc} DIRECTORY)
get_filename_component(libdir ${libdir} DIRECTORY)
find_program(READELF readelf)
foreach(name movmeta halvet)
  set(lib ${libdir}/lib${name}.so)
  if(NOT IS_SYMLINK ${lib} OR NOT IS_SYMLINK ${lib}.1 OR NOT EXISTS ${lib}.1.0.0 OR IS_SYMLINK ${lib}.1.0.0)
    file(GLOB found ${lib}*)
    message(FATAL_ERROR "versioned ${name} names: ${found}")
  endif()
  file(READ_SYMLINK ${lib} link)
  if(NOT link STREQUAL "lib${name}.so.1")
    message(FATAL_ERROR "lib${name}.so -> '${link}', not lib${name}.so.1")
  endif()
  if(READELF)
    execute_process(COMMAND ${READELF} -d ${lib}.1.0.0 OUTPUT_VARIABLE dyn)
    if(NOT dyn MATCHES "Library soname: \\[lib${name}\\.so\\.1\\]")
      message(FATAL_ERROR "soname of lib${name}:\n${dyn}")
    endif()
    if(name STREQUAL "movmeta" AND (NOT dyn MATCHES "Shared library: \\[libhalvet\\.so\\]"
                                    OR dyn MATCHES "libhalvet\\.so\\.1" OR NOT dyn MATCHES "runpath: \\[\\$ORIGIN\\]"))
      message(FATAL_ERROR "the filter does not import libhalvet.so from beside itself:\n${dyn}")
    endif()
  endif()
endforeach()

# The manual page, the bash completion and the licence.
set(man ${prefix}/share/man/man1/movmeta.1)
set(completion ${prefix}/share/bash-completion/completions/movmeta)
if(NOT EXISTS ${man} OR NOT EXISTS ${completion} OR NOT EXISTS ${prefix}/share/doc/movmeta/LICENSE)
  message(FATAL_ERROR "man page, completion or licence missing")
endif()
file(READ ${man} page)
execute_process(COMMAND ${prefix}/bin/movmeta --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT help MATCHES "Examples:")
  message(FATAL_ERROR "movmeta --help: ${rc}\n${help}")
endif()
# Every long option of --help is in the page and in the completion.
file(READ ${completion} completion_text)
string(REGEX MATCHALL "--[a-z][a-z0-9-]*" options "${help}")
list(REMOVE_DUPLICATES options)
foreach(option ${options})
  string(REPLACE "-" "\\-" page_option ${option})
  string(FIND "${page}" "${page_option}" at_page)
  string(FIND "${completion_text}" " ${option}" at_completion)
  if(at_page EQUAL -1 OR at_completion EQUAL -1)
    message(FATAL_ERROR "${option}: in the page ${at_page}, in the completion ${at_completion}")
  endif()
endforeach()
find_program(BASH bash)
if(BASH)
  # The completion loads, and completes an option and a --file-id value.
  execute_process(COMMAND ${BASH} -c "source '${completion}'; complete -p movmeta;
      COMP_WORDS=(movmeta --jso); COMP_CWORD=1; _movmeta; echo \"\${COMPREPLY[*]}\";
      COMP_WORDS=(movmeta --file-id 17); COMP_CWORD=2; _movmeta; echo \"\${COMPREPLY[*]}\";
      COMP_WORDS=(movmeta --fields title,fragment_d); COMP_CWORD=2; _movmeta; echo \"\${COMPREPLY[*]}\";
      COMP_WORDS=(movmeta --fields creation_d); COMP_CWORD=2; _movmeta; echo \"\${COMPREPLY[*]}\""
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  # Every property name, from the table the tool takes them from.
  if(NOT rc EQUAL 0 OR NOT out MATCHES
     "complete .*-F _movmeta movmeta\n--json --jsonl\n1705 1724 1725\ntitle,fragment_duration\ncreation_date\n")
    message(FATAL_ERROR "completion: ${rc}\n${out}\n${err}")
  endif()
endif()

# pkg-config, when there is one, from this non-system prefix: PKG_CONFIG_PATH
# names its folder; the host links halvet and finds it at run time through an
# rpath, or through LD_LIBRARY_PATH.
find_program(PKG_CONFIG pkg-config)
find_program(CC NAMES cc gcc clang)
if(PKG_CONFIG)
  get_filename_component(pcdir ${pc} DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} ${pcdir})
  execute_process(COMMAND ${PKG_CONFIG} --variable=filter movmeta OUTPUT_VARIABLE pcfilter
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${pcfilter}")
    message(FATAL_ERROR "pkg-config filter variable: '${pcfilter}'")
  endif()
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs movmeta OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  execute_process(COMMAND ${PKG_CONFIG} --variable=libdir movmeta OUTPUT_VARIABLE pclibdir
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  if(CC)
    set(src ${SOURCE_DIR}/tests/host/pkgconfig_consumer/option_host.c)
    execute_process(COMMAND ${CC} -o ${WORK_DIR}/option_host_rpath ${src} ${flags} -Wl,-rpath,${pclibdir} -ldl
      RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "pkg-config consumer build: ${flags}\n${err}")
    endif()
    execute_process(COMMAND ${CC} -o ${WORK_DIR}/option_host ${src} ${flags} -ldl RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "pkg-config consumer build: ${flags}\n${err}")
    endif()
    execute_process(COMMAND ${WORK_DIR}/option_host_rpath ${pcfilter}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT out STREQUAL "buffer 8, filter loaded\n")
      message(FATAL_ERROR "pkg-config consumer with an rpath: ${rc}\n${out}\n${err}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${pclibdir} ${WORK_DIR}/option_host ${pcfilter}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT out STREQUAL "buffer 8, filter loaded\n")
      message(FATAL_ERROR "pkg-config consumer with LD_LIBRARY_PATH: ${rc}\n${out}\n${err}")
    endif()
  endif()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "install layout ok")
