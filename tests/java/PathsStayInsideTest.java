import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import io.velmora.DirectoryEntry;
import io.velmora.VelmoraFiles;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.BasicFileAttributes;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * No path the API hands over leaves the directory it was given or names another entry: "." and
 * ".." are dropped wherever the file system reports them (the stand-in is made to report them
 * among the other entries and last), and names Windows would read as paths elsewhere
 * ({@code ..\secret}, {@code a\b}) are ordinary names on Linux, whose paths open the entry itself.
 */
class PathsStayInsideTest {
    private static final String THREADS = "velmora.walk.threads";

    @TempDir
    Path dir;

    @AfterEach
    void disarm() {
        HeapFaults.moveDots(-1, -1);
        System.clearProperty(THREADS);
    }

    @ParameterizedTest(name = "\".\" after {0} entries, \"..\" after {1}")
    @CsvSource({"2, 100", "1, 0", "100, 100", "100, 3"})
    void listingDropsTheDotsWhereverTheSearchPutsThem(int dotAfter, int dotDotAfter)
            throws IOException {
        Fixture.in(dir).files("f", 5).dir("sub");
        long before = HeapFaults.movedDotsReported();
        HeapFaults.moveDots(dotAfter, dotDotAfter);
        List<DirectoryEntry> entries = VelmoraFiles.list(dir);
        HeapFaults.moveDots(-1, -1);
        assertEquals(2, HeapFaults.movedDotsReported() - before, "the dots were not moved");
        assertEquals(namesOf(dir), entries.stream().map(DirectoryEntry::name)
                .collect(Collectors.toCollection(TreeSet::new)));
        assertEquals(6, entries.size());
        for (DirectoryEntry entry : entries) {
            assertInside(dir, entry);
        }
    }

    @Test
    void walkDropsTheDotsWhereverTheSearchPutsThem() throws IOException {
        Fixture.in(dir).files("f", 3).dir("a").dir("a/b").dir("c");
        Fixture.in(dir.resolve("a")).files("g", 2);
        Fixture.in(dir.resolve("a/b")).files("h", 4);
        // Every directory listed on this thread, each search with its dots moved.
        System.setProperty(THREADS, "1");
        long before = HeapFaults.movedDotsReported();
        HeapFaults.moveDots(1, 100);
        Set<Path> walked;
        try (Stream<DirectoryEntry> walk = VelmoraFiles.walk(dir, Integer.MAX_VALUE)) {
            walked = walk.map(DirectoryEntry::path).collect(Collectors.toCollection(TreeSet::new));
        }
        HeapFaults.moveDots(-1, -1);
        assertTrue(HeapFaults.movedDotsReported() - before >= 2 * 4, "the dots were not moved");
        Set<Path> expected;
        try (Stream<Path> walk = Files.walk(dir)) {
            expected = walk.collect(Collectors.toCollection(TreeSet::new));
        }
        assertEquals(expected, walked);
        for (Path path : walked) {
            assertTrue(path.startsWith(dir), path::toString);
            assertEquals(path, path.normalize());
        }
    }

    // Beside the listed folder lies "secret", and "a" holds "b": a path that read "..\secret" or
    // "a\b" as Windows does would open one of them instead of the entry.
    @Test
    void namesWindowsReadsAsPathsOpenTheirOwnEntry() throws IOException {
        Path listed = dir.resolve("listed");
        Fixture.in(dir).dir("listed");
        Files.write(dir.resolve("secret"), "the parent's secret".getBytes());
        Fixture.in(listed).dir("a");
        Files.write(listed.resolve("a").resolve("b"), "b inside a".getBytes());
        List<String> names = List.of("..\\secret", "a\\b", "q?.txt", "x:y", "CONIN$",
                "conout$.txt", "tab\there", "..\\..\\x");
        for (String name : names) {
            Files.write(listed.resolve(name), name.getBytes());
        }
        List<DirectoryEntry> entries = VelmoraFiles.list(listed);
        assertEquals(names.size() + 1, entries.size());
        for (DirectoryEntry entry : entries) {
            assertInside(listed, entry);
            Path own = listed.resolve(entry.name());
            assertEquals(key(own), key(entry.path()), entry::toString);
            if (!entry.isDirectory()) {
                assertEquals(entry.name(), new String(Files.readAllBytes(entry.path())));
            }
        }
        try (Stream<DirectoryEntry> walk = VelmoraFiles.walk(listed, Integer.MAX_VALUE)) {
            walk.forEach(entry -> assertTrue(entry.path().startsWith(listed), entry::toString));
        }
    }

    private static void assertInside(Path directory, DirectoryEntry entry) {
        String pathString = entry.pathString();
        assertFalse(pathString.endsWith("/.") || pathString.endsWith("/.."), pathString);
        assertFalse(entry.name().equals(".") || entry.name().equals(".."), pathString);
        assertEquals(directory, entry.path().getParent(), pathString);
        assertTrue(Files.exists(entry.path(), LinkOption.NOFOLLOW_LINKS), pathString);
    }

    private static Object key(Path path) throws IOException {
        return Files.readAttributes(path, BasicFileAttributes.class, LinkOption.NOFOLLOW_LINKS)
                .fileKey();
    }

    private static Set<String> namesOf(Path directory) throws IOException {
        try (Stream<Path> list = Files.list(directory)) {
            return list.map(p -> p.getFileName().toString())
                    .collect(Collectors.toCollection(TreeSet::new));
        }
    }
}
