import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;
import static org.junit.jupiter.api.Assertions.assertTrue;

import io.velmora.DirectoryEntry;
import io.velmora.VelmoraFiles;
import java.io.IOException;
import java.io.InputStream;
import java.net.StandardProtocolFamily;
import java.net.URI;
import java.net.UnixDomainSocketAddress;
import java.nio.channels.ServerSocketChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileSystem;
import java.nio.file.FileSystemException;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.NotDirectoryException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.ProviderMismatchException;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The directory listed is the one given, and only a directory is ever opened: what is not a
 * directory (a FIFO, a socket, a device) is refused from its attributes, a Path is listed by
 * its own bytes, a directory made or removed between two reads is never a read error, and a
 * file's time is the same through the native listing and through NIO.
 */
class DirectoryGivenTest {
    private static final Duration BOUND = Duration.ofSeconds(20);

    @TempDir
    Path dir;

    @AfterEach
    void disarmFaults() {
        HeapFaults.failFindRequest(0, 0);
    }

    /** A file whose name is the bytes given, %XX escapes for those that are not ASCII. */
    private static Path named(Path directory, String escapedName) {
        return Paths.get(URI.create(directory.toUri() + escapedName));
    }

    /**
     * Lists through both methods; each must refuse the path as not a directory, at once. A
     * string that reads an undecodable name as U+FFFD names another file, which is missing.
     */
    private static void assertNotADirectory(Path path) {
        assertTimeoutPreemptively(BOUND, () -> {
            NotDirectoryException byPath = assertThrows(NotDirectoryException.class,
                    () -> VelmoraFiles.list(path));
            assertEquals(path.toString(), byPath.getFile());
            boolean sameFile = Paths.get(path.toString()).equals(path);
            Class<? extends IOException> expected = sameFile ? NotDirectoryException.class
                                                             : NoSuchFileException.class;
            assertThrows(expected, () -> VelmoraFiles.list(path.toString()));
        });
    }

    /**
     * A FIFO with a writer waiting for a reader: the listing never opens it, so the writer still
     * waits afterwards and its data is there for the reader that comes later.
     */
    @ParameterizedTest(name = "given as {0}")
    @ValueSource(strings = {"the FIFO", "a link to it", "an undecodable name"})
    void aFifoWithAWaitingWriterIsNotADirectoryAndStaysUnread(String given) throws Exception {
        Path fifo = dir.resolve("fifo");
        assertEquals(0, new ProcessBuilder("mkfifo", fifo.toString()).inheritIO().start()
                .waitFor());
        Path path = fifo;
        String shellName = "fifo";
        if (given.equals("a link to it")) {
            path = Files.createSymbolicLink(dir.resolve("link"), fifo);
            shellName = "link";
        } else if (given.equals("an undecodable name")) {
            path = Files.move(fifo, named(dir, "fifo%FF"));
            shellName = "fifo$(printf '\\377')";
        }
        Process writer = new ProcessBuilder("sh", "-c", "printf data > \"$0/" + shellName + "\"",
                dir.toString()).start();
        try {
            Thread.sleep(300);
            assertTrue(writer.isAlive(), "the writer waits for a reader");

            assertNotADirectory(path);

            assertFalse(writer.waitFor(300, TimeUnit.MILLISECONDS),
                    "the writer still waits: nothing opened the FIFO");
            try (InputStream in = Files.newInputStream(path)) {
                assertEquals("data", new String(in.readAllBytes(), StandardCharsets.US_ASCII));
            }
            assertTrue(writer.waitFor(10, TimeUnit.SECONDS));
            assertEquals(0, writer.exitValue());
        } finally {
            writer.destroyForcibly();
        }
    }

    @Test
    void aSocketADeviceAndAFileAreNotDirectories() throws Exception {
        Path socket = dir.resolve("socket");
        try (ServerSocketChannel server = ServerSocketChannel.open(StandardProtocolFamily.UNIX)) {
            server.bind(UnixDomainSocketAddress.of(socket));
            assertNotADirectory(socket);
        }
        assertNotADirectory(Paths.get("/dev/null"));
        assertNotADirectory(Files.createFile(dir.resolve("file")));
    }

    /**
     * A tree holding a directory named with an invalid UTF-8 byte beside one whose name reads
     * the same (U+FFFD): a walk that lists each directory through its entry's path() finds what
     * NIO finds, each directory's own entries and no other's.
     */
    @Test
    void aWalkThroughEachEntrysPathListsWhatNioFinds() throws IOException {
        Path invalid = Files.createDirectory(named(dir, "badd%FF"));
        Path lookalike = Files.createDirectory(dir.resolve("badd\ufffd"));
        Files.createFile(invalid.resolve("in-invalid"));
        Files.createDirectory(invalid.resolve("deeper"));
        Files.createFile(invalid.resolve("deeper").resolve("leaf%"));
        Files.createFile(lookalike.resolve("in-lookalike"));
        Files.createFile(named(lookalike, "%FE"));

        List<Path> walked = new ArrayList<>();
        walk(dir, walked);
        List<Path> expected;
        try (Stream<Path> nio = Files.walk(dir)) {
            expected = nio.filter(p -> !p.equals(dir)).sorted().toList();
        }
        assertEquals(expected, walked.stream().sorted().toList());
        assertEquals(List.of("deeper", "in-invalid"), VelmoraFiles.list(invalid).stream()
                .map(DirectoryEntry::name).sorted().toList());
    }

    private static void walk(Path directory, List<Path> walked) throws IOException {
        for (DirectoryEntry entry : VelmoraFiles.list(directory)) {
            assertTrue(Files.exists(entry.path(), LinkOption.NOFOLLOW_LINKS), entry.toString());
            walked.add(entry.path());
            if (entry.isDirectory()) {
                walk(entry.path(), walked);
            }
        }
    }

    /**
     * A directory made and removed over and over while it is listed: each listing gives its
     * entries or NoSuchFileException, never a read error it did not have. Bounded by count.
     */
    @Test
    void aDirectoryMadeAndRemovedMeanwhileIsNeverAReadError() throws Exception {
        Path racing = dir.resolve("racing");
        AtomicBoolean stop = new AtomicBoolean();
        Thread churn = new Thread(() -> {
            while (!stop.get()) {
                try {
                    Files.createDirectory(racing);
                    Files.delete(racing);
                } catch (IOException e) {
                    throw new AssertionError(e);
                }
            }
        });
        churn.start();
        int listed = 0;
        int missing = 0;
        try {
            for (int i = 0; i < 50_000; i++) {
                try {
                    assertEquals(List.of(), VelmoraFiles.list(racing));
                    listed++;
                } catch (NoSuchFileException e) {
                    missing++;
                }
            }
        } finally {
            stop.set(true);
            churn.join();
        }
        assertTrue(listed > 0 && missing > 0, "the race ran: " + listed + " listed, " + missing
                + " missing");
    }

    /**
     * The native listing failed once and NIO reads the directory whole: the second native call
     * lists it. A FindFirstFile that runs out of memory is OutOfMemoryError, not a read error.
     */
    @ParameterizedTest(name = "Win32 error {0}: {1}")
    @CsvSource({"5, listed again", "21, listed again", "8, OutOfMemoryError"})
    void aFindFirstFileThatFailsOnce(int error, String outcome) throws IOException {
        Fixture.in(dir).file("a").file("b");
        HeapFaults.failFindRequest(1, error);
        if (outcome.equals("OutOfMemoryError")) {
            assertThrows(OutOfMemoryError.class, () -> VelmoraFiles.list(dir));
            HeapFaults.failFindRequest(1, error);
            assertThrows(OutOfMemoryError.class, () -> Velmora.listFiles_native(dir.toString()));
        } else {
            assertEquals(2, VelmoraFiles.list(dir).size());
            HeapFaults.failFindRequest(1, error);
            assertNull(Velmora.listFiles_native(dir.toString()), "the failure was injected");
        }
    }

    /** A link that leads to itself: the same facts on both routes; listed, it is refused. */
    @Test
    void aLoopOfLinksHasTheSameFactsOnBothRoutes() throws IOException {
        Path loop = Files.createSymbolicLink(dir.resolve("loop"), Paths.get("loop"));
        DirectoryEntry nativeEntry = VelmoraFiles.list(dir).get(0);
        Files.createFile(named(dir, "neighbour%FF"));  // the whole directory through NIO now
        DirectoryEntry nioEntry = VelmoraFiles.list(dir).stream()
                .filter(e -> e.name().equals("loop")).findFirst().orElseThrow();
        assertEquals(nativeEntry.toString(), nioEntry.toString());
        assertTrue(nativeEntry.isSymbolicLink() && !nativeEntry.isDirectory()
                && nativeEntry.isWritable(), nativeEntry.toString());
        assertEquals(Files.readSymbolicLink(loop).toString().length(), nativeEntry.size());

        FileSystemException failure = assertTimeoutPreemptively(BOUND,
                () -> assertThrows(FileSystemException.class, () -> VelmoraFiles.list(loop)));
        assertEquals(loop.toString(), failure.getFile());
        assertNotEquals("the directory could not be read to its end", failure.getReason());
    }

    @Test
    void aPathOfAnotherFileSystemIsRefused() throws IOException {
        try (FileSystem zip = FileSystems.newFileSystem(dir.resolve("z.zip"),
                Map.of("create", "true"))) {
            assertThrows(ProviderMismatchException.class,
                    () -> VelmoraFiles.list(zip.getPath("/")));
        }
    }

    /** Two names whose invalid bytes both read as U+FFFD are two entries, never equal. */
    @Test
    void undecodableNamesThatReadAlikeAreDifferentEntries() throws IOException {
        Files.createFile(named(dir, "x%FF"));
        Files.createFile(named(dir, "x%FE"));
        List<DirectoryEntry> entries = VelmoraFiles.list(dir);
        assertEquals(2, entries.size());
        assertEquals(entries.get(0).pathString(), entries.get(1).pathString());
        assertNotEquals(entries.get(0), entries.get(1));
        assertNotEquals(entries.get(0).path(), entries.get(1).path());
    }

    /**
     * Last-write times at and past the ends of FILETIME's range, on a tmpfs (which keeps any
     * 64-bit time): the same milliseconds through the native listing and through NIO.
     */
    @Test
    void timesAtTheEndsOfTheRangeAreTheSameOnBothRoutes() throws Exception {
        Path mount = Files.createDirectory(dir.resolve("tmpfs"));
        Process mounting = new ProcessBuilder("mount", "-t", "tmpfs", "-o", "size=1m",
                "velmora-times", mount.toString()).redirectErrorStream(true).start();
        String refusal = new String(mounting.getInputStream().readAllBytes());
        Assumptions.assumeTrue(mounting.waitFor() == 0, "mounting a tmpfs was refused: "
                + refusal);
        try {
            // | name | touch's time | milliseconds |
            String[][] cases = {
                {"before-1601", "@-14831769599.5", "-11644473600000"},  // 1500-01-01T00:00:00.5Z
                {"first-ms-of-1601", "@-11644473599.9995", "-11644473600000"},
                {"just-before-1970", "@-0.0005", "-1"},
                {"last-second-but-one", "@910692730084", "910692730084000"},
                {"last-second", "@910692730085", "910692730085000"},
                {"last-filetime", "@910692730085.4775807", "910692730085477"},
                {"second-after-the-last", "@910692730086", "910692730085477"},
                {"year-33658", "@1000000000000", "910692730085477"},
            };
            Map<String, Long> expected = new TreeMap<>();
            for (String[] c : cases) {
                Path file = Files.createFile(mount.resolve(c[0]));
                assertEquals(0, new ProcessBuilder("touch", "-m", "-d", c[1], file.toString())
                        .inheritIO().start().waitFor(), c[1]);
                expected.put(c[0], Long.parseLong(c[2]));
            }
            assertEquals(expected, times(VelmoraFiles.list(mount)), "the native listing");
            Files.createFile(named(mount, "neighbour%FF"));
            Map<String, Long> nio = times(VelmoraFiles.list(mount));
            assertEquals(expected.size() + 1, nio.size(), "the NIO listing: " + nio);
            nio.keySet().retainAll(expected.keySet());
            assertEquals(expected, nio, "the NIO listing");
        } finally {
            new ProcessBuilder("umount", mount.toString()).inheritIO().start().waitFor();
        }
    }

    private static Map<String, Long> times(List<DirectoryEntry> entries) {
        Map<String, Long> times = new TreeMap<>();
        entries.forEach(e -> times.put(e.name(), e.lastModifiedMillis()));
        return times;
    }
}
