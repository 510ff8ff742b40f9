package io.velmora;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.AccessDeniedException;
import java.nio.file.FileSystemException;
import java.nio.file.FileSystemLoopException;
import java.nio.file.FileVisitOption;
import java.nio.file.FileVisitResult;
import java.nio.file.FileVisitor;
import java.nio.file.NoSuchFileException;
import java.nio.file.NotDirectoryException;
import java.nio.file.Path;
import java.nio.file.ProviderMismatchException;
import java.nio.file.attribute.BasicFileAttributes;
import java.util.EnumSet;
import java.util.List;
import java.util.Set;
import java.util.function.BiPredicate;
import java.util.stream.Stream;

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
 * A short relative string gets its separator too: {@code "ab"} gives {@code ab/a.txt}
 * ({@code ab\a.txt} on Windows), never a name beginning with "ab" in the working directory.
 * When the directory holds a name the platform's encoding cannot decode, the whole listing is
 * taken from NIO instead, with the same facts: no entry is left out, and each entry's
 * {@link DirectoryEntry#path()} is NIO's, which keeps the name's bytes and opens the entry. A
 * directory is listed whole or not at all: a read error before its end is an
 * {@link IOException}, never a shorter list. The directory listed is the one given: a
 * {@link Path} whose string would name another file or none (on Linux, bytes that are not
 * valid UTF-8, or a name the locale's encoding cannot hold) is listed through NIO from the Path
 * itself, and under any locale every entry's path opens it (see {@link DirectoryEntry#path()}).
 * Only a directory is ever opened, and never by a step that could wait: a FIFO, a socket or a
 * device is NotDirectoryException without being opened.
 * Last-write times are a FILETIME's, from 1601-01-01T00:00:00Z to 30828-09-14T02:48:05.477Z,
 * rounded down to the millisecond; a file time outside that range is its nearest end, on both
 * ways of listing. An entry's {@code lastModifiedTime()}, {@code lastAccessTime()} and
 * {@code creationTime()} keep the FILETIME's 100 ns. A symbolic link is one entry like any other,
 * never followed into, and its facts are its own, as NIO reads them without following links
 * ({@code Files.readAttributes(link, BasicFileAttributes.class, NOFOLLOW_LINKS)}): it is a link,
 * not a directory or a regular file, with the link's own size (on Linux the length of the path it
 * holds), times and read-only flag, whatever it points at. The listing marks the links, and one
 * attribute read of each link (of links alone) gives its own facts, which the platform's
 * directory search does not (on Linux it gives a link's target's; on Windows a link to a
 * directory is a directory there). Listing with {@link FileVisitOption#FOLLOW_LINKS} gives a
 * link's target's facts instead, where the target can be read. A walk ({@link #walkFileTree},
 * {@link #walk}, {@link #find}) reads links by its own rules, as NIO's walk does. The directory
 * is read in one pass: an entry created or deleted while it is listed may or may not be in the
 * list. The first listing loads the native library (the package's description says which); when
 * that fails, it throws {@link UnsatisfiedLinkError}. All methods are safe to call from several
 * threads at once.
 */
public final class VelmoraFiles {
    private VelmoraFiles() {}

    /**
     * Lists a directory. A symbolic link's entry has the link's own facts (see above): code
     * written for NIO's attributes read without following links, which never answer both
     * {@link DirectoryEntry#isDirectory()} and {@link DirectoryEntry#isSymbolicLink()}, counts
     * and recurses over these entries as it does over NIO's. An entry removed after the
     * directory was read and before its link was read is left out.
     *
     * @param directory the directory, a path of the default file system
     * @return the entries, an unmodifiable list; empty when the directory has none
     * @throws NoSuchFileException when the directory does not exist
     * @throws NotDirectoryException when the path names something that is not a directory (a
     *     file, a FIFO, a socket, a device: none of them is opened)
     * @throws AccessDeniedException when the directory may not be read, or its entries' facts
     *     may not (a directory that may be read but not searched)
     * @throws FileSystemException when the path cannot be handed to the platform (too long),
     *     or the directory cannot be read to its end (NIO's own exception where NIO meets the
     *     error too, such as an I/O error; the reason "the directory could not be read to its
     *     end" when the library fails round after round on the same directory NIO reads whole);
     *     {@link FileSystemException#getReason()} says which
     * @throws IOException for any other error of the file system while telling these apart
     * @throws ProviderMismatchException when the path belongs to another file system
     * @throws OutOfMemoryError when native memory for the listing runs out
     * @throws UnsatisfiedLinkError when the native library cannot be loaded
     */
    public static List<DirectoryEntry> list(Path directory) throws IOException {
        return Listing.list(directory);
    }

    /**
     * Lists a directory as {@link #list(Path)} does, following links when asked: with
     * {@link FileVisitOption#FOLLOW_LINKS}, a symbolic link's entry has its target's facts, as
     * {@code Files.readAttributes(link, BasicFileAttributes.class)} reads them (a link to a
     * directory is a directory, not a link; a link to a file is a regular file of the file's
     * size), and its read-only flag (on Windows its hidden flag too) is the target's. Where NIO's
     * read fails, because the target is missing, the links form a loop or the target cannot be
     * reached, the entry keeps the link's own facts (and {@link DirectoryEntry#isSymbolicLink()}
     * says it is a link) rather than fail the listing, where NIO's read throws
     * ({@link NoSuchFileException} for a missing target); a walk that follows links does the
     * same. Without options, the same as {@link #list(Path)}.
     *
     * @param directory the directory, a path of the default file system
     * @param options FOLLOW_LINKS for each link's target's facts
     * @return the entries, an unmodifiable list; empty when the directory has none
     * @throws NoSuchFileException when the directory does not exist
     * @throws NotDirectoryException when the path names something that is not a directory
     * @throws AccessDeniedException when the directory may not be read, or its entries' facts
     *     may not
     * @throws FileSystemException as {@link #list(Path)} throws it
     * @throws IOException for any other error of the file system
     * @throws NullPointerException when an option is null
     * @throws ProviderMismatchException when the path belongs to another file system
     * @throws OutOfMemoryError when native memory for the listing runs out
     * @throws UnsatisfiedLinkError when the native library cannot be loaded
     */
    public static List<DirectoryEntry> list(Path directory, FileVisitOption... options)
            throws IOException {
        return Listing.list(directory, options);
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
     *     NUL character, or an unpaired surrogate; on Windows a string with characters the ANSI
     *     code page lacks is listed through NIO), or the directory cannot be read to its end
     *     (NIO's own exception where NIO meets the error too, such as an I/O error);
     *     {@link FileSystemException#getReason()} says which
     * @throws IOException for any other error of the file system while telling these apart
     * @throws NullPointerException when directory is null
     * @throws OutOfMemoryError when native memory for the listing runs out
     * @throws UnsatisfiedLinkError when the native library cannot be loaded
     */
    public static List<DirectoryEntry> list(String directory) throws IOException {
        return Listing.list(directory);
    }



    /**
     * Walks a file tree as {@link java.nio.file.Files#walkFileTree(Path, Set, int, FileVisitor)}
     * does, with the same events in the same order and the same outcomes of
     * {@link FileVisitResult}, each directory listed by the native library in one call. The
     * attributes handed to the visitor are {@link DirectoryEntry DirectoryEntries} with the facts
     * NIO's walk reads: a regular file's or a directory's from the listing, which are its own
     * (no further system call), anything else's from one attribute read, of a link itself unless
     * {@code options} holds {@link FileVisitOption#FOLLOW_LINKS}, so a link is never followed
     * without it (a link to a directory is then visited as a file). With it, a link to a
     * directory the walk is already inside is handed to {@code visitFileFailed} with a
     * {@link FileSystemLoopException}. A directory that cannot be listed is handed to
     * {@code visitFileFailed} with the listing's exception; since a directory is listed whole
     * when the walk reaches it, {@code postVisitDirectory} always gets null, and changes the
     * visitor makes to a directory's entries in its {@code preVisitDirectory} are not seen.
     *
     * <p>Read-ahead: while the visitor works, directories the walk reaches next are listed by
     * daemon threads of one pool shared by every walk of this class loader, and the attributes
     * of their links, pipes and the like read there: at most 256 directories ahead, and none
     * started while those read ahead hold 100,000 entries. The visitor is still called on this
     * thread, in the order above. The system property {@code velmora.walk.threads} sets how many
     * threads list, this one among them (by default the processors, at most 4; 1 lists on this
     * thread only): the pool holds at most one fewer, however many walks run, and its threads
     * end after five idle seconds. The walk's end, {@code TERMINATE} and an exception from the
     * visitor stop the walk's reading, and this method returns or throws once no thread is at
     * work for it. A listing read ahead is used only while its directory is the same one (file
     * key) unchanged since: on Unix by its change time ({@code unix:ctime}), which cannot be set
     * back, and only when that time lay more than 50 ms before the listing began (file times
     * are kept to a clock tick); on Windows by its last-write time, so there a visitor that puts
     * that time back is not seen. An entry's attributes may be read before the visitor reaches
     * it. A directory whose names may be read but not its entries' facts (read but not search
     * permission) gives NIO's events: {@code preVisitDirectory}, {@code visitFileFailed} for
     * each entry, {@code postVisitDirectory}.
     *
     * @param start the file to start from
     * @param options FOLLOW_LINKS to follow links
     * @param maxDepth the most levels of directories to visit; 0 visits the start only
     * @param visitor the visitor
     * @return the start
     * @throws IllegalArgumentException when maxDepth is negative
     * @throws IOException when the visitor throws one
     * @throws ProviderMismatchException when the start belongs to another file system
     * @throws UnsatisfiedLinkError when the native library cannot be loaded
     */
    public static Path walkFileTree(Path start, Set<FileVisitOption> options, int maxDepth,
            FileVisitor<? super Path> visitor) throws IOException {
        Walker.walkFileTree(start, options, maxDepth, visitor);
        return start;
    }

    /**
     * Walks a file tree as {@link java.nio.file.Files#walk(Path, int, FileVisitOption...)}
     * does: a lazy stream of the entries {@link #walkFileTree} hands its visitor, in the same
     * order, starting with the start's own. An entry that cannot be read or listed, and a loop
     * when following links, is thrown as an {@link UncheckedIOException} from the stream's
     * operation that reaches it. Directories are read ahead as {@link #walkFileTree} reads
     * them, by the same shared pool; close the stream (try-with-resources) to stop its reading
     * (a stream left open has its queued directories read, at most 256, and holds no thread).
     *
     * @param start the file to start from
     * @param maxDepth the most levels of directories to visit; 0 gives the start only
     * @param options FOLLOW_LINKS to follow links
     * @return the stream; close it when done
     * @throws IllegalArgumentException when maxDepth is negative
     * @throws IOException when the start cannot be read
     * @throws ProviderMismatchException when the start belongs to another file system
     * @throws UnsatisfiedLinkError when the native library cannot be loaded
     */
    public static Stream<DirectoryEntry> walk(Path start, int maxDepth, FileVisitOption... options)
            throws IOException {
        return Walker.stream(start, maxDepth, options);
    }

    /**
     * Walks the whole tree without following links, as
     * {@link java.nio.file.Files#walkFileTree(Path, FileVisitor)} does: the same as
     * {@link #walkFileTree(Path, Set, int, FileVisitor)} with no options and no depth limit.
     *
     * @param start the file to start from
     * @param visitor the visitor
     * @return the start
     * @throws IOException when the visitor throws one
     * @throws ProviderMismatchException when the start belongs to another file system
     * @throws UnsatisfiedLinkError when the native library cannot be loaded
     */
    public static Path walkFileTree(Path start, FileVisitor<? super Path> visitor)
            throws IOException {
        return walkFileTree(start, EnumSet.noneOf(FileVisitOption.class), Integer.MAX_VALUE,
                visitor);
    }

    /**
     * Walks the whole tree as {@link java.nio.file.Files#walk(Path, FileVisitOption...)} does:
     * the same as {@link #walk(Path, int, FileVisitOption...)} with no depth limit.
     *
     * @param start the file to start from
     * @param options FOLLOW_LINKS to follow links
     * @return the stream; close it when done
     * @throws IOException when the start cannot be read
     * @throws ProviderMismatchException when the start belongs to another file system
     * @throws UnsatisfiedLinkError when the native library cannot be loaded
     */
    public static Stream<DirectoryEntry> walk(Path start, FileVisitOption... options)
            throws IOException {
        return walk(start, Integer.MAX_VALUE, options);
    }

    /**
     * Finds files as {@link java.nio.file.Files#find(Path, int, BiPredicate, FileVisitOption...)}
     * does: a lazy stream of the paths of the walk ({@link #walk(Path, int, FileVisitOption...)})
     * whose path and attributes the matcher accepts. The attributes are the walk's
     * {@link DirectoryEntry DirectoryEntries}, so a matcher that asks for kind, size or times
     * costs no system call for a regular file or a directory. Errors and closing are the walk's.
     *
     * @param start the file to start from
     * @param maxDepth the most levels of directories to visit; 0 gives the start only
     * @param matcher what to keep, given each path and its attributes
     * @param options FOLLOW_LINKS to follow links
     * @return the stream of the paths kept; close it when done
     * @throws IllegalArgumentException when maxDepth is negative
     * @throws IOException when the start cannot be read
     * @throws ProviderMismatchException when the start belongs to another file system
     * @throws UnsatisfiedLinkError when the native library cannot be loaded
     */
    public static Stream<Path> find(Path start, int maxDepth,
            BiPredicate<Path, BasicFileAttributes> matcher, FileVisitOption... options)
            throws IOException {
        return Walker.find(start, maxDepth, matcher, options);
    }

    /**
     * The entries of {@link #list(Path)} whose names match a glob, as
     * {@link java.nio.file.Files#newDirectoryStream(Path, String)} filters them: the pattern
     * has the syntax of {@link java.nio.file.FileSystem#getPathMatcher} with {@code glob:} and
     * is matched against each entry's name alone; {@code *} keeps every entry.
     *
     * @param directory the directory to list
     * @param glob the pattern
     * @return the matching entries, immutable, in the listing's order
     * @throws java.util.regex.PatternSyntaxException when the pattern is invalid
     * @throws IOException as {@link #list(Path)} throws
     * @throws ProviderMismatchException when the path belongs to another file system
     * @throws OutOfMemoryError when native memory for the listing runs out
     * @throws UnsatisfiedLinkError when the native library cannot be loaded
     */
    public static List<DirectoryEntry> list(Path directory, String glob) throws IOException {
        return list(directory, glob, new FileVisitOption[0]);
    }

    /**
     * The entries of {@link #list(Path, FileVisitOption...)} whose names match a glob, as
     * {@link #list(Path, String)} keeps them: with {@link FileVisitOption#FOLLOW_LINKS}, a
     * link's entry has its target's facts where they can be read. Only the links kept are read.
     *
     * @param directory the directory to list
     * @param glob the pattern
     * @param options FOLLOW_LINKS for each link's target's facts
     * @return the matching entries, immutable, in the listing's order
     * @throws java.util.regex.PatternSyntaxException when the pattern is invalid
     * @throws IOException as {@link #list(Path)} throws
     * @throws NullPointerException when an option is null
     * @throws ProviderMismatchException when the path belongs to another file system
     * @throws OutOfMemoryError when native memory for the listing runs out
     * @throws UnsatisfiedLinkError when the native library cannot be loaded
     */
    public static List<DirectoryEntry> list(Path directory, String glob,
            FileVisitOption... options) throws IOException {
        return Listing.list(directory, glob, options);
    }
}
