/**
 * Directory listings through the native library Velmora, for applications in named packages.
 *
 * <p>{@link io.velmora.VelmoraFiles#list(java.nio.file.Path)} reads a whole directory in one native
 * call and returns its entries as {@link io.velmora.DirectoryEntry} values. The library itself
 * travels inside velmora.jar for 32- and 64-bit Windows and for Linux x86-64, and is loaded the
 * first time a listing is made, from the first of these that applies:
 *
 * <ol>
 *   <li>the file named by the system property {@code velmora.library.path}, when it is set;
 *       it must be an absolute path;
 *   <li>the library velmora.jar carries for this operating system and architecture, at
 *       {@code io/velmora/native/PLATFORM/FILE} with its SHA-256 in {@code FILE.sha256} beside
 *       it. A copy kept in the user's cache, {@code CACHE/SHA256/FILE}, is loaded when it passes
 *       its check: the folder and those above it are the user's alone (as below), and the file
 *       is a regular file of the user's that nobody else may write, of the size and CRC-32 the
 *       jar's entry records. CACHE is the folder named by the system property
 *       {@code velmora.cachedir}, else {@code %LOCALAPPDATA%\velmora} on Windows, else
 *       {@code $XDG_CACHE_HOME/velmora} or {@code ~/.cache/velmora}; the system property
 *       {@code velmora.library.cache=false} turns the cache off. Otherwise the jar's copy is
 *       checked against that SHA-256 and written into the cache (a temporary file moved onto
 *       the name), or, where the cache is off or cannot be used, written into a new directory
 *       {@code velmora-native-*} that only the current user may read or write, under the folder
 *       named by the system property {@code velmora.tmpdir} or else under
 *       {@code java.io.tmpdir}, and loaded from there by its absolute path. Nothing is written
 *       into a folder where another user could rename entries: that folder and each one above
 *       it on its real path must belong to root or the current user and be writable by nobody
 *       else unless sticky (on Windows: the folder is the user's and its access list lets
 *       nobody else write). Where the platform allows, the file and its directory go as soon as
 *       it is loaded; on Windows, where a loaded library cannot be deleted, the next load
 *       removes the directories that earlier runs of this user left and no longer use,
 *       following no link. Each class loader that loads velmora.jar extracts and loads a copy
 *       of its own, and lets go of it when it is collected. When that copy cannot be written or
 *       loaded, {@code System.loadLibrary("Velmora")} is tried before giving up only when the
 *       system property {@code velmora.library.fallback} is {@code true}, since the file it
 *       finds is not checked;
 *   <li>{@code System.loadLibrary("Velmora")}, which searches {@code java.library.path}, when
 *       the jar holds no library for this platform.
 * </ol>
 *
 * <p>Each failure is an {@link java.lang.UnsatisfiedLinkError} naming the file tried and why it
 * failed, with the likely cause (a folder other users could rename entries in, a folder on a
 * file system mounted {@code noexec}, a folder whose path this JVM cannot hand to Windows, a
 * file system without access lists, a JVM that refuses native access, a library file another
 * class loader holds) and the settings that get around it. A library whose SHA-256 differs from
 * the recorded one is never loaded. Once loading has failed, every later listing gives the same
 * error; a load that an interrupt of its thread broke is not remembered, and a first listing on
 * an interrupted thread loads the library and leaves the interrupt flag set.
 *
 * <p>On JDK 22 and later, loading a library is native access, which the JVM grants code on the
 * class path with {@code --enable-native-access=ALL-UNNAMED} (from JDK 24 it warns without it,
 * and refuses with {@code --illegal-native-access=deny}); {@code java -jar velmora.jar} has it
 * from the jar's manifest.
 */
package io.velmora;
