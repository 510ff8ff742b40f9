# Run by CPack on the staged files before it archives them: the jars and zips inside get sorted
# entries with one time and plain modes (strip-nondeterminism), then every staged file and folder
# gets the release's time, so that nothing the archive records depends on when it was built.
include(${CMAKE_CURRENT_LIST_DIR}/source-date-epoch.cmake)

file(GLOB_RECURSE archives ${CPACK_TEMPORARY_DIRECTORY}/*.jar ${CPACK_TEMPORARY_DIRECTORY}/*.zip)
if(archives)
  execute_process(COMMAND strip-nondeterminism --timestamp ${VELMORA_SOURCE_DATE_EPOCH} ${archives}
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND find ${CPACK_TEMPORARY_DIRECTORY} -exec touch -h -d @${VELMORA_SOURCE_DATE_EPOCH} {} +
                COMMAND_ERROR_IS_FATAL ANY)
