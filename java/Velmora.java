import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;

/**
 * One entry of a directory listing made by the native library Velmora: its full path, what kind
 * of entry it is, its last-write time and its size.
 *
 * <p>{@link #listFiles_native(String)} reads a whole directory in one native call. It returns
 * one object per entry in the order the file system lists them (the directory's own "." and ".."
 * left out), an empty array when the directory has no entries, and null when the directory
 * cannot be listed (missing, unreadable, not a directory, a path too long, holding a NUL
 * character, or holding a character the system's ANSI code page lacks, or a read error before
 * the end of the directory: a directory is never reported shorter than it is). An element is
 * null where an entry's path is not a valid sequence of the code page (on Linux, a name that is
 * not valid UTF-8), so that no path names something else. Each path is the directory string, a
 * separator unless the string is empty, already ends with one or is a drive designator such as
 * {@code C:}, and the name. The JVM's default charset plays no part. It throws
 * {@link OutOfMemoryError} when native memory for the listing runs out.
 *
 * <p>The library is loaded when the class is initialised, as the description of package
 * io.velmora says: the file named by {@code -Dvelmora.library.path}, else the copy inside
 * velmora.jar for this platform, else {@code System.loadLibrary("Velmora")}. Code in a named
 * package lists directories through {@link io.velmora.VelmoraFiles}, which cannot refer to this
 * class.
 */
public final class Velmora {
    static {
        loadLibrary();
    }

    private final String path;
    private final boolean exists;
    private final boolean writable;
    private final boolean directory;
    private final boolean file;
    private final boolean hidden;
    private final long lastModified;
    private final long length;
    private final boolean plain;
    /**
     * Whether the listing found the entry itself to be a symbolic link, for the API's own facts
     * of a link; false for an object made with the public constructor. No part of this class's
     * contract.
     */
    private final boolean link;
    /**
     * The listing's FILETIMEs (100 ns intervals since 1601-01-01 UTC, read unsigned) of an
     * element of a listing, which the API's walk hands on at their precision; 0 for an object
     * made with the public constructor. No part of this class's contract.
     */
    private final long lastWriteTime;
    private final long lastAccessTime;
    private final long creationTime;

    /**
     * Called by the native library with 0/1 flags; public so that callers can build test data.
     *
     * @param path the entry's path
     * @param exists 1 when the entry exists
     * @param writable 0 for a read-only entry
     * @param directory 1 for a directory
     * @param file 1 for everything that is not a directory
     * @param hidden 1 for a hidden entry
     * @param lastModified last-write time in milliseconds since 1970-01-01 00:00 UTC
     * @param length size in bytes
     */
    public Velmora(String path, int exists, int writable, int directory, int file, int hidden,
            long lastModified, long length) {
        this.path = path;
        this.exists = exists != 0;
        this.writable = writable != 0;
        this.directory = directory != 0;
        this.file = file != 0;
        this.hidden = hidden != 0;
        this.lastModified = lastModified;
        this.length = length;
        this.plain = false;
        this.link = false;
        this.lastWriteTime = 0;
        this.lastAccessTime = 0;
        this.creationTime = 0;
    }

    /**
     * An element of a listing, which knows whether the entry is plain (see isPlain()) or a
     * symbolic link, and its three FILETIMEs; the last-write time in milliseconds is the
     * last-write FILETIME's, rounded down before the epoch is shifted, as the library gives it
     * to the public constructor.
     */
    private Velmora(String path, int flags, long lastWriteTime, long length, long lastAccessTime,
            long creationTime) {
        this.path = path;
        this.exists = (flags & FLAG_EXISTS) != 0;
        this.writable = (flags & FLAG_WRITABLE) != 0;
        this.directory = (flags & FLAG_DIRECTORY) != 0;
        this.file = (flags & FLAG_FILE) != 0;
        this.hidden = (flags & FLAG_HIDDEN) != 0;
        this.lastModified = Long.divideUnsigned(lastWriteTime, 10_000) - MILLIS_FROM_1601_TO_1970;
        this.length = length;
        this.plain = (flags & FLAG_PLAIN) != 0;
        this.link = (flags & FLAG_LINK) != 0;
        this.lastWriteTime = lastWriteTime;
        this.lastAccessTime = lastAccessTime;
        this.creationTime = creationTime;
    }

    private static final long MILLIS_FROM_1601_TO_1970 = 11_644_473_600_000L;

    /**
     * Makes the elements of one listing; the native library calls it once per listing, so that
     * no element costs a call through JNI. The elements' paths lie back to back in
     * {@code paths}; each element has five longs in {@code facts}: a head, the last-write
     * FILETIME, the size, the last-access FILETIME and the creation FILETIME (each FILETIME's 64
     * bits as they are). The head is -1 for a null element, else the path's length in chars
     * shifted left by 8, or'd with the constructor's five flags as bits 0 to 4 in its order,
     * bit 5 for a plain entry (see {@link #isPlain()}) and bit 6 for a symbolic link. A class
     * without this method gets its elements made one by one through JNI instead.
     */
    private static Velmora[] buildListing(char[] paths, long[] facts) {
        Velmora[] entries = new Velmora[facts.length / FACTS_PER_ENTRY];
        int offset = 0;
        for (int i = 0, f = 0; i < entries.length; i++, f += FACTS_PER_ENTRY) {
            long head = facts[f + FACT_HEAD];
            if (head == NULL_ENTRY) {
                continue;
            }
            int length = (int) (head >>> PATH_UNITS_SHIFT);
            entries[i] = new Velmora(new String(paths, offset, length),
                    (int) head & ((1 << PATH_UNITS_SHIFT) - 1), facts[f + FACT_LAST_WRITE],
                    facts[f + FACT_SIZE], facts[f + FACT_LAST_ACCESS], facts[f + FACT_CREATION]);
            offset += length;
        }
        return entries;
    }

    // The layout of buildListing's facts. The native library is compiled against these very
    // constants (javac -h writes them to its header Velmora.h), so the two sides cannot differ.
    private static final int FACTS_PER_ENTRY = 5;
    private static final int FACT_HEAD = 0;
    private static final int FACT_LAST_WRITE = 1;
    private static final int FACT_SIZE = 2;
    private static final int FACT_LAST_ACCESS = 3;
    private static final int FACT_CREATION = 4;
    /** A head is the path's length in chars shifted left by this, or'd with the flags below. */
    private static final int PATH_UNITS_SHIFT = 8;
    /** The head of a null element. */
    private static final long NULL_ENTRY = -1;
    // The public constructor's five flags, in its order, the plain entry's and the link's.
    private static final int FLAG_EXISTS = 1;
    private static final int FLAG_WRITABLE = 2;
    private static final int FLAG_DIRECTORY = 4;
    private static final int FLAG_FILE = 8;
    private static final int FLAG_HIDDEN = 16;
    private static final int FLAG_PLAIN = 32;
    private static final int FLAG_LINK = 64;

    /**
     * Lists one directory; see the class description for the results.
     *
     * @param directory the directory, as the platform takes it
     * @return the entries, or null when the directory cannot be listed
     */
    public static native Velmora[] listFiles_native(String directory);

    /**
     * The directory given to the listing, a separator unless it is empty, ends with one or is a
     * drive designator, and the entry's name.
     *
     * @return the path
     */
    public String getPath() {
        return path;
    }

    /**
     * Whether the entry exists: true for a listed entry.
     *
     * @return true when it exists
     */
    public boolean exists() {
        return exists;
    }

    /**
     * False for read-only entries.
     *
     * @return true when the entry is not read-only
     */
    public boolean canWrite() {
        return writable;
    }

    /**
     * Whether the entry is a directory.
     *
     * @return true for a directory
     */
    public boolean isDirectory() {
        return directory;
    }

    /**
     * Everything that is not a directory.
     *
     * @return true for everything that is not a directory
     */
    public boolean isFile() {
        return file;
    }

    /**
     * Whether the entry is hidden.
     *
     * @return true for a hidden entry
     */
    public boolean isHidden() {
        return hidden;
    }

    /**
     * Last-write time.
     *
     * @return milliseconds since 1970-01-01 00:00 UTC
     */
    public long lastModified() {
        return lastModified;
    }

    /**
     * Size.
     *
     * @return size in bytes; 0 for directories
     */
    public long length() {
        return length;
    }

    /**
     * Whether the listing found the entry itself to be a regular file or a directory: not a
     * symbolic link or other reparse point, and not a pipe, socket or device. The flags, time and
     * size of a plain entry are then its own, and {@link #isFile()} means a regular file. False
     * where the listing cannot tell (an object made with the public constructor), which says
     * nothing about the entry.
     *
     * @return true for an entry known to be a regular file or a directory
     */
    public boolean isPlain() {
        return plain;
    }

    /**
     * Kind, read-only, hidden, size, time and path on one line.
     *
     * @return for example {@code -w- 12 2024-05-01T10:00:00Z /data/a.txt}
     */
    // What the API reads of an element beyond the contract's getters (through VelmoraAccess);
    // none of it is part of this class's contract.

    boolean isLink() {
        return link;
    }

    long lastWriteTime() {
        return lastWriteTime;
    }

    long lastAccessTime() {
        return lastAccessTime;
    }

    long creationTime() {
        return creationTime;
    }

    @Override
    public String toString() {
        return VelmoraCommandLine.line(directory, writable, hidden, length, lastModified, path);
    }

    /**
     * Prints the listing of the directory named on the command line, one entry a line
     * ({@code java -jar velmora.jar DIRECTORY}); {@code --help} says what the columns mean,
     * {@code --version} prints the version. Ends with status 0 when the directory was listed,
     * 1 when it could not be (the reason on standard error), 2 on wrong usage. As
     * {@code java -jar velmora.jar} runs it, but with the library loaded first, since this
     * class loads it (the jar's program, {@code VelmoraCommandLine}, answers {@code --help}
     * and {@code --version} without it).
     *
     * @param args the directory, or an option
     */
    public static void main(String[] args) {
        VelmoraCommandLine.main(args);
    }

    /**
     * Runs the loader of package io.velmora, which is not public: it is no part of the API, and
     * Java has no access between two packages short of that. Reflection may open it, as both
     * come from the same jar and so the same class loader and module.
     */
    private static void loadLibrary() {
        try {
            Method load = Class.forName("io.velmora.NativeLibrary", true,
                    Velmora.class.getClassLoader()).getDeclaredMethod("load");
            load.setAccessible(true);
            load.invoke(null);
        } catch (InvocationTargetException e) {
            Throwable cause = e.getCause();
            if (cause instanceof Error) {
                throw (Error) cause;  // the UnsatisfiedLinkError of a failed load
            }
            throw (RuntimeException) cause;
        } catch (ReflectiveOperationException e) {
            NoClassDefFoundError error =
                    new NoClassDefFoundError("io.velmora.NativeLibrary.load(), from velmora.jar");
            error.initCause(e);
            throw error;
        }
    }
}
