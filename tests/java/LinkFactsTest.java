import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;

import io.velmora.DirectoryEntry;
import io.velmora.VelmoraFiles;
import java.io.IOException;
import java.net.URI;
import java.nio.file.DirectoryStream;
import java.nio.file.FileSystemException;
import java.nio.file.FileVisitOption;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.FileTime;
import java.nio.file.attribute.PosixFileAttributes;
import java.nio.file.attribute.PosixFilePermission;
import java.time.Duration;
import java.time.Instant;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.stream.Collectors;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * What an entry of VelmoraFiles.list tells of a symbolic link: every answer of NIO's attributes
 * read without following it, or, with following asked, read following it (a link's own where
 * that read fails); so code written for NIO's attributes, which never answer both isDirectory()
 * and isSymbolicLink(), walks a tree with a loop of links as it walks it with NIO.
 */
class LinkFactsTest {
    private static final Duration BOUND = Duration.ofSeconds(60);

    @TempDir
    Path dir;

    /**
     * A read-only file whose times differ from its link's, a directory, a link to each (one
     * absolute, one relative, so their own sizes differ), a dangling link, a link to itself and
     * a pipe (neither a link nor plain).
     */
    @BeforeEach
    void fixture() throws Exception {
        Fixture.in(dir).file("file", 1_234).dir("dir").file("dir/inside", 5)
                .modified("file", Instant.parse("2001-02-03T04:05:06.123456789Z"))
                .readOnly("file");
        Files.createSymbolicLink(dir.resolve("link-to-dir"), dir.resolve("dir"));
        Files.createSymbolicLink(dir.resolve("link-to-file"), Paths.get("file"));
        Files.createSymbolicLink(dir.resolve("dangling"), Paths.get("missing"));
        Files.createSymbolicLink(dir.resolve("loop"), Paths.get("loop"));
        assertEquals(0, new ProcessBuilder("mkfifo", dir.resolve("fifo").toString()).inheritIO()
                .start().waitFor());
    }

    /**
     * Each entry on both routes (the native listing, and NIO's once the directory holds a name
     * that is not valid UTF-8), each without and with following links: the kind the table says,
     * and every other answer NIO's.
     */
    @ParameterizedTest(name = "{0}")
    @CsvSource({
        // name, kind as NIO reads it without following links, and following them
        "file, regular, regular",
        "dir, directory, directory",
        "link-to-dir, link, directory",
        "link-to-file, link, regular",
        "dangling, link, link",
        "loop, link, link",
        "fifo, other, other",
    })
    void anEntryAnswersAsNiosAttributes(String name, String ownKind, String followedKind)
            throws IOException {
        Path path = dir.resolve(name);
        for (String route : new String[] {"native", "NIO"}) {
            if (route.equals("NIO")) {
                Files.createFile(Paths.get(URI.create(dir.toUri() + "neighbour%FF")));
            }
            for (boolean follow : new boolean[] {false, true}) {
                String what = name + " through " + route + (follow ? ", links followed" : "");
                List<DirectoryEntry> listed = follow
                        ? VelmoraFiles.list(dir, FileVisitOption.FOLLOW_LINKS)
                        : VelmoraFiles.list(dir);
                assertEquals(route.equals("NIO") ? 8 : 7, listed.size(), what);
                DirectoryEntry entry = listed.stream().filter(e -> e.name().equals(name))
                        .findFirst().orElseThrow();
                PosixFileAttributes nio = nioAttributes(path, follow);
                assertEquals(follow ? followedKind : ownKind, kind(nio), what + ": NIO's kind");
                assertEquals(facts(nio, writable(nio)), facts(entry, entry.isWritable()), what);
            }
        }
    }

    /**
     * NIO's attributes of the entry, following a link when asked. Where NIO cannot follow it (no
     * target, a loop), the listing gives the link's own, as a walk that follows links does.
     */
    private static PosixFileAttributes nioAttributes(Path path, boolean follow)
            throws IOException {
        if (follow) {
            try {
                return Files.readAttributes(path, PosixFileAttributes.class);
            } catch (FileSystemException e) {
                // Falls through to the link's own.
            }
        }
        return Files.readAttributes(path, PosixFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
    }

    /** NIO refuses to follow the dangling link and the loop: the listing keeps their own facts. */
    @Test
    void niosFollowingReadFailsWhereTheListingKeepsTheLinksOwnFacts() throws IOException {
        assertThrows(NoSuchFileException.class, () -> Files.readAttributes(dir.resolve("dangling"),
                BasicFileAttributes.class));
        assertThrows(FileSystemException.class, () -> Files.readAttributes(dir.resolve("loop"),
                BasicFileAttributes.class));
        for (DirectoryEntry entry : VelmoraFiles.list(dir, FileVisitOption.FOLLOW_LINKS)) {
            if (entry.name().equals("dangling") || entry.name().equals("loop")) {
                assertEquals(Files.readSymbolicLink(entry.path()).toString().length(),
                        entry.size(), entry.toString());
            }
        }
    }

    private static String kind(BasicFileAttributes a) {
        return a.isSymbolicLink() ? "link" : a.isDirectory() ? "directory"
                : a.isRegularFile() ? "regular" : a.isOther() ? "other" : "none";
    }

    private static boolean writable(PosixFileAttributes a) {
        return a.permissions().contains(PosixFilePermission.OWNER_WRITE);
    }

    /**
     * Every answer of the attributes, the times at the listing's 100 ns, a directory's size 0
     * (the listing's rule for directories, as a walk hands them over).
     */
    private static String facts(BasicFileAttributes a, boolean writable) {
        return "directory=" + a.isDirectory() + " regular=" + a.isRegularFile() + " link="
                + a.isSymbolicLink() + " other=" + a.isOther() + " size="
                + (a.isDirectory() ? 0 : a.size()) + " modified=" + to100ns(a.lastModifiedTime())
                + " accessed=" + to100ns(a.lastAccessTime()) + " created="
                + to100ns(a.creationTime()) + " key=" + a.fileKey() + " writable=" + writable;
    }

    private static String to100ns(FileTime time) {
        Instant instant = time.toInstant();
        return instant.getEpochSecond() + "." + String.format("%07d", instant.getNano() / 100);
    }

    /** The glob-filtered listing keeps the listing's entries, links following the same rule. */
    @Test
    void aGlobListingHasTheListingsEntries() throws IOException {
        for (boolean follow : new boolean[] {false, true}) {
            FileVisitOption[] options = follow
                    ? new FileVisitOption[] {FileVisitOption.FOLLOW_LINKS}
                    : new FileVisitOption[0];
            List<DirectoryEntry> links = VelmoraFiles.list(dir, options).stream()
                    .filter(e -> e.name().startsWith("link-")).collect(Collectors.toList());
            assertEquals(2, links.size());
            assertEquals(links, VelmoraFiles.list(dir, "link-*", options), "follow: " + follow);
            assertEquals(follow, VelmoraFiles.list(dir, "link-to-dir", options).get(0)
                    .isDirectory(), "follow: " + follow);
        }
        assertEquals(VelmoraFiles.list(dir, "link-*", new FileVisitOption[0]),
                VelmoraFiles.list(dir, "link-*"));
    }

    /** How code written for NIO's attributes lists a directory: each path with its attributes. */
    private interface Listing {
        List<Map.Entry<Path, BasicFileAttributes>> list(Path directory) throws IOException;
    }

    private static List<Map.Entry<Path, BasicFileAttributes>> nioListing(Path directory)
            throws IOException {
        List<Map.Entry<Path, BasicFileAttributes>> entries = new ArrayList<>();
        try (DirectoryStream<Path> stream = Files.newDirectoryStream(directory)) {
            for (Path path : stream) {
                entries.add(Map.entry(path, Files.readAttributes(path, BasicFileAttributes.class,
                        LinkOption.NOFOLLOW_LINKS)));
            }
        }
        return entries;
    }

    private static List<Map.Entry<Path, BasicFileAttributes>> velmoraListing(Path directory)
            throws IOException {
        return VelmoraFiles.list(directory).stream()
                .map(e -> Map.<Path, BasicFileAttributes>entry(e.path(), e))
                .collect(Collectors.toList());
    }

    /** The entries below a directory, recursing into each directory as its attributes say. */
    private static int count(Path directory, Listing listing, int depth) throws IOException {
        if (depth > 20) {
            throw new AssertionError("recursed into a loop of links: " + directory);
        }
        int count = 0;
        for (Map.Entry<Path, BasicFileAttributes> entry : listing.list(directory)) {
            count++;
            if (entry.getValue().isDirectory()) {
                count += count(entry.getKey(), listing, depth + 1);
            }
        }
        return count;
    }

    /** A recursive count written for NIO's attributes ends, and counts what it counts with NIO. */
    @Test
    void aRecursiveCountOverALoopOfLinksEndsWithNiosCount() throws IOException {
        Path tree = dir.resolve("dir");
        Fixture.in(tree).dir("a/b").file("a/b/c", 3).file("a/d", 4);
        Files.createSymbolicLink(tree.resolve("a/b/up"), tree);  // the loop
        Files.createSymbolicLink(tree.resolve("a/side"), tree.resolve("a/b"));
        int nio = count(tree, LinkFactsTest::nioListing, 0);
        assertEquals(7, nio, "inside, a, a/b, a/b/c, a/b/up, a/d and a/side");
        assertTimeoutPreemptively(BOUND,
                () -> assertEquals(nio, count(tree, LinkFactsTest::velmoraListing, 0)));
    }
}
