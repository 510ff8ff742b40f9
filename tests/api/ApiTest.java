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
        Files.createFile(Files.createDirectory(dir.resolve("one")).resolve("only"));
        Files.createFile(Files.createDirectory(dir.resolve("lines")).resolve("two\nlines\u0085"));
        Jvm.run(List.of("mkfifo", dir.resolve("fifo").toString()));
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
     * the directory (the listing opens nothing but "unsearchable/.", which cannot be looked up
     * without search permission, rather than open a path a FIFO could stand in for). Root reads and searches every directory, so as root the application runs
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
                + " reason=null", "listed 4");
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
        TEMP/one        | 0 | out | TEMP/one/onlyNL1 entryNL
        TEMP/lines      | 0 | out | TEMP/lines/two\\u000alines\\u0085NL1 entryNL
        TEMP/fifo       | 1 | err | velmora: cannot list TEMP/fifo: not a directoryNL
        LONG            | 1 | err | too long: 4100 bytes, the listing takes at most 4091NL
        --bogusBEL      | 2 | err | velmora: unknown option --bogus\\u0007NL
        """)
    void theCommandLine(String words, int status, String stream, String expected)
            throws Exception {
        List<String> command = new ArrayList<>(List.of(
                Jvm.JAVA, "-Xcheck:jni",
                "-jar", Jvm.VELMORA_JAR.toString()));
        for (String word : words.split(" ")) {
            if (!word.isEmpty()) {
                command.add(placed(word));
            }
        }
        Jvm.Result result = Jvm.runApart(command);
        assertEquals(status, result.status(), result.output() + result.error());
        String text = stream.equals("out") ? result.output() : result.error();
        String other = stream.equals("out") ? result.error() : result.output();
        assertTrue(text.contains(placed(expected)), text);
        assertEquals("", other);
    }

    /** A table's text with FIXTURE, TEMP, LONG, VERSION, NL (a line feed) and BEL put in. */
    private String placed(String text) {
        return text.replace("FIXTURE", fixture.toString()).replace("TEMP", dir.toString())
                .replace("LONG", "l".repeat(4100)).replace("NL", "\n").replace("BEL", "\u0007")
                .replace("VERSION", System.getProperty("velmora.version"));
    }

    /**
     * Without its library the program still answers --help and --version; a listing is one
     * line of error with status 1. Output that cannot be written (a full device) is status 1
     * with a message.
     */
    @ParameterizedTest(name = "[{index}] {0} {1}")
    @CsvSource(delimiter = '|', textBlock = """
        missing library | --help    | 0 | out | usage: java -jar velmora.jar [--] DIRECTORY
        missing library | --version | 0 | out | velmora VERSION
        missing library | FIXTURE   | 1 | err | velmora: cannot load TEMP/missing.so, named by -D
        full output     | FIXTURE   | 1 | err | velmora: cannot write to standard output
        full output     | --help    | 1 | err | velmora: cannot write to standard output
        full output     | TEMP/one  | 1 | err | velmora: cannot write to standard output
        """)
    void theCommandLineWhenTheLibraryOrTheOutputFails(String what, String word, int status,
            String stream, String expected) throws Exception {
        List<String> command = new ArrayList<>();
        if (what.equals("full output")) {
            command.addAll(List.of("sh", "-c", "exec \"$@\" > /dev/full", "sh"));
        }
        command.addAll(List.of(Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                "-Xcheck:jni", "-Dvelmora.library.path=" + (what.equals("missing library")
                        ? dir.resolve("missing.so") : Jvm.LIBRARY),
                "-jar", Jvm.VELMORA_JAR.toString(), placed(word)));
        Jvm.Result result = Jvm.runApart(command);
        assertEquals(status, result.status(), result.output() + result.error());
        String text = stream.equals("out") ? result.output() : result.error();
        assertTrue(text.contains(placed(expected)), text);
        if (stream.equals("err")) {
            assertTrue(text.startsWith(placed(expected)), text);
            assertEquals(1, text.lines().count(), text);
        } else {
            assertEquals("", result.error());
        }
    }

    /**
     * Standard output a pipe whose reader has gone before the listing is written (head has
     * read its line): the program ends with no message and status 141, as a shell reports ls
     * ended by SIGPIPE there. The listing is larger than a pipe holds, so the write fails.
     */
    @Test
    void theCommandLineEndsQuietlyWhenThePipeIsClosed() throws Exception {
        Path many = Files.createDirectory(dir.resolve("many"));
        for (int i = 0; i < 2000; i++) {
            Files.createFile(many.resolve(String.format("%04d-%s", i, "n".repeat(100))));
        }
        Jvm.Result result = Jvm.runApart(List.of("bash", "-c",
                "\"$@\" | head -n 1; exit ${PIPESTATUS[0]}", "bash", Jvm.JAVA, "-Xcheck:jni",
                "-jar", Jvm.VELMORA_JAR.toString(), many.toString()));
        assertEquals(141, result.status(), result.output() + result.error());
        assertEquals(1, result.output().lines().count(), result.output());
        assertTrue(result.output().contains(many + "/"), result.output());
        assertEquals("", result.error());
    }

    /**
     * Memory running out while the listing is built is one line of error and status 1, not a
     * stack trace: a heap of 16 MB against a directory whose paths alone take more.
     */
    @Test
    void theCommandLineReportsMemoryRunningOutInOneLine() throws Exception {
        Path big = Files.createDirectory(dir.resolve("big"));
        String filler = "n".repeat(240);
        for (int i = 0; i < 40_000; i++) {
            Files.createFile(big.resolve(String.format("%05d-%s", i, filler)));
        }
        Jvm.Result result = Jvm.runApart(List.of(Jvm.JAVA, "-Xmx16m", "-Xcheck:jni", "-jar",
                Jvm.VELMORA_JAR.toString(), big.toString()));
        assertEquals(1, result.status(), result.output() + result.error());
        assertTrue(result.error().startsWith("velmora: cannot list " + big + ": out of memory"),
                result.error());
        assertEquals(1, result.error().lines().count(), result.error());
        assertEquals("", result.output());
    }
}
