import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import io.velmora.DirectoryEntry;
import io.velmora.VelmoraFiles;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.NotDirectoryException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.Comparator;
import java.util.Set;
import java.util.TreeSet;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

/** How each entry's full path is built from the directory string, and which strings are refused. */
class EntryPathsTest {
    @TempDir
    Path dir;

    /**
     * The JVM runs in a folder of its own (see CMakeLists.txt); relative strings are taken
     * against it. It is emptied first: an earlier run may have left other entries.
     */
    @BeforeAll
    static void populateWorkingDirectory() throws IOException {
        Path cwd = Paths.get("").toAbsolutePath();
        assertEquals("EntryPathsTest", cwd.getFileName().toString(),
                "run in the working directory CMake gives this test, which it empties");
        try (Stream<Path> stale = Files.walk(cwd)) {
            stale.filter(p -> !p.equals(cwd)).sorted(Comparator.reverseOrder())
                    .forEach(p -> p.toFile().delete());
        }
        for (String name : new String[] {"ab", "sub"}) {
            Files.createDirectories(cwd.resolve(name));
        }
        for (String name : new String[] {".hid", "a.txt", "subx.txt", "ab/one.txt",
            "sub/inner.txt"}) {
            if (!Files.exists(cwd.resolve(name))) {
                Files.createFile(cwd.resolve(name));
            }
        }
    }

    private static Set<String> pathSet(String directory) {
        Velmora[] entries = Velmora.listFiles_native(directory);
        assertNotNull(entries, directory);
        return new TreeSet<>(Arrays.asList(Fixture.paths(entries)));
    }

    private static Set<String> apiPathSet(String directory) throws IOException {
        Set<String> paths = new TreeSet<>();
        for (DirectoryEntry entry : VelmoraFiles.list(directory)) {
            paths.add(entry.pathString());
            assertTrue(Files.exists(entry.path(), LinkOption.NOFOLLOW_LINKS), entry.toString());
        }
        return paths;
    }

    @Test
    void aLongDirectoryStringGetsOneSeparatorBeforeEachName() throws IOException {
        Fixture.in(dir).file("x").dir("y");
        assertEquals(Set.of(dir + "/x", dir + "/y"), pathSet(dir.toString()));
        assertEquals(Set.of(dir + "/x", dir + "/y"), pathSet(dir + "/"),
                "a trailing separator is not doubled");
    }

    @Test
    void theRootGetsNoSecondSeparator() {
        Set<String> root = pathSet("/");
        assertTrue(root.contains("/tmp"), root.toString());
        assertTrue(root.stream().noneMatch(p -> p.startsWith("//")), root.toString());
    }

    /**
     * Every string names the directory it names, however short: the separator comes after it
     * unless it is empty or already ends with one. Each path opens its entry.
     */
    @ParameterizedTest(name = "\"{0}\" -> {1}")
    @CsvSource(delimiter = '|', value = {
        "''     | .hid;a.txt;ab;sub;subx.txt",
        ".      | ./.hid;./a.txt;./ab;./sub;./subx.txt",
        "ab     | ab/one.txt",
        "sub    | sub/inner.txt",
        "sub/   | sub/inner.txt",
        "ab/..  | ab/../.hid;ab/../a.txt;ab/../ab;ab/../sub;ab/../subx.txt",
        "./sub/ | ./sub/inner.txt",
    })
    void aDirectoryStringListsTheDirectoryItNames(String directory, String expected)
            throws IOException {
        Set<String> paths = new TreeSet<>(Arrays.asList(expected.split(";")));
        assertEquals(paths, pathSet(directory));
        assertEquals(paths, apiPathSet(directory));
        for (String path : paths) {
            assertTrue(Files.exists(Paths.get(path), LinkOption.NOFOLLOW_LINKS), path);
        }
    }

    /** Directories whose entries this test does not make: NIO's names say what they hold. */
    @ParameterizedTest
    @ValueSource(strings = {"..", "/", "../"})
    void aDirectoryOutsideTheFixtureListsAsNioSeesIt(String directory) throws IOException {
        String prefix = directory.endsWith("/") ? directory : directory + "/";
        Set<String> expected = new TreeSet<>();
        for (String name : new java.io.File(directory).list()) {
            expected.add(prefix + name);
        }
        assertEquals(expected, pathSet(directory));
    }

    @ParameterizedTest
    @ValueSource(strings = {"zq", "/zq", "ab/zq", "a.txt"})
    void aMissingDirectoryOrAFileGivesNullNotAPrefixMatch(String directory) {
        assertNull(Velmora.listFiles_native(directory));
        IOException failure = assertThrows(IOException.class, () -> VelmoraFiles.list(directory));
        assertTrue(failure instanceof NoSuchFileException
                || failure instanceof NotDirectoryException, failure.toString());
    }

    @Test
    void theApiListsThePathOfTheWorkingDirectory() throws IOException {
        Set<String> paths = new TreeSet<>();
        for (DirectoryEntry entry : VelmoraFiles.list(Paths.get("."))) {
            paths.add(entry.pathString());
        }
        assertEquals(Set.of("./.hid", "./a.txt", "./ab", "./sub", "./subx.txt"), paths);
    }

    @ParameterizedTest
    @ValueSource(strings = {"grüße.txt", "日本語", "emoji-😀", "Ωmega dir", "naïve café"})
    void nonAsciiNamesAndDirectoriesComeBackUnchanged(String name) throws IOException {
        Path parent = Files.createDirectory(dir.resolve("Ünïcode-目录"));
        Files.createFile(parent.resolve(name));
        assertEquals(Set.of(parent + "/" + name), pathSet(parent.toString()));
    }

    /** A directory string of the given length in UTF-8 bytes, made only of existing folders. */
    private Path directoryOfBytes(int bytes, String filler) throws IOException {
        Path path = dir;
        int missing = bytes - dir.toString().getBytes(StandardCharsets.UTF_8).length;
        while (missing > 0) {
            int component = Math.min(missing - 1, 200);
            StringBuilder name = new StringBuilder();
            while (name.toString().getBytes(StandardCharsets.UTF_8).length
                    + filler.getBytes(StandardCharsets.UTF_8).length <= component) {
                name.append(filler);
            }
            while (name.toString().getBytes(StandardCharsets.UTF_8).length < component) {
                name.append('d');
            }
            path = Files.createDirectory(path.resolve(name.toString()));
            missing = bytes - path.toString().getBytes(StandardCharsets.UTF_8).length;
        }
        assertEquals(bytes, path.toString().getBytes(StandardCharsets.UTF_8).length);
        return path;
    }

    /**
     * On Linux the paths follow the system's limit: the search pattern is the directory, a
     * separator and "*.*" in PATH_MAX (4,096) bytes with the terminator, so 4,091 bytes is the
     * longest directory that can be listed; a longer one is refused, not cut.
     */
    @ParameterizedTest(name = "{0} bytes of \"{1}\" -> listed: {2}")
    @CsvSource({"256, d, true", "1000, d, true", "1000, é, true", "4091, d, true",
        "4092, d, false", "4092, é, false"})
    void directoriesTooLongForTheSearchPatternAreRefused(int bytes, String filler, boolean listed)
            throws IOException {
        Path directory = directoryOfBytes(bytes, filler);
        Files.createFile(directory.resolve("x"));
        Velmora[] entries = Velmora.listFiles_native(directory.toString());
        if (listed) {
            assertArrayEquals(new String[] {directory + "/x"}, Fixture.paths(entries));
        } else {
            assertNull(entries);
        }
    }

    @Test
    void anEntryPathOf4000BytesIsBuiltWholeAndOpens() throws IOException {
        Path directory = directoryOfBytes(4000 - 256, "d");
        String name = "n".repeat(253) + "é";  // 255 bytes, the most a file system name holds
        Files.createFile(directory.resolve(name));
        String[] paths = Fixture.paths(Velmora.listFiles_native(directory.toString()));
        assertArrayEquals(new String[] {directory + "/" + name}, paths);
        assertEquals(4000, paths[0].getBytes(StandardCharsets.UTF_8).length);
        assertTrue(Files.isRegularFile(Paths.get(paths[0])));
    }

    @ParameterizedTest
    @ValueSource(strings = {"\0", "/tmp\0", "/tmp\0/../etc"})
    void aStringHoldingANulIsRefusedRatherThanCutShort(String directory) {
        assertNull(Velmora.listFiles_native(directory));
    }

    @Test
    void aNulInsideAnExistingDirectoryStringIsRefused() throws IOException {
        Fixture.in(dir).dir("allowed").dir("other").file("other/secret");
        assertNull(Velmora.listFiles_native(dir + "/allowed\0/../other"));
    }
}
