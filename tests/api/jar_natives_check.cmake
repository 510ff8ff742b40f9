# The natives step of velmora.jar as the release drives it (VELMORA_JAR_NATIVES): each
# <platform>=<file> lands at io/velmora/native/<platform>/<library name> whatever the file's own
# name, with its SHA-256 beside it; a platform the loader does not know fails the step.
#   cmake -DSTEPS=java/jar-steps.cmake -DWORK=dir -P jar_natives_check.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/in)
set(cases
  "windows-x86|stripped-i686.dll|io/velmora/native/windows-x86/Velmora.dll"
  "windows-x64|stripped-x86_64.dll|io/velmora/native/windows-x64/Velmora.dll"
  "linux-x86_64|libVelmora.so.1|io/velmora/native/linux-x86_64/libVelmora.so")
set(list "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 platform)
  list(GET case 1 source)
  file(WRITE ${WORK}/in/${source} "library of ${platform}")
  string(APPEND list "${platform}=${WORK}/in/${source}\n")
endforeach()
file(WRITE ${WORK}/natives.txt "${list}")
execute_process(COMMAND ${CMAKE_COMMAND} -DSTEP=natives -DNATIVES_FILE=${WORK}/natives.txt
                        -DOUT=${WORK}/out -P ${STEPS} COMMAND_ERROR_IS_FATAL ANY)

file(GLOB_RECURSE staged RELATIVE ${WORK}/out ${WORK}/out/*)
list(SORT staged)
set(expected "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 platform)
  list(GET case 2 entry)
  list(APPEND expected ${entry} ${entry}.sha256)
  string(SHA256 hash "library of ${platform}")
  file(READ ${WORK}/out/${entry}.sha256 recorded)
  if(NOT recorded STREQUAL "${hash}\n")
    message(FATAL_ERROR "${entry}.sha256 holds \"${recorded}\", not ${hash} and a newline")
  endif()
endforeach()
list(SORT expected)
if(NOT staged STREQUAL expected)
  message(FATAL_ERROR "staged ${staged}, expected ${expected}")
endif()

file(WRITE ${WORK}/natives.txt "macos-arm64=${WORK}/in/libVelmora.so.1\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DSTEP=natives -DNATIVES_FILE=${WORK}/natives.txt
                        -DOUT=${WORK}/out -P ${STEPS} RESULT_VARIABLE status ERROR_VARIABLE error)
if(status EQUAL 0 OR NOT error MATCHES "unknown platform \"macos-arm64\"")
  message(FATAL_ERROR "an unknown platform was accepted: ${status} ${error}")
endif()
message(STATUS "natives staged as expected: ${staged}")
