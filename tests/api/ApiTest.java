import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.FileTime;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The API as an application in a named package uses it: the application is compiled against
 * velmora.jar alone and runs in a JVM of its own with no -Djava.library.path, so the library it
 * lists with is the one inside the jar.
 */
class ApiTest {
    private static final long TIME = 1_600_000_000_123L;

    @TempDir
    Path dir;
    Path fixture;

    @BeforeEach
    void makeFixture() throws Exception {
        fixture = Files.createDirectory(dir.resolve("fixture"));
        Files.writeString(fixture.resolve("a.txt"), "hello");
        Files.createDirectory(fixture.resolve("sub"));
        Files.createFile(fixture.resolve(".hidden"));
        Files.writeString(fixture.resolve("ro"), "x");
        Files.setPosixFilePermissions(fixture.resolve("ro"),
                PosixFilePermissions.fromString("r--r--r--"));
        for (String name : new String[] {"a.txt", "sub", ".hidden", "ro"}) {
            Files.setLastModifiedTime(fixture.resolve(name), FileTime.fromMillis(TIME));
        }
    }

    @Test
    void listsAFixtureThroughTheJarAlone() throws Exception {
        Jvm.Result result = Jvm.app(Jvm.VELMORA_JAR, List.of(), "list", fixture.toString());
        assertEquals(0, result.status(), result.output());
        // name|kind|writable|hidden|millis|size|lastModifiedTime in millis|pathString = path
        List<String> expected = List.of(".hidden|file|rw|hidden|" + TIME + "|0|" + TIME + "|true",
                "a.txt|file|rw|visible|" + TIME + "|5|" + TIME + "|true",
                "ro|file|ro|visible|" + TIME + "|1|" + TIME + "|true",
                "sub|dir|rw|visible|" + TIME + "|0|" + TIME + "|true", "unmodifiable");
        List<String> lines = new ArrayList<>(result.lines());
        lines.sort(null);
        assertEquals(expected, lines);
    }

    /** Each failure as the exception, the file it names and, where NIO gives none, a reason. */
    @Test
    void failuresBecomeTheirNioExceptions() throws Exception {
        String tooLong = fixture + "/" + "d".repeat(4100);
        String[][] cases = {
            // what, directory string (\0 and \\uXXXX decoded by the application), outcome
            {"missing", fixture + "/missing",
                "java.nio.file.NoSuchFileException file=" + fixture + "/missing reason=null"},
            {"a file", fixture + "/a.txt",
                "java.nio.file.NotDirectoryException file=" + fixture + "/a.txt reason=null"},
            {"a NUL", fixture + "\\0/sub", "java.nio.file.FileSystemException file=" + fixture
                + "\0/sub reason=the path holds a NUL character"},
            {"too long", tooLong, "java.nio.file.FileSystemException file=" + tooLong
                + " reason=the path is too long: " + tooLong.length()
                + " bytes, the listing takes at most 4091"},
            {"a lone surrogate", fixture + "/\\ud800", "java.nio.file.FileSystemException file="
                + fixture + "/? reason=the path holds characters that UTF-8, the "
                + "platform's encoding, cannot represent"},
            {"the fixture", fixture.toString(), "listed 4"},
            {"an empty directory", fixture + "/sub", "listed 0"},
        };
        List<String> words = new ArrayList<>(List.of("fail"));
        for (String[] c : cases) {
            words.add(c[1]);
        }
        Jvm.Result result = Jvm.app(Jvm.VELMORA_JAR, List.of(), words.toArray(new String[0]));
        assertEquals(0, result.status(), result.output());
        List<String> lines = result.lines();
        assertEquals(cases.length, lines.size(), result.output());
        assertAll(java.util.stream.IntStream.range(0, cases.length).mapToObj(i -> () ->
                assertEquals(cases[i][2], lines.get(i), cases[i][0])));
    }

    /**
     * A directory that may be entered but not read, and one that may be read but not searched:
     * its names can be read, not one entry's facts, so it is no empty list but access denied on
     * its first entry. Root reads and searches every directory, so as root the application runs
     * as user nobody, from copies of the jars nobody can read.
     */
    @Test
    void anUnreadableDirectoryIsAccessDenied() throws Exception {
        Path locked = Files.createDirectory(dir.resolve("locked"));
        Files.createFile(locked.resolve("unseen"));
        Files.setPosixFilePermissions(locked, PosixFilePermissions.fromString("-wx-wx-wx"));
        Path unsearchable = Files.createDirectory(dir.resolve("unsearchable"));
        Files.createFile(unsearchable.resolve("named"));
        Files.setPosixFilePermissions(unsearchable, PosixFilePermissions.fromString("r--r--r--"));
        List<String> expected = List.of("java.nio.file.AccessDeniedException file=" + locked
                + " reason=null", "java.nio.file.AccessDeniedException file=" + unsearchable
                + "/named reason=null", "listed 4");
        if (!Jvm.runningAsRoot()) {
            Jvm.Result result = Jvm.app(Jvm.VELMORA_JAR, List.of(), "fail", locked.toString(),
                    unsearchable.toString(), fixture.toString());
            assertEquals(expected, result.lines());
            return;
        }
        Files.setPosixFilePermissions(dir, PosixFilePermissions.fromString("rwxr-xr-x"));
        Files.setPosixFilePermissions(fixture, PosixFilePermissions.fromString("rwxr-xr-x"));
        Path runtime = Files.createDirectory(dir.resolve("runtime"));
        Path jar = Files.copy(Jvm.VELMORA_JAR, runtime.resolve("velmora.jar"));
        Path app = Files.copy(Jvm.APP_JAR, runtime.resolve("app.jar"));
        List<String> command = new ArrayList<>(List.of("setpriv", "--reuid=65534",
                "--regid=65534", "--clear-groups"));
        command.addAll(Jvm.java(List.of(), List.of(jar, app), Jvm.APP, "fail",
                locked.toString(), unsearchable.toString(), fixture.toString()));
        Jvm.Result result = Jvm.run(command);
        assertEquals(0, result.status(), result.output());
        assertEquals(expected, result.lines());
    }

    /** The manifest makes the jar a program: java -jar velmora.jar DIRECTORY. */
    @Test
    void javaDashJarPrintsAListing() throws Exception {
        Jvm.Result result = Jvm.run(List.of(
                Jvm.JAVA, "-Xcheck:jni",
                "-jar", Jvm.VELMORA_JAR.toString(), fixture.toString()));
        assertEquals(0, result.status(), result.output());
        assertTrue(result.output().contains(" " + fixture + "/a.txt\n"), result.output());
        assertTrue(result.output().endsWith("4 entries\n"), result.output());
        assertNull(result.value("Exception"));
    }

    /**
     * The command line's options, statuses and messages; FIXTURE stands for the fixture. Each
     * message goes to the stream named, and nothing to the other.
     */
    @ParameterizedTest(name = "[{index}] {0}")
    @CsvSource(delimiter = '|', textBlock = """
        --help          | 0 | out | usage: java -jar velmora.jar [--] DIRECTORY
        --help          | 0 | out | Exit status: 0 listed; 1 the directory could not be listed
        -h              | 0 | out | h hidden, - not hidden.
        --version       | 0 | out | velmora VERSION
        ''              | 2 | err | velmora: no directory given
        --bogus         | 2 | err | velmora: unknown option --bogus
        FIXTURE FIXTURE | 2 | err | velmora: one directory at a time
        FIXTURE/missing | 1 | err | velmora: cannot list FIXTURE/missing: no such directory
        FIXTURE/a.txt   | 1 | err | velmora: cannot list FIXTURE/a.txt: not a directory
        -- FIXTURE      | 0 | out | 4 entries
        """)
    void theCommandLine(String words, int status, String stream, String expected)
            throws Exception {
        List<String> command = new ArrayList<>(List.of(
                Jvm.JAVA, "-Xcheck:jni",
                "-jar", Jvm.VELMORA_JAR.toString()));
        for (String word : words.split(" ")) {
            if (!word.isEmpty()) {
                command.add(word.replace("FIXTURE", fixture.toString()));
            }
        }
        Jvm.Result result = Jvm.runApart(command);
        assertEquals(status, result.status(), result.output() + result.error());
        String text = stream.equals("out") ? result.output() : result.error();
        String other = stream.equals("out") ? result.error() : result.output();
        assertTrue(text.contains(expected.replace("FIXTURE", fixture.toString())
                .replace("VERSION", System.getProperty("velmora.version"))), text);
        assertEquals("", other);
    }
}
