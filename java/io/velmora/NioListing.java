package io.velmora;

import java.io.IOException;
import java.nio.file.AccessDeniedException;
import java.nio.file.DirectoryIteratorException;
import java.nio.file.DirectoryStream;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.NotDirectoryException;
import java.nio.file.Path;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.FileTime;
import java.nio.file.attribute.PosixFileAttributes;
import java.nio.file.attribute.PosixFilePermission;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;

/**
 * A directory's listing made through NIO with the facts the native listing gives on this
 * platform. The API takes it when the native listing holds an entry whose name the platform's
 * encoding cannot decode, and for a Path whose string would name another file or none: NIO's
 * paths keep a name's bytes, so no entry is dropped and every path opens. It also tells why a native listing failed: it reads what the native listing reads, so
 * the first error it meets is NIO's account of the same failure.
 */
final class NioListing {
    /** Win32 file attribute bits, as the find functions and "dos:attributes" give them. */
    private static final int READONLY = 0x1;
    private static final int HIDDEN = 0x2;
    private static final int DIRECTORY = 0x10;

    private NioListing() {}

    /**
     * Lists the directory: one entry per name NIO reads, each path the directory string, the
     * separator where the native listing puts one, and the name as the native listing spells
     * it; each entry's {@link DirectoryEntry#path()} is NIO's, which keeps the name's bytes. An
     * entry removed between the read of its name and of its attributes is left out, as in the
     * native listing. Only a directory is opened: anything else is NotDirectoryException from
     * its attributes, since opening a FIFO waits for a writer and opening a device acts on it.
     */
    static List<DirectoryEntry> list(String directory, Path path) throws IOException {
        BasicFileAttributes attributes = null;
        try {
            attributes = Files.readAttributes(path, BasicFileAttributes.class);
        } catch (NoSuchFileException | AccessDeniedException e) {
            throw e;
        } catch (IOException e) {
            // The path leads nowhere (a name that is not a directory on the way, a loop of
            // links): the open below fails at once, with NIO's usual account of it.
        }
        if (attributes != null && !attributes.isDirectory()) {
            throw new NotDirectoryException(directory);
        }
        boolean windows = isWindows();
        String prefix = needsSeparator(directory, windows)
                ? directory + (windows ? '\\' : '/') : directory;
        List<DirectoryEntry> entries = new ArrayList<>();
        try (DirectoryStream<Path> stream = Files.newDirectoryStream(path)) {
            for (Path entryPath : stream) {
                String name = PlatformPaths.stringOf(entryPath.getFileName());
                if (windows && !isDirectlyInside(path, entryPath)) {
                    throw new FileSystemException(directory, null,
                            "holds a name that no Windows path names: " + entryPath);
                }
                DirectoryEntry entry = windows ? windowsEntry(prefix + name, entryPath)
                                               : posixEntry(prefix + name, name, entryPath);
                if (entry != null) {
                    entries.add(entry);
                }
            }
        } catch (DirectoryIteratorException e) {
            throw e.getCause();
        }
        return Collections.unmodifiableList(entries);
    }

    /**
     * Whether NIO's path of an entry is the directory's path and one name: on Windows NIO joins
     * the directory and the name the find functions report as strings, so a name holding a
     * separator (such as {@code ..\secret}, which Linux, a share or an archive tool can make)
     * would give a path into the parent folder or a sibling, and one holding a wildcard no path.
     */
    private static boolean isDirectlyInside(Path directory, Path entryPath) {
        Path name = entryPath.getFileName();
        try {
            return name != null && entryPath.equals(directory.resolve(name.toString()));
        } catch (InvalidPathException e) {
            return false;
        }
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
                name.startsWith("."), FileTimeRule.millis(attributes.lastModifiedTime()),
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
                (bits & HIDDEN) != 0,
                FileTimeRule.millis((FileTime) attributes.get("lastModifiedTime")),
                directory ? 0 : (Long) attributes.get("size"));
    }
}
