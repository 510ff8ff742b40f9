# Velmora.dll: the Windows form of the library. It runs inside the JVM's process and must need
# nothing there but the system's kernel, so it links neither a C nor a C++ runtime: kernel32 for
# the Win32 calls and the static libgcc for the compiler's own helpers (64-bit division and stack
# probes on i686), which import nothing. Its one export is named by a module-definition file.

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(velmora_arch i686)
  set(velmora_entry _DllMain@12)
else()
  set(velmora_arch x86_64)
  set(velmora_entry DllMain)
endif()

# Without a runtime there is no memcpy or memset, so the compiler must not turn loops into calls
# to them; a call that still appears fails the link instead of importing a runtime DLL.
target_compile_options(velmora_listing PRIVATE -fno-tree-loop-distribute-patterns)

target_sources(Velmora PRIVATE dll_main.cpp ${CMAKE_CURRENT_SOURCE_DIR}/exports-${velmora_arch}.def)
target_compile_options(Velmora PRIVATE -fno-exceptions -fno-rtti -fno-tree-loop-distribute-patterns)
target_link_libraries(Velmora PRIVATE velmora_warnings)
target_link_options(Velmora PRIVATE -nostdlib -Wl,--entry,${velmora_entry}
                    -Wl,--subsystem,windows)
target_link_libraries(Velmora PRIVATE kernel32 gcc)
# The JVM loads "Velmora.dll" for System.loadLibrary("Velmora"); no "lib" prefix, no import library.
set_target_properties(Velmora PROPERTIES PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX ".dll.a")
velmora_add_version_resource(Velmora FILE_NAME Velmora.dll
                             DESCRIPTION "Velmora directory listing library for Java (JNI)")
