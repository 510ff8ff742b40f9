# One JUnit 5 test class run as one CTest test in a JVM of its own, with -Xcheck:jni: any JNI
# warning of the VM fails the test. Each class gets a working directory of its own, since short
# relative directory strings are listed against it. The JVM runs in the C.UTF-8 locale unless
# ENVIRONMENT gives other variables (NAME=value each). The JVM loads the test build of this
# build's library (VelmoraTesting, -Dvelmora.library.path), not the copy inside velmora.jar: the
# test support libraries link against that file, and the JVM must share its one loaded copy with
# them. java.library.path finds those support libraries. TIMEOUT is the test's time limit in
# seconds, by default VELMORA_JVM_TEST_TIMEOUT: a few times the slowest class's usual time on a
# loaded machine, so that a hang or a runaway walk fails the test by name within minutes.
#   velmora_add_jvm_test(NAME test CLASS class CLASS_PATH jars... CWD dir LABELS labels...
#                        [TIMEOUT seconds] [JVM_OPTIONS options...] [ENVIRONMENT variables...]
#                        [JAVA_HOME home])
# JAVA_HOME runs the test on that JDK instead of the build's (velmora_other_jdks lists them), with
# --enable-native-access=ALL-UNNAMED from JDK 22 on, as the README tells class-path applications.
find_jar(JUNIT_CONSOLE_JAR NAMES junit-platform-console-standalone PATHS /usr/share/java REQUIRED)
set(VELMORA_JVM_TEST_TIMEOUT 360 CACHE STRING "Default time limit of a JVM test, in seconds")

function(velmora_add_jvm_test)
  cmake_parse_arguments(ARG "" "NAME;CLASS;CWD;TIMEOUT;JAVA_HOME"
                        "CLASS_PATH;LABELS;JVM_OPTIONS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${VELMORA_JVM_TEST_TIMEOUT})
  endif()
  set(java ${Java_JAVA_EXECUTABLE})
  if(ARG_JAVA_HOME)
    set(java ${ARG_JAVA_HOME}/bin/java)
    velmora_jdk_major(${ARG_JAVA_HOME} major)
    if(major GREATER_EQUAL 22)
      list(PREPEND ARG_JVM_OPTIONS --enable-native-access=ALL-UNNAMED)
    endif()
  endif()
  if(NOT ARG_ENVIRONMENT)
    set(ARG_ENVIRONMENT "LC_ALL=C.UTF-8")
  endif()
  list(JOIN ARG_CLASS_PATH ":" class_path)
  file(MAKE_DIRECTORY ${ARG_CWD})
  add_test(NAME ${ARG_NAME}
           COMMAND ${java} -Xcheck:jni ${ARG_JVM_OPTIONS}
                   -Dvelmora.library.path=$<TARGET_FILE:VelmoraTesting>
                   -Djava.library.path=${CMAKE_LIBRARY_OUTPUT_DIRECTORY}
                   -jar ${JUNIT_CONSOLE_JAR} --disable-banner --details=tree --fail-if-no-tests
                   --class-path ${class_path} --select-class ${ARG_CLASS}
           WORKING_DIRECTORY ${ARG_CWD})
  set_tests_properties(${ARG_NAME} PROPERTIES
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "${ARG_ENVIRONMENT}"
    TIMEOUT ${ARG_TIMEOUT}
    FAIL_REGULAR_EXPRESSION "WARNING in native method|FATAL ERROR in native method|JNI local refs")
endfunction()

# The JDKs named in VELMORA_EXTRA_JDKS or found in /usr/lib/jvm, of a major version other than the
# build's, one per version, as "major|home" items: tests that must hold on every JDK installed
# run once more on each.
# The major version of the JDK in home (its release file), or nothing where it names none.
function(velmora_jdk_major home out)
  set(major "")
  if(EXISTS ${home}/bin/java AND EXISTS ${home}/release)
    file(STRINGS ${home}/release version_line REGEX "^JAVA_VERSION=")
    if(version_line MATCHES "JAVA_VERSION=\"(1\\.)?([0-9]+)")
      set(major ${CMAKE_MATCH_2})
    endif()
  endif()
  set(${out} ${major} PARENT_SCOPE)
endfunction()

set(VELMORA_EXTRA_JDKS "" CACHE STRING
    "JDK homes the tests also run on, beside those found in /usr/lib/jvm")
function(velmora_other_jdks out)
  file(GLOB folders LIST_DIRECTORIES true /usr/lib/jvm/*)
  set(found "")
  set(majors "")
  foreach(home IN LISTS VELMORA_EXTRA_JDKS folders)
    get_filename_component(home ${home} REALPATH)
    velmora_jdk_major(${home} major)
    if(NOT major OR major EQUAL Java_VERSION_MAJOR OR major IN_LIST majors)
      continue()
    endif()
    list(APPEND majors ${major})
    list(APPEND found "${major}|${home}")
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
