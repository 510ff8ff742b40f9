package io.velmora;

import java.io.IOException;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileSystems;
import java.nio.file.FileVisitOption;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.PathMatcher;
import java.nio.file.ProviderMismatchException;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.DosFileAttributes;
import java.nio.file.attribute.PosixFileAttributes;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Set;

/**
 * The listing of one directory, as VelmoraFiles hands it out and the walk reads it: the native
 * call, the entries it gives, NIO's listing in its place where a name or the path calls for it
 * (NioListing), the explanation of a failed call (FailureExplanation), and the facts of links.
 * The library's limits are kept here too: the longest directory string it takes and the charset
 * it encodes that string in.
 */
final class Listing {
    // The native library's path buffer, terminator included (MAX_PATH, elsewhere PATH_MAX), and
    // what its search pattern adds behind the directory: a separator, "*.*" and the terminator.
    // The library is compiled against these (javac -h writes them to its header
    // io_velmora_Listing.h), and its build fails where its own buffer differs.
    @java.lang.annotation.Native
    static final int WINDOWS_PATH_BUFFER_BYTES = 260;
    @java.lang.annotation.Native
    static final int POSIX_PATH_BUFFER_BYTES = 4096;
    @java.lang.annotation.Native
    static final int PATTERN_BYTES = 5;

    /**
     * The longest directory string, in bytes of the platform's encoding, the library can list:
     * it appends a separator and a three-byte pattern within the 260 bytes of a Win32 path, or
     * elsewhere within the system's 4,096 (PATH_MAX).
     */
    static final int MAX_DIRECTORY_BYTES = (PlatformFacts.WINDOWS ? WINDOWS_PATH_BUFFER_BYTES
            : POSIX_PATH_BUFFER_BYTES) - PATTERN_BYTES;

    /**
     * The attributes read of a listed entry whose facts the listing cannot vouch for, and of the
     * file a walk starts from: the POSIX or DOS ones where the file system has them, for the
     * read-only and hidden flags.
     */
    static final Class<? extends BasicFileAttributes> FLAG_ATTRIBUTES = flagAttributes();

    private Listing() {}

    /** The directory's entries, each link's with its own facts (VelmoraFiles.list(Path)). */
    static List<DirectoryEntry> list(Path directory) throws IOException {
        return withLinkFacts(listing(directory), false);
    }

    /**
     * The directory's entries with a link's own facts, or with FOLLOW_LINKS its target's where
     * they can be read (VelmoraFiles.list(Path, FileVisitOption...)).
     */
    static List<DirectoryEntry> list(Path directory, FileVisitOption... options)
            throws IOException {
        boolean follow = followsLinks(options);
        return withLinkFacts(listing(directory), follow);
    }

    /** The entries of the directory a string names, with each link's own facts. */
    static List<DirectoryEntry> list(String directory) throws IOException {
        if (directory == null) {
            throw new NullPointerException("directory");
        }
        // Before class Velmora is touched: a failed load then gives its own error every time,
        // never the NoClassDefFoundError of a class whose initialiser failed.
        NativeLibrary.load();
        return withLinkFacts(listNative(directory, null), false);
    }

    /**
     * The directory's entries with the facts the listing gives, a link's target's on Linux: the
     * walk's, which reads what it needs of each entry that is not plain by its own rules.
     */
    static List<DirectoryEntry> listing(Path directory) throws IOException {
        if (directory.getFileSystem() != FileSystems.getDefault()) {
            throw new ProviderMismatchException("not a path of the default file system: "
                    + directory);
        }
        // The Path's own bytes name the directory: a string that names another file (bytes its
        // encoding could not decode, read as U+FFFD) or none (a name the locale's encoding
        // cannot hold) is never listed in its place.
        String string = PlatformPaths.stringOf(directory);
        NativeLibrary.load();
        if (!directory.equals(namedBy(string))) {
            return NioListing.list(string, directory);
        }
        return listNative(string, directory);
    }

    /** The path a string names for the library, or null when it names none. */
    private static Path namedBy(String string) {
        try {
            return PlatformPaths.pathOf(string);
        } catch (InvalidPathException e) {
            return null;
        }
    }

    /** Whether the options hold FOLLOW_LINKS; a null option is refused, as NIO's walk does. */
    private static boolean followsLinks(FileVisitOption... options) {
        boolean follow = false;
        for (FileVisitOption option : options) {
            if (option == null) {
                throw new NullPointerException("option");
            }
            follow = follow || option == FileVisitOption.FOLLOW_LINKS;
        }
        return follow;
    }

    private static Class<? extends BasicFileAttributes> flagAttributes() {
        Set<String> views = FileSystems.getDefault().supportedFileAttributeViews();
        if (PlatformFacts.WINDOWS) {
            return views.contains("dos") ? DosFileAttributes.class : BasicFileAttributes.class;
        }
        return views.contains("posix") ? PosixFileAttributes.class : BasicFileAttributes.class;
    }

    /**
     * The listed entries with a link's own facts, or with follow its target's where they can be
     * read: one attribute read for each entry that may be a link (see
     * DirectoryEntry.needsOwnFacts), none for the rest. An entry gone since the directory was
     * read is left out, as the listing leaves out one gone while it reads.
     */
    private static List<DirectoryEntry> withLinkFacts(List<DirectoryEntry> listed, boolean follow)
            throws IOException {
        List<DirectoryEntry> entries = null;
        for (int i = 0; i < listed.size(); i++) {
            DirectoryEntry entry = listed.get(i);
            if (!entry.needsOwnFacts()) {
                if (entries != null) {
                    entries.add(entry);
                }
                continue;
            }
            if (entries == null) {
                entries = new ArrayList<>(listed.subList(0, i));
            }
            // A listing through NIO read them relative to the directory it listed, which a path
            // may no longer name.
            BasicFileAttributes read = entry.listedAttributes(follow);
            if (read == null) {
                read = linkAttributes(entry.path(), follow);
            }
            if (read != null) {
                entries.add(entry.withFacts(read));
            }
        }
        return entries == null ? listed : Collections.unmodifiableList(entries);
    }

    /** A link's attributes, of its target with follow where NIO can read them; null when gone. */
    private static BasicFileAttributes linkAttributes(Path file, boolean follow)
            throws IOException {
        if (follow) {
            try {
                return Files.readAttributes(file, FLAG_ATTRIBUTES);
            } catch (IOException e) {
                // A missing target, a loop of links, a target that cannot be reached: the link's
                // own facts stand, as a walk that follows links hands them over.
            }
        }
        try {
            return Files.readAttributes(file, FLAG_ATTRIBUTES, LinkOption.NOFOLLOW_LINKS);
        } catch (NoSuchFileException gone) {
            return null;
        }
    }

    /** The listing of the directory the string names, or the Path given when not null. */
    private static List<DirectoryEntry> listNative(String directory, Path path) throws IOException {
        Object[] raw = VelmoraClass.listFilesNative(directory);
        return raw != null ? entries(directory, path, raw)
                           : FailureExplanation.explain(directory, path);
    }

    /** The entries of a native listing of the directory, or NIO's when it holds a null. */
    static List<DirectoryEntry> entries(String directory, Path path, Object[] raw)
            throws IOException {
        DirectoryEntry[] entries = new DirectoryEntry[raw.length];
        for (int i = 0; i < raw.length; i++) {
            if (raw[i] == null) {
                // A name the platform's encoding cannot decode: NIO keeps its bytes.
                return NioListing.list(directory, path != null ? path
                        : PlatformPaths.pathOf(directory));
            }
            entries[i] = VelmoraClass.entry(raw[i]);
        }
        return Collections.unmodifiableList(Arrays.asList(entries));
    }

    /**
     * The entries whose names match a glob, with each link's own facts or with FOLLOW_LINKS its
     * target's: only the links kept are read (VelmoraFiles.list(Path, String, ...)).
     */
    static List<DirectoryEntry> list(Path directory, String glob, FileVisitOption... options)
            throws IOException {
        boolean follow = followsLinks(options);
        if (glob.equals("*")) {
            return withLinkFacts(listing(directory), follow);
        }
        PathMatcher matcher = directory.getFileSystem().getPathMatcher("glob:" + glob);
        List<DirectoryEntry> kept = new ArrayList<>();
        for (DirectoryEntry entry : listing(directory)) {
            Path name = entry.path().getFileName();
            if (name != null && matcher.matches(name)) {
                kept.add(entry);
            }
        }
        return withLinkFacts(Collections.unmodifiableList(kept), follow);
    }

    /**
     * The charset the library encodes a directory string in, whatever the JVM's default charset:
     * on Windows the ANSI code page, which the JVM names in sun.jnu.encoding; elsewhere UTF-8.
     */
    static Charset platformCharset() {
        if (PlatformFacts.WINDOWS) {
            Charset named = PlatformFacts.jvmPathCharset();
            // None named, or an unknown name: the default charset is the best guess left.
            return named != null ? named : Charset.defaultCharset();
        }
        return StandardCharsets.UTF_8;
    }
}
