# Common settings for the project's own targets. Third-party headers come in
# through imported targets, whose include directories are system includes, so
# -Werror applies to our code only.

set(VELMO_WARNINGS -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor
    -Woverloaded-virtual -Wimplicit-fallthrough -Werror)

set(VELMO_SANITIZER_FLAGS "")
if(VELMO_SANITIZE)
  set(VELMO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(VELMO_TSAN)
  set(VELMO_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()
if(VELMO_FUZZ)
  list(APPEND VELMO_SANITIZER_FLAGS -fsanitize=fuzzer-no-link,address,undefined)
endif()

# Parsing the standard library and QtCore is most of a compile here (about
# seven of ten CPU seconds for a typical source under GCC), so they come
# precompiled. One precompiled header serves every target of a group: the
# headers in it read none of the macros those targets define differently, and
# all targets share the flags that a precompiled header must match. The test
# group adds GoogleTest. Header checks never use one, or they would no longer
# show a header that misses an include.
option(VELMO_PCH "Precompile the standard and QtCore headers" ON)
set(VELMO_PCH_HEADERS
  <algorithm> <array> <atomic> <cmath> <cstdint> <cstdio> <cstring> <functional> <limits> <map>
  <memory> <mutex> <optional> <random> <set> <span> <string> <unordered_map> <utility> <vector>
  <QByteArray> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QString> <QStringList>
  <QVariant>)
set(VELMO_PCH_TEST_HEADERS ${VELMO_PCH_HEADERS} <gtest/gtest.h> <QTemporaryDir> <QCoreApplication>)

# The target that compiles a group's precompiled header: an object library
# of one empty source, with the flags and links every member of the group has.
function(_velmo_pch_holder group)
  set(_holder velmo_pch_${group})
  if(TARGET ${_holder})
    return()
  endif()
  set(_src ${CMAKE_BINARY_DIR}/pch/${group}.cpp)
  file(CONFIGURE OUTPUT ${_src} CONTENT "// The holder of the ${group} group's precompiled header.\n")
  add_library(${_holder} OBJECT ${_src})
  target_link_libraries(${_holder} PRIVATE Qt6::Core)
  target_compile_options(${_holder} PRIVATE ${VELMO_WARNINGS} ${VELMO_SANITIZER_FLAGS})
  target_compile_definitions(${_holder} PRIVATE QT_NO_KEYWORDS)
  if(group STREQUAL "test")
    find_package(GTest REQUIRED)
    target_link_libraries(${_holder} PRIVATE GTest::gtest)
    target_precompile_headers(${_holder} PRIVATE ${VELMO_PCH_TEST_HEADERS})
  else()
    target_precompile_headers(${_holder} PRIVATE ${VELMO_PCH_HEADERS})
  endif()
endfunction()

# velmo_defaults(target [PCH group|NONE]): warnings, sanitizers, and the
# group's precompiled header ("lib" unless told).
function(velmo_defaults target)
  cmake_parse_arguments(ARG "" "PCH" "" ${ARGN})
  target_compile_options(${target} PRIVATE ${VELMO_WARNINGS} ${VELMO_SANITIZER_FLAGS})
  target_link_options(${target} PRIVATE ${VELMO_SANITIZER_FLAGS})
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  if(NOT ARG_PCH)
    set(ARG_PCH lib)
  endif()
  if(VELMO_PCH AND NOT ARG_PCH STREQUAL "NONE")
    _velmo_pch_holder(${ARG_PCH})
    target_precompile_headers(${target} REUSE_FROM velmo_pch_${ARG_PCH})
  endif()
endfunction()

# Every header compiles on its own, with only what its library links: one
# generated source per header, built by the header_check target (./test.sh
# builds it; the normal build does not).
if(NOT TARGET header_check)
  add_custom_target(header_check)
endif()
function(velmo_check_headers target)
  get_target_property(_dir ${target} SOURCE_DIR)
  file(GLOB_RECURSE _hdr CONFIGURE_DEPENDS ${_dir}/*.h)
  if(NOT _hdr)
    return()
  endif()
  set(_gen)
  foreach(_h IN LISTS _hdr)
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_h})
    string(MAKE_C_IDENTIFIER "${_rel}" _id)
    set(_out ${CMAKE_BINARY_DIR}/header_check/${_id}.cpp)
    file(CONFIGURE OUTPUT ${_out} CONTENT "#include \"${_h}\"\n" @ONLY)
    list(APPEND _gen ${_out})
  endforeach()
  add_library(${target}_headers OBJECT EXCLUDE_FROM_ALL ${_gen})
  target_link_libraries(${target}_headers PRIVATE ${target})
  velmo_defaults(${target}_headers PCH NONE)
  add_dependencies(header_check ${target}_headers)
endfunction()

# One static library per layer: every .cpp of src/<layer> (globbed so that
# parallel work on one layer does not fight over a source list).
function(velmo_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE _hdr CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _src)
    # A layer still without sources is a header-only interface library.
    add_library(velmo_${name} INTERFACE)
    target_include_directories(velmo_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(velmo_${name} INTERFACE ${ARG_DEPS})
    velmo_check_headers(velmo_${name})
    return()
  endif()
  add_library(velmo_${name} STATIC ${_src} ${_hdr})
  target_include_directories(velmo_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(velmo_${name} PUBLIC ${ARG_DEPS})
  velmo_defaults(velmo_${name})
  velmo_check_headers(velmo_${name})
endfunction()
