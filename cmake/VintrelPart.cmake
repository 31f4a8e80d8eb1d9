# One library per folder of src/. A part's headers are reachable only by the
# targets that link it: each part gets an include root of its own in the
# build tree that holds just its folder, so "host/Server.h" cannot be
# included by a target that does not link vintrel_host (the compiler
# reports the file as missing).
# The folder is below src/, or below BASE (the tools' folders) when given.
function(vintrel_part target folder)
  cmake_parse_arguments(P "" "BASE" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  if(NOT P_BASE)
    set(P_BASE ${PROJECT_SOURCE_DIR}/src)
  endif()
  add_library(${target} ${P_SOURCES})
  set(root ${PROJECT_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${P_BASE}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${P_PUBLIC} PRIVATE ${P_PRIVATE})
endfunction()
