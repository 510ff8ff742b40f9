package io.velmora;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.DosFileAttributes;
import java.nio.file.attribute.FileTime;
import java.nio.file.attribute.PosixFileAttributes;
import java.nio.file.attribute.PosixFilePermission;
import java.util.concurrent.TimeUnit;

/**
 * One entry of a directory listing, made by the listings and walks of {@link VelmoraFiles}: its
 * path, three facts about it (writable, directory, hidden), its times and its size. Immutable;
 * two entries are equal when all of these are equal.
 *
 * <p>An entry is also the entry's {@link BasicFileAttributes}, so it drops into code written for
 * NIO. The listing tells which entries are themselves a regular file or a directory (on Linux
 * from the kind the directory keeps for each name, on Windows from the attributes it lists): for
 * those, {@link #isSymbolicLink()}, {@link #isRegularFile()} and {@link #isOther()} cost nothing.
 * What it cannot tell, those three facts of a link, a pipe, a socket or a device, and any entry's
 * file key, come from one attribute read of the entry itself, a link not followed
 * ({@code Files.readAttributes(path(), BasicFileAttributes.class, NOFOLLOW_LINKS)}), made on the
 * first call that needs it and kept: one system call more per entry that asks.
 *
 * <p>An entry of {@link VelmoraFiles#list(Path)} answers as NIO's attributes read without
 * following links: a symbolic link is a link ({@link #isSymbolicLink()}), never a directory or a
 * regular file, and its size, times and read-only flag are the link's own (on Linux its size is
 * the length of the path it holds). The listing marks which entries are links, and each link's
 * attributes are read once as it is listed (links alone: on Linux the listing gives a link's
 * target's facts, on Windows the link's own but a link to a directory's directory flag); they
 * answer its kind and file key too. Listed with
 * {@link java.nio.file.FileVisitOption#FOLLOW_LINKS}
 * ({@link VelmoraFiles#list(Path, java.nio.file.FileVisitOption...)}), a link's entry answers as
 * NIO's attributes read following it, its target's, except where that read fails (a missing
 * target, a loop): there it keeps the link's own. An entry that
 * {@link VelmoraFiles#walkFileTree} or {@link VelmoraFiles#walk} hands over carries the facts
 * {@code Files.walkFileTree} would read: for a regular file or a directory the listing's, which
 * are its own, its last-write, last-access and creation times among them (to the 100 ns of a
 * FILETIME, which is NIO's precision on Windows; on Linux NIO reads nanoseconds); for anything
 * else the attributes the walk read, of the link itself unless the walk follows links, so a link
 * is never a directory there, and its size and times are its own.
 */
public final class DirectoryEntry implements BasicFileAttributes {
    /**
     * Where an entry's facts came from, which decides what it may answer without a read and
     * whether VelmoraFiles.list reads its own: one origin for each way an entry is made.
     */
    private enum Origin {
        /**
         * A native listing found the entry itself to be a regular file or a directory (a walk
         * hands such an entry over as listed): its listed facts are its own and tell its kind.
         */
        PLAIN,
        /**
         * A native listing found a symbolic link, or told plain entries only (a class Velmora
         * without the link mark): its listed facts may be a link's target's.
         */
        LINK,
        /**
         * A native listing found a pipe, a socket or a device, told apart from links: never
         * itself a regular file, its listed facts its own.
         */
        OTHER,
        /** A native listing by a class Velmora that tells no kind (one built from the contract). */
        UNTOLD,
        /**
         * Listed through NIO, with the attributes it read of the entry itself and of a link's
         * target (relative to the directory it listed) where it read them.
         */
        NIO,
        /** A listed entry given the facts of the attributes read of it since (withFacts). */
        READ,
        /** Handed over by a walk with the attributes it read, whose times stand for its own. */
        WALKED
    }

    private final String path;
    private final String name;
    private final boolean writable;
    private final boolean directory;
    private final boolean hidden;
    private final long lastModifiedMillis;
    private final long size;
    /** The path NIO gave, which keeps the name's bytes; null when the string says it all. */
    private final Path filePath;
    private final Origin origin;
    /**
     * The entry's own attributes, read on first use (or given by a walk or a listing, a link's
     * target's where either followed it); NO_ATTRIBUTES when that read failed. Written at most
     * once per reading thread, always with an equal value.
     */
    private volatile BasicFileAttributes attributes;
    /**
     * A link's target's attributes, read by a listing through NIO relative to the directory it
     * listed (as it read the entry's own into attributes); null when it read none.
     */
    private final BasicFileAttributes listedTarget;
    /**
     * The listing's times as FILETIMEs (FileTimeRule), NO_TIMES when it gave none: then every
     * time is the last-write time in milliseconds.
     */
    private final long lastWriteTime;
    private final long lastAccessTime;
    private final long creationTime;

    /** The mark of an entry without the listing's full times. */
    static final long NO_TIMES = -1;

    private DirectoryEntry(String path, String name, Path filePath, Origin origin,
            boolean writable, boolean directory, boolean hidden, long lastModifiedMillis,
            long size, BasicFileAttributes attributes, BasicFileAttributes listedTarget,
            long lastWriteTime, long lastAccessTime, long creationTime) {
        if (path == null) {
            throw new NullPointerException("path");
        }
        this.path = path;
        this.name = name != null ? name : nameOf(path, PlatformFacts.WINDOWS);
        this.filePath = filePath;
        this.origin = origin;
        this.writable = writable;
        this.directory = directory;
        this.hidden = hidden;
        this.lastModifiedMillis = lastModifiedMillis;
        this.size = size;
        this.attributes = attributes;
        this.listedTarget = listedTarget;
        this.lastWriteTime = lastWriteTime;
        this.lastAccessTime = lastAccessTime;
        this.creationTime = creationTime;
    }

    /**
     * An entry of a native listing, which may tell its kind (kindListed): whether the entry is
     * plain (a regular file or a directory itself) and whether it may be a symbolic link; and
     * its times as FILETIMEs of the range (or NO_TIMES each).
     */
    static DirectoryEntry ofListing(String path, boolean writable, boolean directory,
            boolean hidden, long lastModifiedMillis, long size, boolean kindListed, boolean plain,
            boolean link, long lastWriteTime, long lastAccessTime, long creationTime) {
        Origin origin = !kindListed ? Origin.UNTOLD
                : plain             ? Origin.PLAIN
                : link              ? Origin.LINK
                                    : Origin.OTHER;
        return new DirectoryEntry(path, null, null, origin, writable, directory, hidden,
                lastModifiedMillis, size, null, null, lastWriteTime, lastAccessTime,
                creationTime);
    }

    /**
     * An entry listed through NIO with the attributes it read of the entry itself and, for a link
     * with a target, of that target (either null where not read): path() is NIO's own path,
     * which names the file whatever its name's bytes; pathString() is how that path reads as a
     * string.
     */
    static DirectoryEntry ofNio(String path, Path filePath, boolean writable, boolean directory,
            boolean hidden, FileTime lastWriteTime, FileTime lastAccessTime,
            FileTime creationTime, long size, BasicFileAttributes own,
            BasicFileAttributes target) {
        long lastWrite = FileTimeRule.intervals(lastWriteTime);
        return new DirectoryEntry(path, null, filePath, Origin.NIO, writable, directory, hidden,
                FileTimeRule.millisOf(lastWrite), size, own, target, lastWrite,
                FileTimeRule.intervals(lastAccessTime), FileTimeRule.intervals(creationTime));
    }

    /**
     * An entry handed over by a walk: its path, read-only and hidden flags as listed, the rest
     * from the attributes the walk read (of the link itself unless the walk follows links).
     */
    private static DirectoryEntry ofWalk(String path, String name, Path filePath,
            boolean writable, boolean hidden, BasicFileAttributes attributes) {
        boolean directory = attributes.isDirectory();
        return new DirectoryEntry(path, name, filePath, Origin.WALKED, writable, directory,
                hidden, FileTimeRule.millis(attributes.lastModifiedTime()),
                directory ? 0 : attributes.size(), attributes, null, NO_TIMES, NO_TIMES,
                NO_TIMES);
    }

    /** A listed entry as a walk hands it over, with the attributes the walk read. */
    DirectoryEntry withAttributes(Path entryPath, BasicFileAttributes read) {
        return ofWalk(path, name, entryPath, writable, hidden, read);
    }

    /**
     * Whether {@link VelmoraFiles#list(Path)} reads this listed entry's attributes: a symbolic
     * link, whose listed facts may be its target's (on Linux they are), or any entry of a listing
     * that cannot tell links from the rest. A regular file, a directory, a pipe, a socket or a
     * device that the listing told apart from links keeps its listed facts, which are its own.
     */
    boolean needsOwnFacts() {
        return origin == Origin.LINK || origin == Origin.UNTOLD || origin == Origin.NIO;
    }

    /**
     * The attributes a listing through NIO read as it listed the entry, relative to the directory
     * it listed: with follow a link's target's where it has one, else the entry's own; null when
     * the listing read none, and they must be read by path.
     */
    BasicFileAttributes listedAttributes(boolean follow) {
        BasicFileAttributes own = attributes;
        if (origin != Origin.NIO || own == null) {
            return null;
        }
        return follow && listedTarget != null ? listedTarget : own;
    }

    /**
     * The listed entry with the facts of the attributes read: of a link itself, or of its target
     * when read following it. Kind, size (0 for a directory) and the times at the listing's
     * 100 ns come from them, as do the read-only flag of POSIX or DOS attributes and the hidden
     * flag of DOS ones; the attributes answer the kind and the file key with no further read.
     */
    DirectoryEntry withFacts(BasicFileAttributes read) {
        boolean readWritable = writable;
        boolean readHidden = hidden;  // a leading dot, which a link's target does not change
        if (read instanceof DosFileAttributes) {
            readWritable = !((DosFileAttributes) read).isReadOnly();
            readHidden = ((DosFileAttributes) read).isHidden();
        } else if (read instanceof PosixFileAttributes) {
            readWritable = ((PosixFileAttributes) read).permissions()
                    .contains(PosixFilePermission.OWNER_WRITE);
        }
        boolean readDirectory = read.isDirectory();
        long lastWrite = FileTimeRule.intervals(read.lastModifiedTime());
        return new DirectoryEntry(path, name, filePath, Origin.READ, readWritable, readDirectory,
                readHidden, FileTimeRule.millisOf(lastWrite), readDirectory ? 0 : read.size(),
                read, null, lastWrite, FileTimeRule.intervals(read.lastAccessTime()),
                FileTimeRule.intervals(read.creationTime()));
    }

    /**
     * Whether the listing found the entry itself to be a regular file or a directory, whose
     * listed facts are then the ones NIO would read.
     */
    boolean isPlain() {
        return origin == Origin.PLAIN;
    }

    /** A plain listed entry as a walk hands it over: its listed facts, with the walk's path. */
    DirectoryEntry inWalk(Path entryPath) {
        return new DirectoryEntry(path, name, entryPath, Origin.PLAIN, writable, directory,
                hidden, lastModifiedMillis, size, null, null, lastWriteTime, lastAccessTime,
                creationTime);
    }

    /**
     * The entry's path made from its directory's, as NIO's walk makes it; the same path as
     * {@link #path()} for an entry listed from that directory, without parsing the string again.
     */
    Path pathIn(Path directory) {
        return filePath != null ? filePath : directory.resolve(name);
    }

    /**
     * The entry a walk hands over for the file it starts from, which no listing gave: its flags
     * as the listing would give them, from the attributes the walk read (POSIX or DOS ones where
     * the file system has them).
     */
    static DirectoryEntry ofStart(Path start, BasicFileAttributes read) {
        boolean writable = true;
        boolean hidden;
        if (read instanceof DosFileAttributes) {
            writable = !((DosFileAttributes) read).isReadOnly();
            hidden = ((DosFileAttributes) read).isHidden();
        } else {
            if (read instanceof PosixFileAttributes) {
                writable = ((PosixFileAttributes) read).permissions()
                        .contains(PosixFilePermission.OWNER_WRITE);
            }
            Path name = start.getFileName();
            hidden = name != null && name.toString().startsWith(".");
        }
        String path = start.toString();
        return ofWalk(path, null, start, writable, hidden, read);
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
     * Whether the entry may be written: false for read-only entries (on Windows the read-only
     * attribute, elsewhere the owner's write permission).
     *
     * @return true when the entry is not read-only
     */
    public boolean isWritable() {
        return writable;
    }

    /**
     * Whether the entry is a directory: never for a symbolic link, unless a listing or walk
     * followed it to a directory (see above).
     *
     * @return true for a directory
     */
    @Override
    public boolean isDirectory() {
        return directory;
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
     * The last-write time: as the listing gives it (on Windows and in the POSIX listing to the
     * 100 ns of a FILETIME), on an entry a walk read the attributes of, NIO's; to the
     * millisecond from a listing that gives no FILETIMEs (a class Velmora built from the
     * contract alone).
     *
     * @return the last-write time
     */
    @Override
    public FileTime lastModifiedTime() {
        if (origin == Origin.WALKED) {
            return attributes.lastModifiedTime();
        }
        return lastWriteTime != NO_TIMES ? FileTimeRule.fileTime(lastWriteTime)
                                         : FileTime.from(lastModifiedMillis, TimeUnit.MILLISECONDS);
    }

    /**
     * The last-access time, as {@link #lastModifiedTime()} gives the last-write time; from a
     * listing that gives no FILETIMEs the last-write time, which NIO gives for a time a file
     * system does not keep.
     *
     * @return the last-access time
     */
    @Override
    public FileTime lastAccessTime() {
        if (origin == Origin.WALKED) {
            return attributes.lastAccessTime();
        }
        return lastAccessTime != NO_TIMES ? FileTimeRule.fileTime(lastAccessTime)
                                          : lastModifiedTime();
    }

    /**
     * The creation time, as {@link #lastModifiedTime()} gives the last-write time (where the
     * file system keeps none, the last-write time, as NIO gives it); from a listing that gives
     * no FILETIMEs the last-write time.
     *
     * @return the creation time
     */
    @Override
    public FileTime creationTime() {
        if (origin == Origin.WALKED) {
            return attributes.creationTime();
        }
        return creationTime != NO_TIMES ? FileTimeRule.fileTime(creationTime)
                                        : lastModifiedTime();
    }

    /**
     * Whether the entry itself is a symbolic link, whatever it points at (a missing target
     * too). Unless the listing told, reads the entry's attributes on first use (see above);
     * false when that read fails, for example because the entry has been removed since it was
     * listed.
     *
     * @return true for a symbolic link
     */
    @Override
    public boolean isSymbolicLink() {
        if (origin == Origin.PLAIN) {
            return false;
        }
        BasicFileAttributes read = ownAttributes();
        return read != NO_ATTRIBUTES && read.isSymbolicLink();
    }

    /**
     * Whether the entry itself is a regular file: not a directory, a link, a pipe, a socket or a
     * device. Unless the listing told, reads the entry's attributes on first use (see above);
     * when that read fails, false for an entry the listing found not to be a regular file or a
     * directory itself (a link, a pipe), else whether it is not a directory.
     *
     * @return true for a regular file
     */
    @Override
    public boolean isRegularFile() {
        if (origin == Origin.PLAIN) {
            return !directory;
        }
        BasicFileAttributes read = ownAttributes();
        if (read != NO_ATTRIBUTES) {
            return read.isRegularFile();
        }
        // Only a listing that told no kind leaves a non-directory that may be a regular file.
        return !directory && (origin == Origin.UNTOLD || origin == Origin.NIO
                || origin == Origin.WALKED);
    }

    /**
     * Whether the entry itself is something other than a regular file, a directory or a link:
     * a pipe, a socket or a device. Unless the listing told, reads the entry's attributes on
     * first use (see above); false when that read fails.
     *
     * @return true for a pipe, socket, device and the like
     */
    @Override
    public boolean isOther() {
        if (origin == Origin.PLAIN) {
            return false;
        }
        BasicFileAttributes read = ownAttributes();
        return read != NO_ATTRIBUTES && read.isOther();
    }

    /**
     * The key NIO gives the file (on Linux its device and inode), or null where NIO has none: of
     * a link itself, or of its target when the listing or walk followed it. Reads the entry's
     * attributes on first use unless they were read as it was listed (see above); null when
     * that read fails.
     *
     * @return the file key, or null
     */
    @Override
    public Object fileKey() {
        BasicFileAttributes read = ownAttributes();
        return read != NO_ATTRIBUTES ? read.fileKey() : null;
    }

    /** The attributes read on first use and kept, NO_ATTRIBUTES when the read failed. */
    private BasicFileAttributes ownAttributes() {
        BasicFileAttributes read = attributes;
        if (read == null) {
            try {
                read = Files.readAttributes(path(), BasicFileAttributes.class,
                        LinkOption.NOFOLLOW_LINKS);
            } catch (IOException | InvalidPathException | SecurityException e) {
                read = NO_ATTRIBUTES;  // removed since, not readable, or a string naming no path
            }
            attributes = read;
        }
        return read;
    }

    /** The mark of a failed read: its methods are never called. */
    private static final BasicFileAttributes NO_ATTRIBUTES = new BasicFileAttributes() {
        @Override public FileTime lastModifiedTime() { throw new AssertionError(); }
        @Override public FileTime lastAccessTime() { throw new AssertionError(); }
        @Override public FileTime creationTime() { throw new AssertionError(); }
        @Override public boolean isRegularFile() { throw new AssertionError(); }
        @Override public boolean isDirectory() { throw new AssertionError(); }
        @Override public boolean isSymbolicLink() { throw new AssertionError(); }
        @Override public boolean isOther() { throw new AssertionError(); }
        @Override public long size() { throw new AssertionError(); }
        @Override public Object fileKey() { throw new AssertionError(); }
    };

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
    @Override
    public long size() {
        return size;
    }

    /**
     * Compares the parts of two entries, the last-write and creation times as they answer them:
     * an entry a walk read the attributes of gives NIO's times, the same file listed gives the
     * listing's, so the two are equal only where those times agree. Not compared: the
     * last-access time, which listing or reading the entry itself moves (a directory listed, a
     * link's target read), and the kind and file key, which an entry may read from the file
     * system on first use.
     *
     * @param other the object to compare with
     * @return true when other is a DirectoryEntry with the same path, facts, times and size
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
        return path.equals(that.path) && samePath(that) && writable == that.writable
                && directory == that.directory && hidden == that.hidden
                && lastModifiedMillis == that.lastModifiedMillis && size == that.size
                && lastModifiedTime().equals(that.lastModifiedTime())
                && creationTime().equals(that.creationTime());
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
            return false;  // a string that names no path
        }
    }

    /**
     * A hash code consistent with {@link #equals(Object)}.
     *
     * @return the hash code
     */
    @Override
    public int hashCode() {
        int flags = (writable ? 2 : 0) | (directory ? 4 : 0) | (hidden ? 16 : 0);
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
                + ", size=" + size + ", lastModified="
                + lastModifiedTime() + "]";
    }
}
