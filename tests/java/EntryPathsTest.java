import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.Set;
import java.util.TreeSet;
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

    /** The JVM runs in a folder of its own; short relative strings search it. */
    @BeforeAll
    static void populateWorkingDirectory() throws IOException {
        Path cwd = Paths.get("").toAbsolutePath();
        for (String name : new String[] {"abc", "abd", "xyz", ".hid"}) {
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

    @Test
    void aLongDirectoryStringGetsOneSeparatorBeforeEachName() throws IOException {
        Fixture.in(dir).file("x").dir("y");
        assertEquals(Set.of(dir + "/x", dir + "/y"), pathSet(dir.toString()));
        assertEquals(Set.of(dir + "//x", dir + "//y"), pathSet(dir + "/"),
                "a trailing separator is kept and another one added");
    }

    @Test
    void theRootGetsNoSecondSeparator() {
        Set<String> root = pathSet("/");
        assertTrue(root.contains("/tmp"), root.toString());
        assertTrue(root.stream().noneMatch(p -> p.startsWith("//")), root.toString());
    }

    /**
     * A string of up to 3 bytes is a name prefix in the working directory: the pattern is the
     * string followed by "*.*", and each path is the string followed directly by the name.
     */
    @ParameterizedTest(name = "\"{0}\" -> {1}")
    @CsvSource(delimiter = '|', value = {
        "ab  | ababc;ababd",
        "abc | abcabc",
        "x   | xxyz",
        "zq  | ''",
        // "." and ".." lead the matches of ".", so both are dropped; "..hid" is ".hid" behind ".".
        ".   | ..hid",
        // ".." matches only itself, and a first record that is not "." is kept.
        "..  | ....",
    })
    void aShortStringSearchesTheWorkingDirectoryByPrefix(String directory, String expected) {
        String[] paths = expected.isEmpty() ? new String[0] : expected.split(";");
        String[] found = Fixture.paths(Velmora.listFiles_native(directory));
        Arrays.sort(found);
        assertArrayEquals(paths, found);
    }

    @Test
    void anEmptyStringListsTheWorkingDirectory() {
        assertEquals(Set.of("abc", "abd", "xyz", ".hid"), pathSet(""));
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
     * The search pattern is the directory, a separator and "*.*" in 260 bytes with the terminator,
     * so 255 bytes is the longest directory that can be listed; a longer one is refused, not cut.
     */
    @ParameterizedTest(name = "{0} bytes of \"{1}\" -> listed: {2}")
    @CsvSource({"255, d, true", "256, d, false", "256, é, false", "255, é, true", "600, d, false"})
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
    void theLongestNameInTheLongestDirectoryIsBuiltWhole() throws IOException {
        Path directory = directoryOfBytes(255, "d");
        String name = "n".repeat(253) + "é";  // 255 bytes, the most a file system name holds
        Files.createFile(directory.resolve(name));
        assertArrayEquals(new String[] {directory + "/" + name},
                Fixture.paths(Velmora.listFiles_native(directory.toString())));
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
