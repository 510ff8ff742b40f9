import java.time.Instant;

/**
 * One entry of a directory listing made by the native library Velmora: its full path, what kind
 * of entry it is, its last-write time and its size.
 *
 * <p>{@link #listFiles_native(String)} reads a whole directory in one native call. It returns
 * one object per entry in the order the file system lists them (the directory's own "." and ".."
 * left out), an empty array when the directory has no entries, and null when the directory
 * cannot be listed (missing, unreadable, not a directory, or a path too long, holding a NUL
 * character, or holding a character the system's ANSI code page lacks). The JVM's default
 * charset plays no part. It throws {@link OutOfMemoryError} when native memory for the listing
 * runs out.
 */
public final class Velmora {
    static {
        System.loadLibrary("Velmora");
    }

    private final String path;
    private final boolean exists;
    private final boolean writable;
    private final boolean directory;
    private final boolean file;
    private final boolean hidden;
    private final long lastModified;
    private final long length;

    /** Called by the native library with 0/1 flags; public so that callers can build test data. */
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
    }

    /** Lists one directory; see the class description for the results. */
    public static native Velmora[] listFiles_native(String directory);

    /** The directory given to the listing, a separator where needed, and the entry's name. */
    public String getPath() {
        return path;
    }

    public boolean exists() {
        return exists;
    }

    /** False for read-only entries. */
    public boolean canWrite() {
        return writable;
    }

    public boolean isDirectory() {
        return directory;
    }

    /** Everything that is not a directory. */
    public boolean isFile() {
        return file;
    }

    public boolean isHidden() {
        return hidden;
    }

    /** Last-write time in milliseconds since 1970-01-01 00:00 UTC. */
    public long lastModified() {
        return lastModified;
    }

    /** Size in bytes; 0 for directories. */
    public long length() {
        return length;
    }

    @Override
    public String toString() {
        return (directory ? "d" : "-") + (writable ? "w" : "r") + (hidden ? "h" : "-") + " "
                + length + " " + Instant.ofEpochMilli(lastModified) + " " + path;
    }

    /** Prints the listing of the directory named on the command line, one entry a line. */
    public static void main(String[] args) {
        if (args.length != 1) {
            System.err.println("usage: java Velmora DIRECTORY");
            System.exit(2);
        }
        Velmora[] entries = listFiles_native(args[0]);
        if (entries == null) {
            System.err.println("cannot list " + args[0]);
            System.exit(1);
        }
        StringBuilder out = new StringBuilder();
        for (Velmora entry : entries) {
            out.append(entry).append('\n');
        }
        System.out.print(out);
        System.out.println(entries.length + " entries");
    }
}
