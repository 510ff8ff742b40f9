package io.velmora;

/**
 * What the API reads from the objects the native library makes. Implemented by class
 * {@code Velmora} (unnamed package) so that code of this package can read its entries without
 * reflection; applications use {@link DirectoryEntry} instead.
 */
public interface RawEntry {
    /**
     * The entry's path: the directory string as given, a separator unless it is empty, ends with
     * one or is a drive designator, the name.
     *
     * @return the path
     */
    String getPath();

    /**
     * Whether the entry exists; always true for a listed entry.
     *
     * @return true when it exists
     */
    boolean exists();

    /**
     * Whether the entry may be written: false for read-only entries.
     *
     * @return true when not read-only
     */
    boolean canWrite();

    /**
     * Whether the entry is a directory.
     *
     * @return true for a directory
     */
    boolean isDirectory();

    /**
     * Whether the entry is not a directory.
     *
     * @return true for everything that is not a directory
     */
    boolean isFile();

    /**
     * Whether the entry is hidden.
     *
     * @return true for a hidden entry
     */
    boolean isHidden();

    /**
     * The last-write time.
     *
     * @return milliseconds since 1970-01-01 00:00 UTC
     */
    long lastModified();

    /**
     * The size.
     *
     * @return the size in bytes; 0 for directories
     */
    long length();
}
