package io.velmora;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.lang.invoke.MethodHandle;
import java.lang.invoke.MethodHandles;
import java.lang.invoke.MethodType;
import java.lang.reflect.Array;
import java.lang.reflect.UndeclaredThrowableException;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.AccessDeniedException;
import java.nio.file.FileSystemException;
import java.nio.file.FileSystemLoopException;
import java.nio.file.FileSystems;
import java.nio.file.FileVisitOption;
import java.nio.file.FileVisitResult;
import java.nio.file.FileVisitor;
import java.nio.file.InvalidPathException;
import java.nio.file.NoSuchFileException;
import java.nio.file.NotDirectoryException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.ProviderMismatchException;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Set;
import java.util.stream.Stream;

/**
 * Lists directories through the native library Velmora: one native call reads the whole
 * directory with every entry's kind, read-only and hidden flags, last-write time and size.
 *
 * <pre>{@code
 * for (DirectoryEntry entry : VelmoraFiles.list(Paths.get("C:\\data"))) {
 *     System.out.println(entry.path() + " " + entry.size());
 * }
 * }</pre>
 *
 * <p>A listing holds one entry per directory entry, in the order the file system lists them,
 * without the directory's own "." and "..". Each entry's path is the directory string, a
 * separator unless that string is empty, already ends with one ({@code \} or {@code /} on
 * Windows, {@code /} elsewhere) or is a drive designator such as {@code C:}, and the name: so
 * {@code "."} gives {@code ./a.txt} and {@code "C:\data\"} gives {@code C:\data\a.txt}.
 * (The original library added the separator only after strings longer than three bytes, which
 * made a short relative string such as {@code "ab"} a name prefix in the working directory.)
 * When the directory holds a name the platform's encoding cannot decode, the whole listing is
 * taken from NIO instead, with the same facts: no entry is left out, and each entry's
 * {@link DirectoryEntry#path()} is NIO's, which keeps the name's bytes and opens the entry. A
 * directory is listed whole or not at all: a read error before its end is an
 * {@link IOException}, never a shorter list. A symbolic link is one entry like any other,
 * never followed into; its
 * facts are those the platform's directory search gives (on Linux its target's, or its own when
 * the target is missing). The directory is read in one pass: an entry created or deleted while it
 * is listed may or may not be in the list. The first listing loads the native library (see
 * {@link NativeLibrary}); when that fails, it throws {@link UnsatisfiedLinkError}. All methods
 * are safe to call from several threads at once.
 */
public final class VelmoraFiles {
    /**
     * The longest directory string, in bytes of the platform's encoding, the library can list:
     * it appends a separator and a three-byte pattern within the 260 bytes of a Win32 path, or
     * elsewhere within the system's 4,096 (PATH_MAX).
     */
    static final int MAX_DIRECTORY_BYTES = NioListing.isWindows() ? 255 : 4091;

    /** Velmora.listFiles_native(String), typed to return the entries as RawEntry[]. */
    private static final MethodHandle LIST_FILES_NATIVE = findListFilesNative();

    private VelmoraFiles() {}

    /**
     * Lists a directory.
     *
     * @param directory the directory, a path of the default file system
     * @return the entries, an unmodifiable list; empty when the directory has none
     * @throws NoSuchFileException when the directory does not exist
     * @throws NotDirectoryException when the path names something that is not a directory
     * @throws AccessDeniedException when the directory may not be read, or its entries' facts
     *     may not (a directory that may be read but not searched)
     * @throws FileSystemException when the path cannot be handed to the platform (too long, or
     *     characters the platform's encoding cannot represent), or the directory cannot be read
     *     to its end (NIO's own exception where NIO meets the error too, such as an I/O error);
     *     {@link FileSystemException#getReason()} says which
     * @throws IOException for any other error of the file system while telling these apart
     * @throws ProviderMismatchException when the path belongs to another file system
     * @throws OutOfMemoryError when native memory for the listing runs out
     * @throws UnsatisfiedLinkError when the native library cannot be loaded
     */
    public static List<DirectoryEntry> list(Path directory) throws IOException {
        if (directory.getFileSystem() != FileSystems.getDefault()) {
            throw new ProviderMismatchException("not a path of the default file system: "
                    + directory);
        }
        return list(directory.toString());
    }

    /**
     * Lists the directory a string names, as {@link #list(Path)} does. The string is handed to
     * the platform as it is: a relative one is taken against the working directory, and the
     * entries' paths begin with it.
     *
     * @param directory the directory
     * @return the entries, an unmodifiable list; empty when the directory has none
     * @throws NoSuchFileException when the directory does not exist
     * @throws NotDirectoryException when the string names something that is not a directory
     * @throws AccessDeniedException when the directory may not be read, or its entries' facts
     *     may not (a directory that may be read but not searched)
     * @throws FileSystemException when the string cannot be handed to the platform (too long, a
     *     NUL character, or characters the platform's encoding cannot represent), or the
     *     directory cannot be read to its end (NIO's own exception where NIO meets the error
     *     too, such as an I/O error); {@link FileSystemException#getReason()} says which
     * @throws IOException for any other error of the file system while telling these apart
     * @throws NullPointerException when directory is null
     * @throws OutOfMemoryError when native memory for the listing runs out
     * @throws UnsatisfiedLinkError when the native library cannot be loaded
     */
    public static List<DirectoryEntry> list(String directory) throws IOException {
        if (directory == null) {
            throw new NullPointerException("directory");
        }
        // Before class Velmora is touched: a failed load then gives its own error every time,
        // never the NoClassDefFoundError of a class whose initialiser failed.
        NativeLibrary.load();
        RawEntry[] raw = listFilesNative(directory);
        if (raw == null) {
            throw failure(directory);
        }
        DirectoryEntry[] entries = new DirectoryEntry[raw.length];
        for (int i = 0; i < raw.length; i++) {
            if (raw[i] == null) {
                // A name the platform's encoding cannot decode: NIO keeps its bytes.
                return NioListing.list(directory);
            }
            entries[i] = new DirectoryEntry(raw[i]);
        }
        return Collections.unmodifiableList(Arrays.asList(entries));
    }

    /**
     * Walks a file tree as {@link java.nio.file.Files#walkFileTree(Path, Set, int, FileVisitor)}
     * does, with the same events in the same order and the same outcomes of
     * {@link FileVisitResult}, each directory listed by the native library in one call. The
     * attributes handed to the visitor are {@link DirectoryEntry DirectoryEntries}, read as NIO's
     * walk reads them: one attribute read per entry, of a link itself unless {@code options}
     * holds {@link FileVisitOption#FOLLOW_LINKS}, so a link is never followed without it (a link
     * to a directory is then visited as a file). With it, a link to a directory the walk is
     * already inside is handed to {@code visitFileFailed} with a
     * {@link FileSystemLoopException}. A directory that cannot be listed is handed to
     * {@code visitFileFailed} with the listing's exception; since a directory is listed whole
     * when the walk reaches it, {@code postVisitDirectory} always gets null, and changes the
     * visitor makes to a directory's entries in its {@code preVisitDirectory} are not seen.
     *
     * <p>Read-ahead: while the visitor works, directories the walk reaches next are listed, and
     * their entries' attributes read, on a few daemon threads, at most 32 directories ahead; the
     * visitor is still called on this thread, in the order above. The system property
     * {@code velmora.walk.threads} sets how many threads list ahead (by default the processors,
     * at most 4); 1 lists on this thread only. The walk's end, {@code TERMINATE} and an exception
     * from the visitor stop the threads, and this method returns or throws after each has ended.
     * A listing read ahead is used only while its directory's last-write time is unchanged; an
     * entry's attributes may be read before the visitor reaches it.
     *
     * @param start the file to start from
     * @param options FOLLOW_LINKS to follow links
     * @param maxDepth the most levels of directories to visit; 0 visits the start only
     * @param visitor the visitor
     * @return the start
     * @throws IllegalArgumentException when maxDepth is negative
     * @throws IOException when the visitor throws one
     * @throws ProviderMismatchException when the start belongs to another file system
     * @throws UnsatisfiedLinkError when the native library cannot be loaded
     */
    public static Path walkFileTree(Path start, Set<FileVisitOption> options, int maxDepth,
            FileVisitor<? super Path> visitor) throws IOException {
        Walker.walkFileTree(start, options, maxDepth, visitor);
        return start;
    }

    /**
     * Walks a file tree as {@link java.nio.file.Files#walk(Path, int, FileVisitOption...)}
     * does: a lazy stream of the entries {@link #walkFileTree} hands its visitor, in the same
     * order, starting with the start's own. An entry that cannot be read or listed, and a loop
     * when following links, is thrown as an {@link UncheckedIOException} from the stream's
     * operation that reaches it. Directories are read ahead as {@link #walkFileTree} reads
     * them; close the stream (try-with-resources) to stop the reading threads and wait for
     * their end (a stream left open keeps them until they have had nothing to do for five
     * seconds).
     *
     * @param start the file to start from
     * @param maxDepth the most levels of directories to visit; 0 gives the start only
     * @param options FOLLOW_LINKS to follow links
     * @return the stream; close it when done
     * @throws IllegalArgumentException when maxDepth is negative
     * @throws IOException when the start cannot be read
     * @throws ProviderMismatchException when the start belongs to another file system
     * @throws UnsatisfiedLinkError when the native library cannot be loaded
     */
    public static Stream<DirectoryEntry> walk(Path start, int maxDepth, FileVisitOption... options)
            throws IOException {
        return Walker.stream(start, maxDepth, options);
    }

    private static RawEntry[] listFilesNative(String directory) {
        try {
            return (RawEntry[]) LIST_FILES_NATIVE.invokeExact(directory);
        } catch (RuntimeException | Error e) {
            throw e;
        } catch (Throwable e) {
            // The native method declares no checked exception.
            throw new UndeclaredThrowableException(e);
        }
    }

    /**
     * The charset the library encodes a directory string in, whatever the JVM's default charset:
     * on Windows the ANSI code page, which the JVM names in sun.jnu.encoding; elsewhere UTF-8.
     */
    static Charset platformCharset() {
        if (System.getProperty("os.name", "").startsWith("Windows")) {
            String name = System.getProperty("sun.jnu.encoding");
            try {
                if (name != null) {
                    return Charset.forName(name);
                }
            } catch (IllegalArgumentException e) {
                // An unknown name: the default charset is the best guess left.
            }
            return Charset.defaultCharset();
        }
        return StandardCharsets.UTF_8;
    }

    /**
     * Why a directory could not be listed, after the library said only that it could not. The
     * reasons that lie in the string itself come first; then the directory is read once through
     * NIO as the library reads it, names and facts, whose exception tells missing, not a
     * directory, not readable and an I/O error apart. When NIO reads it whole, the error was one
     * NIO did not meet (a read that failed once, say).
     */
    static IOException failure(String directory) {
        if (directory.indexOf('\0') >= 0) {
            return new FileSystemException(directory, null, "the path holds a NUL character");
        }
        // The library takes no string with a character its code page cannot hold exactly (an
        // unpaired surrogate in any): a '?' in its place would be a wildcard of the search.
        Charset charset = platformCharset();
        if (!charset.newEncoder().canEncode(directory)) {
            return new FileSystemException(directory, null, "the path holds characters that "
                    + charset + ", the platform's encoding, cannot represent");
        }
        int bytes = directory.getBytes(charset).length;
        if (bytes > MAX_DIRECTORY_BYTES) {
            return new FileSystemException(directory, null, "the path is too long: " + bytes
                    + " bytes, the listing takes at most " + MAX_DIRECTORY_BYTES);
        }
        try {
            Paths.get(directory);
        } catch (InvalidPathException e) {
            return new FileSystemException(directory, null,
                    "the path cannot be named on this platform: " + e.getReason());
        }
        try {
            NioListing.list(directory);
        } catch (IOException e) {
            return e;  // NoSuchFileException, NotDirectoryException, AccessDeniedException, ...
        }
        return new FileSystemException(directory, null,
                "the directory could not be read to its end");
    }

    private static MethodHandle findListFilesNative() {
        try {
            // Velmora lives in the unnamed package, which code in a named package cannot name;
            // it is looked up once, without running its static initialiser: the first listing
            // runs it, so a library that cannot be loaded shows as that call's error.
            Class<?> velmora = Class.forName("Velmora", false, VelmoraFiles.class.getClassLoader());
            Class<?> velmoraArray = Array.newInstance(velmora, 0).getClass();
            MethodHandle listFiles = MethodHandles.publicLookup().findStatic(velmora,
                    "listFiles_native", MethodType.methodType(velmoraArray, String.class));
            return listFiles.asType(MethodType.methodType(RawEntry[].class, String.class));
        } catch (ReflectiveOperationException e) {
            NoClassDefFoundError error = new NoClassDefFoundError(
                    "class Velmora with listFiles_native(String), from velmora.jar");
            error.initCause(e);
            throw error;
        }
    }
}
