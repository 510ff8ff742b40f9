package io.velmora;

import java.io.IOException;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.AccessDeniedException;
import java.nio.file.FileSystemException;
import java.nio.file.FileSystems;
import java.nio.file.InvalidPathException;
import java.nio.file.NoSuchFileException;
import java.nio.file.NotDirectoryException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.ProviderMismatchException;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;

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
 * is listed may or may not be in the list. The first listing loads the native library (the
 * package's description says which); when that fails, it throws {@link UnsatisfiedLinkError}.
 * All methods are safe to call from several threads at once.
 */
public final class VelmoraFiles {
    /**
     * The longest directory string, in bytes of the platform's encoding, the library can list:
     * it appends a separator and a three-byte pattern within the 260 bytes of a Win32 path, or
     * elsewhere within the system's 4,096 (PATH_MAX).
     */
    static final int MAX_DIRECTORY_BYTES = NioListing.isWindows() ? 255 : 4091;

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
        Object[] raw = VelmoraClass.listFilesNative(directory);
        if (raw == null) {
            throw failure(directory);
        }
        DirectoryEntry[] entries = new DirectoryEntry[raw.length];
        for (int i = 0; i < raw.length; i++) {
            if (raw[i] == null) {
                // A name the platform's encoding cannot decode: NIO keeps its bytes.
                return NioListing.list(directory);
            }
            entries[i] = VelmoraClass.entry(raw[i]);
        }
        return Collections.unmodifiableList(Arrays.asList(entries));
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
}
