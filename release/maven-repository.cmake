# Writes the Maven repository bundle, velmora-<version>-maven.zip: the layout a Maven or Gradle
# build reads from a file:// repository, for the coordinates io.velmora:velmora:<version>.
#   io/velmora/velmora/<version>/velmora-<version>.pom, .jar, -sources.jar, -javadoc.jar
#   io/velmora/velmora/maven-metadata.xml
# each with .md5, .sha1, .sha256 and .sha512 beside it (the hex digest alone, as Maven writes
# them). The jars get the same normalisation as in the platform bundles (normalize-staging.cmake),
# so velmora-<version>.jar is byte for byte the velmora.jar of every bundle.
# Run in script mode through the MavenBundle.cmake a host build writes, which sets JAR_DIR (the
# folder with velmora.jar, velmora-sources.jar and velmora-javadoc.jar), POM, VERSION,
# CPACK_VELMORA_SOURCE_DIR, WORK (a scratch folder) and OUTPUT (the zip to write).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/source-date-epoch.cmake)

set(group_path io/velmora/velmora)
set(folder ${group_path}/${VERSION})
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/${folder})

set(artifacts "")
foreach(pair IN ITEMS "velmora.jar=.jar" "velmora-sources.jar=-sources.jar"
                      "velmora-javadoc.jar=-javadoc.jar")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 suffix)
  if(NOT EXISTS ${JAR_DIR}/${source})
    message(FATAL_ERROR "no ${JAR_DIR}/${source} for the Maven repository bundle")
  endif()
  set(target ${WORK}/${folder}/velmora-${VERSION}${suffix})
  file(COPY_FILE ${JAR_DIR}/${source} ${target})
  list(APPEND artifacts ${target})
endforeach()
execute_process(COMMAND strip-nondeterminism --timestamp ${VELMORA_SOURCE_DATE_EPOCH} ${artifacts}
                COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE ${POM} ${WORK}/${folder}/velmora-${VERSION}.pom)
list(APPEND artifacts ${WORK}/${folder}/velmora-${VERSION}.pom)

# Maven records when the metadata was last changed; the release's time keeps it reproducible.
set(ENV{SOURCE_DATE_EPOCH} ${VELMORA_SOURCE_DATE_EPOCH})
string(TIMESTAMP last_updated "%Y%m%d%H%M%S" UTC)
file(WRITE ${WORK}/${group_path}/maven-metadata.xml
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<metadata>
  <groupId>io.velmora</groupId>
  <artifactId>velmora</artifactId>
  <versioning>
    <latest>${VERSION}</latest>
    <release>${VERSION}</release>
    <versions>
      <version>${VERSION}</version>
    </versions>
    <lastUpdated>${last_updated}</lastUpdated>
  </versioning>
</metadata>
")
list(APPEND artifacts ${WORK}/${group_path}/maven-metadata.xml)

set(entries "")
foreach(artifact IN LISTS artifacts)
  foreach(algorithm IN ITEMS md5 sha1 sha256 sha512)
    string(TOUPPER ${algorithm} name)
    file(${name} ${artifact} digest)
    file(WRITE ${artifact}.${algorithm} "${digest}")
    file(RELATIVE_PATH entry ${WORK} ${artifact}.${algorithm})
    list(APPEND entries ${entry})
  endforeach()
  file(RELATIVE_PATH entry ${WORK} ${artifact})
  list(APPEND entries ${entry})
endforeach()
list(SORT entries)

get_filename_component(output_folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_folder})
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUTPUT} --format=zip -- ${entries}
                WORKING_DIRECTORY ${WORK} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND strip-nondeterminism --type zip --timestamp ${VELMORA_SOURCE_DATE_EPOCH}
                        ${OUTPUT}
                COMMAND_ERROR_IS_FATAL ANY)
