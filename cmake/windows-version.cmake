# Version resources of the Windows binaries: Explorer's Properties and inventory tools read what a
# file is and which version from its VERSIONINFO resource. Every binary's resource is made from the
# one template cmake/version.rc.in, its numbers from the project's version, and compiled with the
# toolchain's windres.
#   velmora_add_version_resource(target FILE_NAME name DESCRIPTION text)
# FILE_NAME is the binary's file name as built (OriginalFilename); the PE checks compare the two.
enable_language(RC)

set(VELMORA_PRODUCT_NAME "Velmora")
set(VELMORA_COMPANY "The Velmora developers")
set(VELMORA_COPYRIGHT
    "Copyright 2026 The Velmora developers. Licensed under the Apache License 2.0.")

function(velmora_add_version_resource target)
  cmake_parse_arguments(ARG "" "FILE_NAME;DESCRIPTION" "" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(velmora_file_type VFT_DLL)
  else()
    set(velmora_file_type VFT_APP)
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  # A library of its own, so that the target's compiler options (and those of its warnings
  # target) never reach windres, which takes none of them.
  add_library(${target}_version OBJECT ${rc})
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_version>)
endfunction()
