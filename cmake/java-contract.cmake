# The constants the native library and its Java classes share (the layout of the builder's facts
# and their flag bits in Velmora.java, the path buffer in io/velmora/Listing.java) are declared
# once, in Java: javac -h writes them out as the C headers Velmora.h and io_velmora_Listing.h,
# which the native code includes. Each
# build makes them from the sources; the cross builds with the build machine's javac, found as the
# host build finds it.
# Target velmora_java_contract_headers: their folder, the headers made before whatever links it.
find_package(Java 17 REQUIRED COMPONENTS Development)

set(contract_dir ${CMAKE_BINARY_DIR}/java-contract)
set(contract_sources ${PROJECT_SOURCE_DIR}/java/Velmora.java
                     ${PROJECT_SOURCE_DIR}/java/io/velmora/Listing.java)
set(contract_headers ${contract_dir}/include/Velmora.h
                     ${contract_dir}/include/io_velmora_Listing.h)
# javac writes the headers anew each time; only changed ones are copied over the previous, so
# that a change elsewhere in the two classes recompiles no native code. -implicit:none: the
# classes they refer to are read from the sources for their types, and no class file is kept.
add_custom_command(
  OUTPUT ${contract_dir}/headers.stamp
  BYPRODUCTS ${contract_headers}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${contract_dir}/javac
  COMMAND ${Java_JAVAC_EXECUTABLE} --release 8 -encoding UTF-8 -implicit:none
          -sourcepath ${PROJECT_SOURCE_DIR}/java -h ${contract_dir}/javac/include
          -d ${contract_dir}/javac/classes ${contract_sources}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${contract_dir}/include
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${contract_dir}/javac/include/Velmora.h
          ${contract_dir}/javac/include/io_velmora_Listing.h ${contract_dir}/include
  COMMAND ${CMAKE_COMMAND} -E touch ${contract_dir}/headers.stamp
  DEPENDS ${contract_sources}
  COMMENT "Writing the Java contract's constants to C headers (javac -h)"
  VERBATIM)
add_custom_target(velmora_java_contract DEPENDS ${contract_dir}/headers.stamp)
# For the builds that name the headers' folder themselves (the fuzz target's clang command).
set(VELMORA_JAVA_CONTRACT_INCLUDE_DIR ${contract_dir}/include)
set(VELMORA_JAVA_CONTRACT_STAMP ${contract_dir}/headers.stamp)
add_library(velmora_java_contract_headers INTERFACE)
target_include_directories(velmora_java_contract_headers
                           INTERFACE ${VELMORA_JAVA_CONTRACT_INCLUDE_DIR})
add_dependencies(velmora_java_contract_headers velmora_java_contract)
