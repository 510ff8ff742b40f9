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
import java.nio.file.SecureDirectoryStream;
import java.nio.file.attribute.FileTime;
import java.nio.file.attribute.PosixFileAttributeView;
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
 * paths keep a name's bytes, so no entry is dropped and every path opens. It also tells why a
 * native listing failed: it reads what the native listing reads, so the first error it meets
 * is NIO's account of the same failure.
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
     * it; each entry's {@link DirectoryEntry#path()} is NIO's, which keeps the name's bytes. Only
     * a directory is ever opened, and never by a step that could block: elsewhere than on
     * Windows the path opened is {@code directory/.}, which nothing but a directory satisfies
     * (a FIFO, a socket or a device fails at once with NotDirectoryException, and is never
     * opened: opening a FIFO would wait for a writer, or take a waiting writer's bytes). The
     * entries' attributes are read relative to the directory stream opened
     * ({@link SecureDirectoryStream}), so one listing is one directory even while the path is
     * made to name another meanwhile; an entry removed between the read of its name and of its
     * attributes is left out, as in the native listing. Windows gives no such stream: there the
     * attributes are read by path, and a directory replaced while it is listed can give entries
     * of both.
     */
    static List<DirectoryEntry> list(String directory, Path path) throws IOException {
        boolean windows = PlatformFacts.WINDOWS;
        String prefix = needsSeparator(directory, windows)
                ? directory + (windows ? '\\' : '/') : directory;
        List<DirectoryEntry> entries = new ArrayList<>();
        try (DirectoryStream<Path> stream = open(directory, path, windows)) {
            SecureDirectoryStream<Path> secure = stream instanceof SecureDirectoryStream
                    ? (SecureDirectoryStream<Path>) stream : null;
            for (Path listed : stream) {
                if (windows && !isDirectlyInside(path, listed)) {
                    throw new FileSystemException(directory, null,
                            "holds a name that no Windows path names: " + listed);
                }
                Path name = listed.getFileName();
                Path entryPath = path.resolve(name);
                String nameString = PlatformPaths.stringOf(name);
                DirectoryEntry entry = windows ? windowsEntry(prefix + nameString, entryPath)
                        : posixEntry(prefix + nameString, nameString, entryPath, secure, name);
                if (entry != null) {
                    entries.add(entry);
                }
            }
        } catch (DirectoryIteratorException e) {
            throw windows ? e.getCause() : naming(e.getCause(), directory);
        }
        return Collections.unmodifiableList(entries);
    }

    /**
     * The directory's stream, opened through {@code path/.} where a FIFO could stand in its
     * place; NIO's exception for a path that is missing, not a directory or not readable names
     * the directory as given.
     */
    private static DirectoryStream<Path> open(String directory, Path path, boolean windows)
            throws IOException {
        if (windows) {
            return Files.newDirectoryStream(path);
        }
        try {
            return Files.newDirectoryStream(path.resolve("."));
        } catch (FileSystemException e) {
            throw naming(e, directory);
        }
    }

    /**
     * The same failure of the file system, told of the directory string rather than of the
     * {@code directory/.} opened.
     */
    private static IOException naming(IOException failure, String directory) {
        if (!(failure instanceof FileSystemException)) {
            return failure;
        }
        FileSystemException e = (FileSystemException) failure;
        FileSystemException named;
        if (e instanceof NoSuchFileException) {
            named = new NoSuchFileException(directory);
        } else if (e instanceof NotDirectoryException) {
            named = new NotDirectoryException(directory);
        } else if (e instanceof AccessDeniedException) {
            named = new AccessDeniedException(directory);
        } else if (e.getClass() == FileSystemException.class) {
            named = new FileSystemException(directory, e.getOtherFile(), e.getReason());
        } else {
            return e;
        }
        named.initCause(e);
        return named;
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

    /**
     * As the stand-in of the find functions reports it: the target's facts, else the link's;
     * read relative to the open directory where the stream allows it. The entry keeps both reads
     * (the link's own and its target's), which VelmoraFiles.list answers from. Null when the
     * entry is gone.
     */
    private static DirectoryEntry posixEntry(String pathString, String name, Path path,
            SecureDirectoryStream<Path> directory, Path relative) throws IOException {
        PosixFileAttributes own;
        try {
            own = posixAttributes(path, directory, relative, LinkOption.NOFOLLOW_LINKS);
        } catch (NoSuchFileException gone) {
            return null;
        }
        PosixFileAttributes target = null;
        if (own.isSymbolicLink()) {
            try {
                target = posixAttributes(path, directory, relative);
            } catch (IOException e) {
                // A missing target, a loop: the link is reported as itself.
            }
        }
        PosixFileAttributes attributes = target != null ? target : own;
        boolean isDirectory = attributes.isDirectory();
        return DirectoryEntry.ofNio(pathString, path,
                attributes.permissions().contains(PosixFilePermission.OWNER_WRITE), isDirectory,
                name.startsWith("."), attributes.lastModifiedTime(), attributes.lastAccessTime(),
                attributes.creationTime(), isDirectory ? 0 : attributes.size(), own, target);
    }

    private static PosixFileAttributes posixAttributes(Path path,
            SecureDirectoryStream<Path> directory, Path relative, LinkOption... options)
            throws IOException {
        if (directory == null) {
            return Files.readAttributes(path, PosixFileAttributes.class, options);
        }
        PosixFileAttributeView view =
                directory.getFileAttributeView(relative, PosixFileAttributeView.class, options);
        if (view == null) {
            return Files.readAttributes(path, PosixFileAttributes.class, options);
        }
        return view.readAttributes();
    }

    /** As the find functions report it: the entry itself, a link not followed. */
    private static DirectoryEntry windowsEntry(String pathString, Path path) throws IOException {
        Map<String, Object> attributes;
        try {
            attributes = Files.readAttributes(path,
                    "dos:attributes,size,lastModifiedTime,lastAccessTime,creationTime",
                    LinkOption.NOFOLLOW_LINKS);
        } catch (NoSuchFileException gone) {
            return null;
        }
        int bits = (Integer) attributes.get("attributes");
        boolean directory = (bits & DIRECTORY) != 0;
        return DirectoryEntry.ofNio(pathString, path, (bits & READONLY) == 0, directory,
                (bits & HIDDEN) != 0, (FileTime) attributes.get("lastModifiedTime"),
                (FileTime) attributes.get("lastAccessTime"),
                (FileTime) attributes.get("creationTime"),
                directory ? 0 : (Long) attributes.get("size"), null, null);
    }
}
