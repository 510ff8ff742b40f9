import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.params.provider.Arguments.arguments;

import io.velmora.DirectoryEntry;
import io.velmora.VelmoraFiles;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.PosixFilePermissions;
import java.time.Instant;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.HexFormat;
import java.util.List;
import java.util.Objects;
import java.util.Set;
import java.util.function.Function;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/** Directory strings and entry names a caller or a file system may hand the listing. */
class BadInputTest {
    @TempDir
    Path dir;

    static Stream<Arguments> directoryStringsThatCannotBeListed() {
        return Stream.of(
                arguments("null", (Function<Path, String>) d -> null),
                arguments("10,000 characters", (Function<Path, String>) d ->
                        d + "/" + "a".repeat(10_000 - d.toString().length() - 1)),
                arguments("a real directory and a NUL", (Function<Path, String>) d -> d + "\0"),
                arguments("a NUL inside", (Function<Path, String>) d -> d + "/sub\0/more"),
                arguments("a file", (Function<Path, String>) d -> d + "/file.txt"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("directoryStringsThatCannotBeListed")
    void givesNullWithoutAnException(String what, Function<Path, String> directory)
            throws IOException {
        Fixture.in(dir).file("file.txt").dir("sub");
        assertNull(Velmora.listFiles_native(directory.apply(dir)));
    }

    @Test
    void anEmptyStringListsTheWorkingDirectoryByBareName() throws IOException {
        Path marker = Path.of("").toAbsolutePath().resolve("in-working-directory");
        Files.deleteIfExists(marker);
        Files.createFile(marker);
        try {
            String[] expected = Path.of("").toAbsolutePath().toFile().list();
            String[] listed = Fixture.paths(Velmora.listFiles_native(""));
            Arrays.sort(expected);
            Arrays.sort(listed);
            assertArrayEquals(expected, listed);
            assertTrue(Arrays.asList(listed).contains("in-working-directory"));
        } finally {
            Files.delete(marker);
        }
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({"255 ASCII letters, a, 255", "127 two-byte letters and one more, é, 127",
        "85 three-byte characters, €, 85"})
    void aNameOfTheLongestLengthComesBackWhole(String what, String unit, int repeat)
            throws IOException {
        String name = unit.repeat(repeat) + "a".repeat(255 - unit.repeat(repeat)
                .getBytes(StandardCharsets.UTF_8).length);
        assertEquals(255, name.getBytes(StandardCharsets.UTF_8).length);
        Fixture.in(dir).file(name);
        assertArrayEquals(new String[] {dir + "/" + name}, Fixture.paths(Fixture.in(dir).list()));
    }

    /**
     * A name that is not valid UTF-8 has no Java string that names it: natively its element is
     * null. The API lists that directory through NIO instead, with the same facts the API's
     * native listing gives every other entry (a link's own), and a path that opens each entry.
     */
    @ParameterizedTest(name = "bytes {0}")
    @ValueSource(strings = {"61ff62", "80", "c328", "c0af", "eda080", "78e282", "f4908080",
        "f09f98"})
    void aNameThatIsNotValidUtf8IsNullNativelyAndListedThroughNioByTheApi(String hex)
            throws Exception {
        Fixture.in(dir).file("plain.txt", 5).dir("sub").file(".hidden").file("read-only", 2)
                .readOnly("read-only")
                .modified("plain.txt", Instant.parse("1960-01-02T03:04:05.678901Z"));
        Files.createSymbolicLink(dir.resolve("to-sub"), dir.resolve("sub"));
        Files.createSymbolicLink(dir.resolve("dangling"), dir.resolve("missing"));
        // The native listing's entries, taken before the name that sends the API to NIO.
        Set<DirectoryEntry> expected = new HashSet<>(VelmoraFiles.list(dir));
        assertEquals(6, expected.size(), expected.toString());
        byte[] name = HexFormat.of().parseHex(hex);
        byte[] root = (dir + "/").getBytes(StandardCharsets.UTF_8);
        byte[] path = Arrays.copyOf(root, root.length + name.length);
        System.arraycopy(name, 0, path, root.length, name.length);
        assertTrue(NativeProbe.createFile(path));

        Velmora[] raw = Velmora.listFiles_native(dir.toString());
        assertEquals(7, raw.length);
        assertEquals(1, Arrays.stream(raw).filter(Objects::isNull).count());

        List<DirectoryEntry> listed = VelmoraFiles.list(dir);
        assertEquals(7, listed.size(), listed.toString());
        List<DirectoryEntry> undecodable = new ArrayList<>();
        for (DirectoryEntry entry : listed) {
            assertTrue(Files.exists(entry.path(), LinkOption.NOFOLLOW_LINKS), entry.toString());
            if (!expected.remove(entry)) {
                undecodable.add(entry);
            }
        }
        assertEquals(Set.of(), expected, "entries NIO gave other facts than the native listing");
        assertEquals(1, undecodable.size(), undecodable.toString());
        DirectoryEntry entry = undecodable.get(0);
        assertTrue(entry.isRegularFile() && !entry.isHidden() && entry.size() == 0,
                entry.toString());
        assertTrue(entry.pathString().startsWith(dir + "/"), entry.pathString());
    }

    /**
     * A directory that may be searched but not read gives null, and so does one that may be read
     * but not searched: its names can be read, not one entry's facts, and it is not empty.
     * Root reads and searches every directory, so as root the listing runs in a child JVM as user
     * nobody, which first lists a readable directory to show that it can.
     */
    @Test
    void aDirectoryWithoutReadOrSearchPermissionGivesNull() throws Exception {
        Path open = Files.createDirectory(dir.resolve("open"));
        Fixture.in(open).file("visible");
        Path locked = Files.createDirectory(dir.resolve("locked"));
        Fixture.in(locked).file("unseen");
        Files.setPosixFilePermissions(locked, PosixFilePermissions.fromString("-wx-wx-wx"));
        Path unsearchable = Files.createDirectory(dir.resolve("unsearchable"));
        Fixture.in(unsearchable).file("named");
        Files.setPosixFilePermissions(unsearchable, PosixFilePermissions.fromString("r--r--r--"));

        if ((int) Files.getAttribute(Path.of("/proc/self"), "unix:uid") != 0) {
            assertNotNull(Velmora.listFiles_native(open.toString()));
            assertNull(Velmora.listFiles_native(locked.toString()));
            assertNull(Velmora.listFiles_native(unsearchable.toString()));
            Files.setPosixFilePermissions(unsearchable,
                    PosixFilePermissions.fromString("rwxr-xr-x"));
            return;
        }
        Files.setPosixFilePermissions(dir, PosixFilePermissions.fromString("rwxr-xr-x"));
        Path runtime = copyRuntimeFor(dir.resolve("runtime"));

        String listedOpen = listAsNobody(runtime, open, 0);
        assertTrue(listedOpen.contains(open + "/visible") && listedOpen.contains("1 entry\n"),
                listedOpen);
        String listedLocked = listAsNobody(runtime, locked, 1);
        assertTrue(listedLocked.contains("cannot list " + locked), listedLocked);
        String listedUnsearchable = listAsNobody(runtime, unsearchable, 1);
        assertTrue(listedUnsearchable.contains("cannot list " + unsearchable),
                listedUnsearchable);
    }

    /** The class Velmora and its library, copied where user nobody can read them. */
    private static Path copyRuntimeFor(Path runtime) throws Exception {
        Files.createDirectory(runtime);
        Path jar = Path.of(Velmora.class.getProtectionDomain().getCodeSource().getLocation().toURI());
        Files.copy(jar, runtime.resolve("velmora.jar"));
        for (String folder : System.getProperty("java.library.path").split(":")) {
            Path library = Path.of(folder, System.mapLibraryName("Velmora"));
            if (Files.exists(library)) {
                Files.copy(library, runtime.resolve(library.getFileName()),
                        StandardCopyOption.COPY_ATTRIBUTES);
                return runtime;
            }
        }
        throw new AssertionError("library Velmora not found on java.library.path");
    }

    /** Runs the listing's command-line form as user nobody; returns what it printed. */
    private static String listAsNobody(Path runtime, Path directory, int expectedStatus)
            throws Exception {
        List<String> command = new ArrayList<>(List.of("setpriv", "--reuid=65534",
                "--regid=65534", "--clear-groups",
                Path.of(System.getProperty("java.home"), "bin", "java").toString(), "-Xcheck:jni",
                "-XX:-UsePerfData", "-Djava.library.path=" + runtime, "-cp",
                runtime.resolve("velmora.jar").toString(), "Velmora", directory.toString()));
        Process child = new ProcessBuilder(command).redirectErrorStream(true).start();
        String output = new String(child.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        System.out.print(output);  // a JNI warning of the child fails the test like its own
        assertEquals(expectedStatus, child.waitFor(), output);
        assertFalse(output.contains("in native method"), output);
        return output;
    }
}
