# Run by CPack on the archives it made from the staged files (CPACK_TEMPORARY_DIRECTORY, whose
# name is the archive's top folder). A zip gets its entries sorted, with the release's time, plain
# modes and no owners (strip-nondeterminism). CPack's tar.gz keeps the order in which the file
# system lists the folder, the owners of the files and the time of packing in its gzip header, so
# it is made anew from the staged files with sorted entries, owner 0 and no gzip time stamp.
include(${CMAKE_CURRENT_LIST_DIR}/source-date-epoch.cmake)

foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  if(archive MATCHES "\\.zip$")
    execute_process(COMMAND strip-nondeterminism --type zip
                            --timestamp ${VELMORA_SOURCE_DATE_EPOCH} ${archive}
                    COMMAND_ERROR_IS_FATAL ANY)
  elseif(archive MATCHES "\\.tar\\.gz$")
    get_filename_component(staged_parent ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY)
    get_filename_component(staged_name ${CPACK_TEMPORARY_DIRECTORY} NAME)
    execute_process(
      COMMAND tar --create --format=ustar --sort=name --mtime=@${VELMORA_SOURCE_DATE_EPOCH}
                  --owner=0 --group=0 --numeric-owner --mode=u+rwX,go+rX,go-w
                  --directory=${staged_parent} ${staged_name}
      COMMAND gzip -n -9
      OUTPUT_FILE ${archive}
      COMMAND_ERROR_IS_FATAL ANY)
  else()
    message(FATAL_ERROR "no way to normalise ${archive}")
  endif()
endforeach()
