# One check of a built Windows binary, read back with objdump (windres for its resources), so
# that a change of toolchain, flags or declarations that alters what the JVM or Windows sees fails
# a test:
#   cmake -DOBJDUMP=... -DWINDRES=... -DBINARY=... -DCHECK=<what> -DEXPECTED=<value>
#         [-DFUNCTION=...] -P check_pe.cmake
# CHECK is one of
#   format     file format and optional-header magic, e.g. "pei-i386 PE32"
#   subsystem  the subsystem objdump names, e.g. "Windows GUI"
#   imports    every imported DLL, sorted, separated by ";"
#   exports    every exported name, sorted, separated by ";" (empty: none)
#   returns    the distinct return instructions of FUNCTION, e.g. "ret $0xc"
#   version    the version resource: EXPECTED is the project's version, e.g. "1.0.0"; every field
#              of the table below must be there and hold what the table says
cmake_minimum_required(VERSION 3.25)

function(objdump_lines flag out)
  execute_process(COMMAND ${OBJDUMP} ${flag} ${BINARY} OUTPUT_VARIABLE text RESULT_VARIABLE rc
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} ${flag} ${BINARY} failed: ${err}")
  endif()
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Unlike an error message, a plain one is not wrapped, so a test can look for its words.
function(version_failure text)
  message("${text}")
  message(FATAL_ERROR "version check failed")
endfunction()

set(found "")
if(CHECK STREQUAL "format")
  objdump_lines(-p lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "file format ([^ \t]+)")
      set(format ${CMAKE_MATCH_1})
    elseif(line MATCHES "^Magic[ \t]+[0-9a-f]+[ \t]+\\((PE32\\+?)\\)")
      set(magic ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(found "${format} ${magic}")
elseif(CHECK STREQUAL "subsystem")
  objdump_lines(-p lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "^Subsystem[ \t]+[0-9a-f]+[ \t]+\\((.*)\\)")
      set(found "${CMAKE_MATCH_1}")
    endif()
  endforeach()
elseif(CHECK STREQUAL "imports")
  objdump_lines(-p lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "DLL Name: (.+)$")
      list(APPEND found "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES found)
  list(SORT found CASE INSENSITIVE)
elseif(CHECK STREQUAL "exports")
  objdump_lines(-p lines)
  set(in_names FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
      set(in_names TRUE)
    elseif(in_names AND line MATCHES "^[ \t]+\\[[ 0-9]+\\] (.+)$")
      list(APPEND found "${CMAKE_MATCH_1}")
    elseif(in_names)
      set(in_names FALSE)
    endif()
  endforeach()
  list(SORT found)
elseif(CHECK STREQUAL "returns")
  objdump_lines(-d lines)
  set(in_function FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]+ <(.*)>:$")
      if(CMAKE_MATCH_1 STREQUAL FUNCTION)
        set(in_function TRUE)
        set(seen TRUE)
      else()
        set(in_function FALSE)
      endif()
    elseif(in_function AND line MATCHES "\t(ret[lq]?)[ \t]*([^ \t]*)[ \t]*$")
      string(STRIP "ret ${CMAKE_MATCH_2}" instruction)
      list(APPEND found "${instruction}")
    endif()
  endforeach()
  if(NOT seen)
    message(FATAL_ERROR "${BINARY}: no function <${FUNCTION}> in the disassembly")
  endif()
  list(REMOVE_DUPLICATES found)
elseif(CHECK STREQUAL "version")
  # windres decompiles the resources of a PE image into resource script; its VERSIONINFO block
  # gives the fixed version numbers and one VALUE line per string.
  execute_process(COMMAND ${WINDRES} -i ${BINARY} -O rc OUTPUT_VARIABLE text RESULT_VARIABLE rc
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT text MATCHES "VERSIONINFO")
    string(STRIP "${err}" err)
    version_failure("${BINARY}: no version resource (${err})")
  endif()
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  foreach(line IN LISTS text)
    if(line MATCHES "^ *(FILEVERSION|PRODUCTVERSION) ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+)$")
      set(field_${CMAKE_MATCH_1}
          "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.${CMAKE_MATCH_4}.${CMAKE_MATCH_5}")
    elseif(line MATCHES "^ *BLOCK \"([0-9A-Fa-f]+)\"$")
      string(TOUPPER "${CMAKE_MATCH_1}" string_table)
    elseif(line MATCHES "^ *VALUE \"Translation\", 0x([0-9a-f]+), ([0-9]+)$")
      # Explorer shows the strings of the table that the translation names.
      math(EXPR pair "(0x${CMAKE_MATCH_1} << 16) | ${CMAKE_MATCH_2}" OUTPUT_FORMAT HEXADECIMAL)
      string(REGEX REPLACE "^0x" "00000000" pair "${pair}")
      string(REGEX MATCH "........$" pair "${pair}")
      string(TOUPPER "${pair}" pair)
      set(field_Translation "${pair}")
    elseif(line MATCHES "^ *VALUE \"([A-Za-z]+)\", \"(.*)\"$")
      set(field_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    endif()
  endforeach()

  # The fixed numbers carry the version with a fourth number 0.
  string(REGEX MATCHALL "[0-9]+" numbers "${EXPECTED}")
  list(LENGTH numbers count)
  while(count LESS 4)
    list(APPEND numbers 0)
    math(EXPR count "${count} + 1")
  endwhile()
  list(JOIN numbers "." fixed_version)
  get_filename_component(file_name ${BINARY} NAME)
  # field             what it must hold ("" for any text but none)
  set(fields
    FILEVERSION       "${fixed_version}"
    PRODUCTVERSION    "${fixed_version}"
    FileVersion       "${EXPECTED}"
    ProductVersion    "${EXPECTED}"
    ProductName       "Velmora"
    FileDescription   ""
    OriginalFilename  "${file_name}"
    LegalCopyright    ""
    Translation       "${string_table}")
  set(problems "")
  while(fields)
    list(POP_FRONT fields name want)
    if(NOT DEFINED field_${name})
      list(APPEND problems "${name} is missing")
    elseif("${want}" STREQUAL "" AND "${field_${name}}" STREQUAL "")
      list(APPEND problems "${name} is empty")
    elseif(NOT "${want}" STREQUAL "" AND NOT "${field_${name}}" STREQUAL "${want}")
      list(APPEND problems "${name} is '${field_${name}}', expected '${want}'")
    else()
      list(APPEND found "${name}=${field_${name}}")
    endif()
  endwhile()
  if(problems)
    list(JOIN problems "; " problems)
    version_failure("${BINARY}: version resource: ${problems}")
  endif()
  message(STATUS "${BINARY}: version resource ${found}")
  set(found "${EXPECTED}")
else()
  message(FATAL_ERROR "unknown CHECK '${CHECK}'")
endif()

if(NOT "${found}" STREQUAL "${EXPECTED}")
  message(FATAL_ERROR "${BINARY}: ${CHECK} is '${found}', expected '${EXPECTED}'")
endif()
message(STATUS "${BINARY}: ${CHECK} '${found}'")
