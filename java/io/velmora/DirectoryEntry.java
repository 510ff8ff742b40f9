package io.velmora;

import java.io.File;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.nio.file.attribute.FileTime;
import java.util.concurrent.TimeUnit;

/**
 * One entry of a directory listing: its path, five facts about it, its last-write time and its
 * size. Immutable; two entries are equal when all of these are equal.
 */
public final class DirectoryEntry {
    private final String path;
    private final String name;
    private final boolean exists;
    private final boolean writable;
    private final boolean directory;
    private final boolean file;
    private final boolean hidden;
    private final long lastModifiedMillis;
    private final long size;
    /** The path NIO gave, which keeps the name's bytes; null when the string says it all. */
    private final Path filePath;

    /**
     * Makes an entry from its parts, for example as test data; listings make their own.
     *
     * @param path the entry's path as a string
     * @param exists whether the entry exists
     * @param writable false for a read-only entry
     * @param directory whether the entry is a directory
     * @param file whether the entry is not a directory
     * @param hidden whether the entry is hidden
     * @param lastModifiedMillis last-write time in milliseconds since 1970-01-01 00:00 UTC
     * @param size size in bytes
     * @throws NullPointerException when path is null
     */
    public DirectoryEntry(String path, boolean exists, boolean writable, boolean directory,
            boolean file, boolean hidden, long lastModifiedMillis, long size) {
        if (path == null) {
            throw new NullPointerException("path");
        }
        this.path = path;
        this.name = nameOf(path, File.separatorChar == '\\');
        this.exists = exists;
        this.writable = writable;
        this.directory = directory;
        this.file = file;
        this.hidden = hidden;
        this.lastModifiedMillis = lastModifiedMillis;
        this.size = size;
        this.filePath = null;
    }

    /**
     * An entry listed through NIO: path() is NIO's own path, which names the file whatever its
     * name's bytes; pathString() is how that path reads as a string.
     */
    DirectoryEntry(String path, Path filePath, boolean writable, boolean directory,
            boolean hidden, long lastModifiedMillis, long size) {
        this.path = path;
        this.name = nameOf(path, File.separatorChar == '\\');
        this.exists = true;
        this.writable = writable;
        this.directory = directory;
        this.file = !directory;
        this.hidden = hidden;
        this.lastModifiedMillis = lastModifiedMillis;
        this.size = size;
        this.filePath = filePath;
    }

    /**
     * The entry's path: the directory as it was given to the listing, a separator where needed,
     * and the entry's name. Made from {@link #pathString()} on each call, except in a listing
     * that holds a name the platform's encoding cannot decode (see {@link VelmoraFiles}): there
     * every entry's path is the one NIO made, which keeps the name's bytes and so opens the
     * entry, while its string shows each undecodable sequence as U+FFFD. On Linux the path has
     * the UTF-8 bytes of the string, as the listing named the file, whatever the locale's
     * encoding (under LC_ALL=C, where {@code Paths.get("café")} fails, too).
     *
     * @return the path on the default file system
     * @throws InvalidPathException only for an entry made by hand whose string names no path
     *     (a NUL character, an unpaired surrogate)
     */
    public Path path() {
        return filePath != null ? filePath : PlatformPaths.pathOf(path);
    }

    /**
     * The entry's own name: the part of its path after the last separator (on Windows {@code \}
     * or {@code /}, or the colon of a drive-relative path such as {@code C:a.txt}; elsewhere
     * {@code /}). Taken from the path once, so sorting by it builds no {@link Path}.
     *
     * @return the name, for example {@code a.txt} for the path {@code /data/a.txt}
     */
    public String name() {
        return name;
    }

    /** The last element of a path string, by the separators of Windows or of POSIX. */
    static String nameOf(String path, boolean windows) {
        int start = path.lastIndexOf('/') + 1;
        if (windows) {
            start = Math.max(start, path.lastIndexOf('\\') + 1);
            if (start == 0 && path.length() >= 2 && path.charAt(1) == ':') {
                start = 2;
            }
        }
        return path.substring(start);
    }

    /**
     * The entry's path as the listing reported it (see {@link #path()}).
     *
     * @return the path as a string
     */
    public String pathString() {
        return path;
    }

    /**
     * Whether the entry exists: true for every entry of a listing.
     *
     * @return true when the entry exists
     */
    public boolean exists() {
        return exists;
    }

    /**
     * Whether the entry may be written: false for read-only entries (on Windows the read-only
     * attribute, elsewhere the owner's write permission).
     *
     * @return true when the entry is not read-only
     */
    public boolean isWritable() {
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
     * Whether the entry is not a directory: regular files, devices, pipes and so on.
     *
     * @return true for everything that is not a directory
     */
    public boolean isFile() {
        return file;
    }

    /**
     * Whether the entry is hidden (on Windows the hidden attribute, elsewhere a leading dot).
     *
     * @return true for a hidden entry
     */
    public boolean isHidden() {
        return hidden;
    }

    /**
     * The last-write time.
     *
     * @return the last-write time, to the millisecond
     */
    public FileTime lastModifiedTime() {
        return FileTime.from(lastModifiedMillis, TimeUnit.MILLISECONDS);
    }

    /**
     * The last-write time in milliseconds, as {@link java.io.File#lastModified()} gives it.
     *
     * @return milliseconds since 1970-01-01 00:00 UTC
     */
    public long lastModifiedMillis() {
        return lastModifiedMillis;
    }

    /**
     * The entry's size.
     *
     * @return the size in bytes; 0 for directories
     */
    public long size() {
        return size;
    }

    /**
     * Compares all parts of two entries.
     *
     * @param other the object to compare with
     * @return true when other is a DirectoryEntry with the same path, facts, time and size
     */
    @Override
    public boolean equals(Object other) {
        if (this == other) {
            return true;
        }
        if (!(other instanceof DirectoryEntry)) {
            return false;
        }
        DirectoryEntry that = (DirectoryEntry) other;
        return path.equals(that.path) && samePath(that) && exists == that.exists && writable == that.writable
                && directory == that.directory && file == that.file && hidden == that.hidden
                && lastModifiedMillis == that.lastModifiedMillis && size == that.size;
    }

    /**
     * Whether two entries with the same path string name the same file: an entry listed through
     * NIO keeps its name's bytes, which two undecodable names that read alike do not share.
     */
    private boolean samePath(DirectoryEntry that) {
        if (filePath == null && that.filePath == null) {
            return true;
        }
        try {
            return path().equals(that.path());
        } catch (InvalidPathException e) {
            return false;  // a string made by hand that names no path
        }
    }

    /**
     * A hash code consistent with {@link #equals(Object)}.
     *
     * @return the hash code
     */
    @Override
    public int hashCode() {
        int flags = (exists ? 1 : 0) | (writable ? 2 : 0) | (directory ? 4 : 0) | (file ? 8 : 0)
                | (hidden ? 16 : 0);
        int hash = path.hashCode();
        hash = 31 * hash + flags;
        hash = 31 * hash + (int) (lastModifiedMillis ^ (lastModifiedMillis >>> 32));
        return 31 * hash + (int) (size ^ (size >>> 32));
    }

    /**
     * A one-line description, for example {@code DirectoryEntry[/data/a.txt, file, writable,
     * size=12, lastModified=2024-05-01T10:00:00Z]}.
     *
     * @return the description
     */
    @Override
    public String toString() {
        return "DirectoryEntry[" + path + ", " + (directory ? "directory" : "file")
                + (writable ? ", writable" : ", read-only") + (hidden ? ", hidden" : "")
                + (exists ? "" : ", missing") + ", size=" + size + ", lastModified="
                + lastModifiedTime() + "]";
    }
}
