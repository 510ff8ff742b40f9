# JNI declarations for the Windows cross build: jni.h of the build machine's JDK (the same for
# every platform) together with our own Windows jni_md.h, which a Linux JDK does not ship.
find_path(VELMORA_JDK_INCLUDE_DIR jni.h
          HINTS $ENV{JAVA_HOME}/include
          PATHS /usr/lib/jvm/default-java/include
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(JNI_INCLUDE_DIRS ${VELMORA_JDK_INCLUDE_DIR} ${PROJECT_SOURCE_DIR}/platform/windows/jni)
