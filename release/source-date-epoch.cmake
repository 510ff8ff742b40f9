# The time every file of a release is given, in seconds since 1970: SOURCE_DATE_EPOCH when set,
# else the time of the last commit of the source tree, else 1980-01-01 (the earliest time a zip
# entry can hold). Sets VELMORA_SOURCE_DATE_EPOCH; needs CPACK_VELMORA_SOURCE_DIR.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(VELMORA_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${CPACK_VELMORA_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE VELMORA_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_status ERROR_QUIET)
  if(NOT git_status EQUAL 0)
    set(VELMORA_SOURCE_DATE_EPOCH 315532800)
  endif()
endif()
if(NOT VELMORA_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH '${VELMORA_SOURCE_DATE_EPOCH}' is not a count of seconds")
endif()
