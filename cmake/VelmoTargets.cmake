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

function(velmo_defaults target)
  target_compile_options(${target} PRIVATE ${VELMO_WARNINGS} ${VELMO_SANITIZER_FLAGS})
  target_link_options(${target} PRIVATE ${VELMO_SANITIZER_FLAGS})
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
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
  velmo_defaults(${target}_headers)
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
