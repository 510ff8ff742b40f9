package io.velmora;

import java.io.IOException;
import java.nio.file.DirectoryIteratorException;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.FileTime;
import java.nio.file.attribute.PosixFileAttributes;
import java.nio.file.attribute.PosixFilePermission;
import java.time.Instant;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;

/**
 * A directory's listing made through NIO with the facts the native listing gives on this
 * platform. The API takes it when the native listing holds an entry whose name the platform's
 * encoding cannot decode: NIO's paths keep a name's bytes, so no entry is dropped and every path
 * opens. It also tells why a native listing failed: it reads what the native listing reads, so
 * the first error it meets is NIO's account of the same failure.
 */
final class NioListing {
    /** Win32 file attribute bits, as the find functions and "dos:attributes" give them. */
    private static final int READONLY = 0x1;
    private static final int HIDDEN = 0x2;
    private static final int DIRECTORY = 0x10;
    /** FILETIME starts in 1601; the native listing never reports a time before that. */
    private static final long MILLIS_FROM_1601_TO_1970 = 11_644_473_600_000L;

    private NioListing() {}

    /**
     * Lists the directory: one entry per name NIO reads, each path the directory string, the
     * separator where the native listing puts one, and the name. An entry removed between the
     * read of its name and of its attributes is left out, as in the native listing.
     */
    static List<DirectoryEntry> list(String directory) throws IOException {
        boolean windows = isWindows();
        String prefix = needsSeparator(directory, windows)
                ? directory + (windows ? '\\' : '/') : directory;
        List<DirectoryEntry> entries = new ArrayList<>();
        try (DirectoryStream<Path> stream = Files.newDirectoryStream(Paths.get(directory))) {
            for (Path path : stream) {
                String name = path.getFileName().toString();
                DirectoryEntry entry = windows ? windowsEntry(prefix + name, path)
                                               : posixEntry(prefix + name, name, path);
                if (entry != null) {
                    entries.add(entry);
                }
            }
        } catch (DirectoryIteratorException e) {
            throw e.getCause();
        }
        return Collections.unmodifiableList(entries);
    }

    static boolean isWindows() {
        return System.getProperty("os.name", "").startsWith("Windows");
    }

    /**
     * The native listing's separator rule: none after an empty string, a string that already
     * ends with a separator, or (on Windows) a drive designator such as C:.
     */
    static boolean needsSeparator(String directory, boolean windows) {
        if (directory.isEmpty()) {
            return false;
        }
        char last = directory.charAt(directory.length() - 1);
        if (last == '/' || (windows && last == '\\')) {
            return false;
        }
        char drive = Character.toLowerCase(directory.charAt(0));
        return !(windows && directory.length() == 2 && last == ':' && drive >= 'a'
                && drive <= 'z');
    }

    /** As the stand-in of the find functions reports it: the target's facts, else the link's. */
    private static DirectoryEntry posixEntry(String pathString, String name, Path path)
            throws IOException {
        PosixFileAttributes attributes;
        try {
            attributes = Files.readAttributes(path, PosixFileAttributes.class);
        } catch (IOException e) {
            try {
                attributes = Files.readAttributes(path, PosixFileAttributes.class,
                        LinkOption.NOFOLLOW_LINKS);
            } catch (NoSuchFileException gone) {
                return null;
            }
        }
        boolean directory = attributes.isDirectory();
        return new DirectoryEntry(pathString, path,
                attributes.permissions().contains(PosixFilePermission.OWNER_WRITE), directory,
                name.startsWith("."), millis(attributes.lastModifiedTime()),
                directory ? 0 : attributes.size());
    }

    /** As the find functions report it: the entry itself, a link not followed. */
    private static DirectoryEntry windowsEntry(String pathString, Path path) throws IOException {
        Map<String, Object> attributes;
        try {
            attributes = Files.readAttributes(path, "dos:attributes,size,lastModifiedTime",
                    LinkOption.NOFOLLOW_LINKS);
        } catch (NoSuchFileException gone) {
            return null;
        }
        int bits = (Integer) attributes.get("attributes");
        boolean directory = (bits & DIRECTORY) != 0;
        return new DirectoryEntry(pathString, path, (bits & READONLY) == 0, directory,
                (bits & HIDDEN) != 0, millis((FileTime) attributes.get("lastModifiedTime")),
                directory ? 0 : (Long) attributes.get("size"));
    }

    /** Whole milliseconds, rounded down as the native listing rounds a FILETIME. */
    static long millis(FileTime time) {
        Instant instant = time.toInstant();
        long seconds = Math.min(Math.max(instant.getEpochSecond(),
                -MILLIS_FROM_1601_TO_1970 / 1000), Long.MAX_VALUE / 1000 - 1);
        long millis = seconds * 1000 + instant.getNano() / 1_000_000;
        return Math.max(millis, -MILLIS_FROM_1601_TO_1970);
    }
}
