# Header-only libraries of the build machine (Debian's nlohmann-json3-dev and
# libcli11-dev) for a cross build. Their headers are plain C++ and serve the
# Windows build as well, but through a folder of their own: -I/usr/include
# would bring the build machine's C library headers into a MinGW build.
# find_package() then finds these packages through <name>_DIR.
set(_cross_pkgs ${CMAKE_BINARY_DIR}/cross-packages)
foreach(_spec "nlohmann_json|nlohmann_json::nlohmann_json|nlohmann" "CLI11|CLI11::CLI11|CLI")
  string(REPLACE "|" ";" _spec "${_spec}")
  list(GET _spec 0 _pkg)
  list(GET _spec 1 _target)
  list(GET _spec 2 _headers)
  find_file(_version_file ${_pkg}ConfigVersion.cmake
    PATHS /usr/share/cmake /usr/lib/cmake /usr/lib/x86_64-linux-gnu/cmake /usr/local/share/cmake /usr/local/lib/cmake
    PATH_SUFFIXES ${_pkg} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(_version_file AND IS_DIRECTORY /usr/include/${_headers})
    file(MAKE_DIRECTORY ${_cross_pkgs}/include ${_cross_pkgs}/${_pkg})
    if(NOT EXISTS ${_cross_pkgs}/include/${_headers})
      file(CREATE_LINK /usr/include/${_headers} ${_cross_pkgs}/include/${_headers} SYMBOLIC)
    endif()
    file(WRITE ${_cross_pkgs}/${_pkg}/${_pkg}Config.cmake
      "if(NOT TARGET ${_target})\n"
      "  add_library(${_target} INTERFACE IMPORTED)\n"
      "  set_target_properties(${_target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${_cross_pkgs}/include\")\n"
      "endif()\n")
    file(WRITE ${_cross_pkgs}/${_pkg}/${_pkg}ConfigVersion.cmake "include(\"${_version_file}\")\n")
    set(${_pkg}_DIR ${_cross_pkgs}/${_pkg} CACHE PATH "${_pkg} for the cross build (header-only)" FORCE)
  endif()
  unset(_version_file CACHE)
endforeach()
