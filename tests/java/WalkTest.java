import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import io.velmora.DirectoryEntry;
import io.velmora.VelmoraFiles;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.net.StandardProtocolFamily;
import java.net.UnixDomainSocketAddress;
import java.nio.channels.ServerSocketChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileSystem;
import java.nio.file.FileSystemLoopException;
import java.nio.file.FileSystems;
import java.nio.file.FileVisitOption;
import java.nio.file.FileVisitResult;
import java.nio.file.FileVisitor;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.ProviderMismatchException;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.FileTime;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.EnumSet;
import java.util.Iterator;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The walks against the JDK's over one tree with every kind of entry a walk meets: the visitor's
 * events, the attributes it is handed and the stream's entries are NIO's, with links followed or
 * not, at each depth, with read-ahead on and off, whatever the visitor answers.
 */
class WalkTest {
    private static final String THREADS = "velmora.walk.threads";

    @TempDir
    Path dir;

    private ServerSocketChannel socket;

    @BeforeEach
    void buildTree() throws IOException, InterruptedException {
        Fixture.in(dir).file("a.txt", 5).dir("sub").file("sub/b.txt", 7).dir("sub/empty")
                .dir("holder/victim").file("holder/victim/x").dir("victim2").file("victim2/y")
                .dir("closed").file("closed/hidden-from-others");
        Path chain = dir.resolve("chain");
        for (int i = 1; i <= 6; i++) {
            chain = chain.resolve("d" + i);
        }
        Files.createDirectories(chain);
        Files.createFile(chain.resolve("bottom"));
        Files.createSymbolicLink(dir.resolve("link-file"), dir.resolve("a.txt"));
        Files.createSymbolicLink(dir.resolve("link-dir"), dir.resolve("sub"));
        Files.createSymbolicLink(dir.resolve("link-dot"), Path.of("."));
        Files.createSymbolicLink(dir.resolve("broken"), dir.resolve("missing"));
        Files.createSymbolicLink(dir.resolve("loop1"), dir.resolve("loop2"));
        Files.createSymbolicLink(dir.resolve("loop2"), dir.resolve("loop1"));
        Files.createSymbolicLink(dir.resolve("sub/up"), dir);
        Process mkfifo = new ProcessBuilder("mkfifo", dir.resolve("fifo").toString()).start();
        assertEquals(0, mkfifo.waitFor());
        socket = ServerSocketChannel.open(StandardProtocolFamily.UNIX);
        socket.bind(UnixDomainSocketAddress.of(dir.resolve("socket")));
        // Unreadable to all but root: as root (the tests' usual user) it is listed like any other.
        Files.setPosixFilePermissions(dir.resolve("closed"), Set.of());
        // Readable but not searchable by others: names, but no facts of its entries.
        Fixture.in(dir).dir("listable").file("listable/inside");
        Files.setPosixFilePermissions(dir.resolve("listable"),
                PosixFilePermissions.fromString("rwxr--r--"));
    }

    @AfterEach
    void closeSocket() throws IOException {
        socket.close();
        System.clearProperty(THREADS);
    }

    /** What the visitor answers: at the event of one name, one result, else CONTINUE. */
    record Script(String event, String name, FileVisitResult result) {
        FileVisitResult answer(String kind, Path file) {
            return kind.equals(event) && file.getFileName() != null
                    && file.getFileName().toString().equals(name) ? result : FileVisitResult.CONTINUE;
        }
    }

    /** Records each event with the attributes handed over, answering as its script says. */
    static class Recorder implements FileVisitor<Path> {
        final List<String> events = new ArrayList<>();
        private final Path root;
        private final Script script;
        private final boolean removing;

        Recorder(Path root, Script script, boolean removing) {
            this.root = root;
            this.script = script;
            this.removing = removing;
        }

        private String name(Path file) {
            return root.relativize(file).toString();
        }

        /**
         * The kind and size, and unless the tree is being changed, the three times and the file
         * key. The times to the 100 ns of a FILETIME, the listing's precision (NIO reads
         * nanoseconds on Linux).
         */
        private String facts(BasicFileAttributes a) {
            return (a.isDirectory() ? "d" : "") + (a.isRegularFile() ? "f" : "")
                    + (a.isSymbolicLink() ? "l" : "") + (a.isOther() ? "o" : "") + " size="
                    + (a.isDirectory() ? "-" : a.size()) + (removing ? "" : " written="
                    + to100ns(a.lastModifiedTime()) + " accessed=" + to100ns(a.lastAccessTime())
                    + " created=" + to100ns(a.creationTime()) + " key=" + a.fileKey());
        }

        @Override
        public FileVisitResult preVisitDirectory(Path d, BasicFileAttributes a) {
            events.add("pre " + name(d) + " " + facts(a));
            return script.answer("pre", d);
        }

        @Override
        public FileVisitResult visitFile(Path f, BasicFileAttributes a) throws IOException {
            events.add("file " + name(f) + " " + facts(a));
            if (removing && f.getFileName().toString().equals("a.txt")) {
                // holder may have been read ahead already: its time put back (as cp -p and
                // touch -r do) must not hide the removal.
                Path holder = root.resolve("holder");
                FileTime written = Files.getLastModifiedTime(holder);
                removeTree(root.resolve("victim2"));
                removeTree(root.resolve("holder/victim"));
                Files.setLastModifiedTime(holder, written);
            }
            return script.answer("file", f);
        }

        @Override
        public FileVisitResult visitFileFailed(Path f, IOException e) {
            events.add("failed " + name(f) + " " + e.getClass().getSimpleName());
            return script.answer("failed", f);
        }

        @Override
        public FileVisitResult postVisitDirectory(Path d, IOException e) {
            events.add("post " + name(d) + " " + e);
            return script.answer("post", d);
        }
    }

    /** A time to the 100 ns: seconds and intervals. */
    static String to100ns(FileTime time) {
        java.time.Instant instant = time.toInstant();
        return instant.getEpochSecond() + "." + String.format("%07d", instant.getNano() / 100);
    }

    /**
     * Lists every directory once, links followed and not: the first listing of a directory
     * after a change sets its last-access time (relatime), which the walks compared must not
     * see differ.
     */
    static void settleAccessTimes(Path root) throws IOException {
        for (boolean follow : new boolean[] {false, true}) {
            Files.walkFileTree(root, options(follow), Integer.MAX_VALUE,
                    new java.nio.file.SimpleFileVisitor<Path>() {
                        @Override
                        public FileVisitResult visitFileFailed(Path file, IOException e) {
                            return FileVisitResult.CONTINUE;
                        }
                    });
        }
    }

    static void removeTree(Path top) throws IOException {
        try (Stream<Path> paths = Files.walk(top)) {
            for (Path path : paths.sorted((x, y) -> y.compareTo(x)).collect(Collectors.toList())) {
                Files.delete(path);
            }
        }
    }

    static Stream<Arguments> cases() {
        Script[] scripts = {
            new Script("none", "", FileVisitResult.CONTINUE),
            new Script("pre", "sub", FileVisitResult.SKIP_SUBTREE),
            new Script("pre", "sub", FileVisitResult.SKIP_SIBLINGS),
            new Script("pre", "d3", FileVisitResult.TERMINATE),
            new Script("file", "a.txt", FileVisitResult.SKIP_SIBLINGS),
            new Script("file", "a.txt", FileVisitResult.SKIP_SUBTREE),
            new Script("file", "bottom", FileVisitResult.TERMINATE),
            new Script("post", "d2", FileVisitResult.SKIP_SIBLINGS),
            new Script("post", "d4", FileVisitResult.SKIP_SUBTREE),
            new Script("post", "sub", FileVisitResult.TERMINATE),
            new Script("failed", "link-dot", FileVisitResult.TERMINATE),
            new Script("failed", "link-dot", FileVisitResult.SKIP_SIBLINGS),
        };
        List<Arguments> cases = new ArrayList<>();
        for (Script script : scripts) {
            for (boolean follow : new boolean[] {false, true}) {
                for (int threads : new int[] {1, 4}) {
                    cases.add(Arguments.of(script, follow, Integer.MAX_VALUE, threads));
                }
            }
        }
        for (int depth : new int[] {0, 1, 2, 3}) {
            for (boolean follow : new boolean[] {false, true}) {
                for (int threads : new int[] {1, 4}) {
                    cases.add(Arguments.of(scripts[0], follow, depth, threads));
                }
            }
        }
        return cases.stream();
    }

    private static Set<FileVisitOption> options(boolean follow) {
        return follow ? EnumSet.of(FileVisitOption.FOLLOW_LINKS)
                      : EnumSet.noneOf(FileVisitOption.class);
    }

    private List<String> nioEvents(Path start, Script script, boolean follow, int depth,
            boolean removing) throws IOException {
        settleAccessTimes(dir);
        Recorder recorder = new Recorder(dir, script, removing);
        Files.walkFileTree(start, options(follow), depth, recorder);
        return recorder.events;
    }

    /**
     * A directory that may not be read is a visitFileFailed in both walks. Root reads every
     * directory, so as root the walks run in a child JVM as user nobody (AsNobody).
     */
    @Test
    void anUnreadableDirectoryFailsAsInNio() throws Exception {
        if ((int) Files.getAttribute(Path.of("/proc/self"), "unix:uid") != 0) {
            assertEquals("", AsNobody.differences(dir));
            return;
        }
        Files.setPosixFilePermissions(dir, PosixFilePermissions.fromString("rwxr-xr-x"));
        Path runtime = Files.createDirectory(dir.resolve("runtime"));
        Files.copy(codeOf(VelmoraFiles.class), runtime.resolve("velmora.jar"));
        Files.copy(codeOf(WalkTest.class), runtime.resolve("velmora-tests.jar"));
        Path library = Path.of(System.getProperty("velmora.library.path"));
        Files.copy(library, runtime.resolve(library.getFileName()),
                StandardCopyOption.COPY_ATTRIBUTES);
        List<String> command = List.of("setpriv", "--reuid=65534", "--regid=65534",
                "--clear-groups", Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                "-Xcheck:jni", "-XX:-UsePerfData",
                "-Dvelmora.library.path=" + runtime.resolve(library.getFileName()), "-cp",
                runtime.resolve("velmora.jar") + ":" + runtime.resolve("velmora-tests.jar"),
                "WalkTest$AsNobody", dir.toString());
        Process child = new ProcessBuilder(command).redirectErrorStream(true).start();
        String output = new String(child.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        System.out.print(output);
        assertEquals(0, child.waitFor(), output);
        assertTrue(output.contains("failed closed AccessDeniedException"), output);
        assertTrue(output.contains("pre listable d "), output);
        assertTrue(output.contains("failed listable/inside AccessDeniedException"), output);
        assertTrue(output.contains("post listable null"), output);
        assertFalse(output.contains("in native method"), output);
    }

    private static Path codeOf(Class<?> type) throws Exception {
        return Path.of(type.getProtectionDomain().getCodeSource().getLocation().toURI());
    }

    /** Both walks of a tree, as this user, with and without read-ahead and links followed. */
    static final class AsNobody {
        public static void main(String[] args) throws IOException {
            Path root = Path.of(args[0]);
            String differences = differences(root);
            System.out.print(differences);
            System.exit(differences.isEmpty() ? 0 : 1);
        }

        static String differences(Path root) throws IOException {
            Script none = new Script("none", "", FileVisitResult.CONTINUE);
            StringBuilder out = new StringBuilder();
            // The library, which may lie in the tree, read (loaded) before any time is taken.
            VelmoraFiles.list(root);
            settleAccessTimes(root);
            for (boolean follow : new boolean[] {false, true}) {
                Recorder nio = new Recorder(root, none, false);
                Files.walkFileTree(root, options(follow), Integer.MAX_VALUE, nio);
                for (String threads : new String[] {"1", "4"}) {
                    System.setProperty(THREADS, threads);
                    Recorder velmora = new Recorder(root, none, false);
                    VelmoraFiles.walkFileTree(root, options(follow), Integer.MAX_VALUE, velmora);
                    if (!nio.events.equals(velmora.events)) {
                        out.append("follow=").append(follow).append(" threads=").append(threads)
                                .append(":\n").append(String.join("\n", nio.events))
                                .append("\n---\n").append(String.join("\n", velmora.events));
                    }
                }
                if (follow) {
                    System.out.println(String.join("\n", nio.events));
                }
            }
            return out.toString();
        }
    }

    private List<String> velmoraEvents(Path start, Script script, boolean follow, int depth,
            boolean removing, int threads) throws IOException {
        System.setProperty(THREADS, Integer.toString(threads));
        Recorder recorder = new Recorder(dir, script, removing);
        VelmoraFiles.walkFileTree(start, options(follow), depth, recorder);
        return recorder.events;
    }

    @ParameterizedTest(name = "{0} follow={1} depth={2} threads={3}")
    @MethodSource("cases")
    void eventsAreNios(Script script, boolean follow, int depth, int threads) throws IOException {
        List<String> expected = nioEvents(dir, script, follow, depth, false);
        assertEquals(expected, velmoraEvents(dir, script, follow, depth, false, threads));
        if (script.event().equals("none") && depth == Integer.MAX_VALUE) {
            assertTrue(expected.stream().anyMatch(e -> e.startsWith("file fifo o ")), "a pipe");
            assertTrue(expected.stream().anyMatch(e -> e.startsWith("file socket o ")), "a socket");
            String link = follow ? "failed link-dot FileSystemLoopException" : "file link-dot l ";
            assertTrue(expected.stream().anyMatch(e -> e.startsWith(link)), link);
        }
    }

    @ParameterizedTest(name = "start {0}, follow={1}")
    @CsvSource({"a.txt, false", "link-dir, false", "link-dir, true", "broken, true", "missing, false",
                "fifo, false", "loop1, true"})
    void theStartIsTakenAsNioTakesIt(String name, boolean follow) throws IOException {
        Path start = dir.resolve(name);
        Script none = new Script("none", "", FileVisitResult.CONTINUE);
        for (int threads : new int[] {1, 4}) {
            assertEquals(nioEvents(start, none, follow, Integer.MAX_VALUE, false),
                    velmoraEvents(start, none, follow, Integer.MAX_VALUE, false, threads));
        }
    }

    @ParameterizedTest(name = "threads={0}")
    @CsvSource({"1", "4"})
    void entriesRemovedByTheVisitorAreMissedAsNioMissesThem(int threads)
            throws IOException, InterruptedException {
        Script none = new Script("none", "", FileVisitResult.CONTINUE);
        // Past the time a change must lie back for a listing read ahead to be used.
        Thread.sleep(200);
        List<String> actual = velmoraEvents(dir, none, false, Integer.MAX_VALUE, true, threads);
        // The same removal again for NIO, on the same tree rebuilt.
        Fixture.in(dir).dir("holder/victim").file("holder/victim/x").dir("victim2")
                .file("victim2/y");
        assertEquals(nioEvents(dir, none, false, Integer.MAX_VALUE, true), actual);
    }

    /**
     * In each dK's preVisitDirectory the visitor adds dK/s/new, removes dK/s/old and puts dK/s's
     * last-write time back: dK/s was read ahead before, and that listing must not be used.
     */
    @Test
    void aVisitorThatPutsTheTimeBackSeesWhatNiosWalkSees() throws Exception {
        Path top = dir.resolve("timed");
        for (int i = 0; i < 40; i++) {
            Fixture.in(top).dir("d" + i + "/s").file("d" + i + "/s/old").file("d" + i + "/s/keep");
        }
        Thread.sleep(200);
        System.setProperty(THREADS, "4");
        List<String> seen = new ArrayList<>();
        VelmoraFiles.walkFileTree(top, options(false), Integer.MAX_VALUE,
                new java.nio.file.SimpleFileVisitor<Path>() {
                    @Override
                    public FileVisitResult preVisitDirectory(Path d, BasicFileAttributes a)
                            throws IOException {
                        if (d.getFileName().toString().matches("d[0-9]+")) {
                            Path s = d.resolve("s");
                            FileTime written = Files.getLastModifiedTime(s);
                            Files.createFile(s.resolve("new"));
                            Files.delete(s.resolve("old"));
                            Files.setLastModifiedTime(s, written);
                        }
                        return FileVisitResult.CONTINUE;
                    }

                    @Override
                    public FileVisitResult visitFile(Path f, BasicFileAttributes a) {
                        seen.add(top.relativize(f).toString());
                        return FileVisitResult.CONTINUE;
                    }
                });
        List<String> expected = new ArrayList<>();
        for (int i = 0; i < 40; i++) {
            expected.add("d" + i + "/s/keep");
            expected.add("d" + i + "/s/new");
        }
        seen.sort(null);
        expected.sort(null);
        assertEquals(expected, seen);
    }

    @Test
    void readAheadNeverChangesTheEventsUnderLoad() throws IOException, InterruptedException {
        for (int i = 0; i < 60; i++) {
            Fixture.in(dir).dir("wide/d" + i + "/e").files("wide/d" + i + "/f", 5);
        }
        AtomicBoolean busy = new AtomicBoolean(true);
        List<Thread> burners = new ArrayList<>();
        for (int i = 0; i < 2; i++) {
            Thread burner = new Thread(() -> {
                long x = 0;
                while (busy.get()) {
                    x += System.nanoTime() % 7;
                }
                if (x == 42) {
                    System.out.print("");
                }
            });
            burner.start();
            burners.add(burner);
        }
        try {
            Script none = new Script("none", "", FileVisitResult.CONTINUE);
            List<String> expected = nioEvents(dir, none, false, Integer.MAX_VALUE, false);
            for (int round = 0; round < 20; round++) {
                assertEquals(expected, velmoraEvents(dir, none, false, Integer.MAX_VALUE, false,
                        2 + round % 3), "round " + round);
            }
        } finally {
            busy.set(false);
            for (Thread burner : burners) {
                burner.join();
            }
        }
    }

    /**
     * A visitor that changes directories the readers have already listed: in preVisitDirectory
     * of the first sibling it meets, once every reader waits for work (each sibling read
     * ahead), it adds an entry to every other sibling and removes one, then puts the sibling's
     * last-write time back when the row says so, as rsync -t or touch -r do. The siblings were
     * last changed an hour before. The walk must give the events of a walk without read-ahead,
     * which lists each sibling only when it gets there.
     */
    @ParameterizedTest(name = "threads={0}, time put back: {1}")
    @CsvSource({"2, false", "4, false"})
    void siblingsChangedAfterTheyWereReadAheadAreSeenChanged(int threads, boolean timePutBack)
            throws Exception {
        List<String> expected = walkChangingSiblings(1, timePutBack);
        // Every sibling but the first one met is changed.
        assertEquals(7, expected.stream().filter(e -> e.matches("file siblings/s\\d/new .*"))
                .count(), String.join("\n", expected));
        assertEquals(1, expected.stream().filter(e -> e.matches("file siblings/s\\d/old0000 .*"))
                .count(), String.join("\n", expected));
        assertEquals(expected, walkChangingSiblings(threads, timePutBack));
    }

    /**
     * The readers still at work once a walk has ended: the pool's threads outlive a walk, idle,
     * but none may still be reading for it. A reader just done may take a moment to go idle.
     */
    private static long busyReaders() throws InterruptedException {
        long busy = 0;
        for (int wait = 0; wait < 100; wait++) {
            busy = readerThreads().filter(t -> t.getState() == Thread.State.RUNNABLE).count();
            if (busy == 0) {
                break;
            }
            Thread.sleep(10);
        }
        return busy;
    }

    /**
     * The same with each sibling's last-write time put back, which read-ahead cannot tell from
     * that time alone: its check reads the change time, which a visitor cannot set back.
     */
    @Test
    void siblingsChangedWithTheirTimePutBackAreSeenChanged() throws Exception {
        siblingsChangedAfterTheyWereReadAheadAreSeenChanged(4, true);
    }

    private List<String> walkChangingSiblings(int threads, boolean timePutBack) throws Exception {
        Path top = dir.resolve("siblings");
        if (Files.exists(top)) {
            removeTree(top);
        }
        FileTime anHourAgo = FileTime.fromMillis(System.currentTimeMillis() - 3_600_000);
        for (int i = 0; i < 8; i++) {
            Fixture.in(top).dir("s" + i).files("s" + i + "/old", 3);
            Files.setLastModifiedTime(top.resolve("s" + i), anHourAgo);
        }
        long[] readersAtTheChange = {-1};
        Recorder recorder = new Recorder(dir, new Script("none", "", FileVisitResult.CONTINUE),
                true) {
            @Override
            public FileVisitResult preVisitDirectory(Path d, BasicFileAttributes a) {
                if (top.equals(d.getParent()) && readersAtTheChange[0] < 0) {
                    try {
                        readersAtTheChange[0] = awaitIdleReaders();
                        for (int i = 0; i < 8; i++) {
                            Path sibling = top.resolve("s" + i);
                            if (!sibling.equals(d)) {
                                Files.createFile(sibling.resolve("new"));
                                Files.delete(sibling.resolve("old0000"));
                                if (timePutBack) {
                                    Files.setLastModifiedTime(sibling, anHourAgo);
                                }
                            }
                        }
                    } catch (IOException | InterruptedException e) {
                        throw new IllegalStateException(e);
                    }
                }
                return super.preVisitDirectory(d, a);
            }
        };
        System.setProperty(THREADS, Integer.toString(threads));
        VelmoraFiles.walkFileTree(top, options(false), Integer.MAX_VALUE, recorder);
        if (threads > 1) {
            assertTrue(readersAtTheChange[0] > 0, "the siblings were read ahead");
        }
        return recorder.events;
    }

    /**
     * Waits, ten seconds at most, until every reader waits for work, so that the directories
     * queued so far have been read; the readers there are.
     */
    private static long awaitIdleReaders() throws InterruptedException {
        long deadline = System.nanoTime() + 10_000_000_000L;
        while (System.nanoTime() < deadline
                && readerThreads().anyMatch(t -> t.getState() != Thread.State.TIMED_WAITING)) {
            Thread.sleep(5);
        }
        return readers();
    }

    private static Stream<Thread> readerThreads() {
        return Thread.getAllStackTraces().keySet().stream()
                .filter(t -> t.getName().startsWith("velmora-walk-reader"));
    }

    private static long readers() {
        return readerThreads().count();
    }

    /**
     * The descriptors of this process open on files under the test's own folder: what the
     * walks opened and left open, whatever the JVM and the tests running beside open meanwhile.
     */
    private int descriptorsUnderDir() throws IOException {
        Path root = dir.toRealPath();
        int count = 0;
        try (Stream<Path> fds = Files.list(Path.of("/proc/self/fd"))) {
            for (Path fd : fds.collect(Collectors.toList())) {
                try {
                    if (Files.readSymbolicLink(fd).startsWith(root)) {
                        count++;
                    }
                } catch (IOException e) {
                    // Closed since it was listed (the listing's own descriptor among them).
                }
            }
        }
        return count;
    }

    @Test
    void aStoppedWalkLeavesNoThreadsNorDescriptors() throws IOException, InterruptedException {
        for (int i = 0; i < 40; i++) {
            Fixture.in(dir).dir("wide/d" + i + "/e/f");
        }
        int descriptors = descriptorsUnderDir();
        System.setProperty(THREADS, "4");
        Script[] stops = {new Script("pre", "e", FileVisitResult.TERMINATE),
                          new Script("file", "a.txt", FileVisitResult.TERMINATE)};
        for (Script stop : stops) {
            VelmoraFiles.walkFileTree(dir, options(false), Integer.MAX_VALUE,
                    new Recorder(dir, stop, false));
            assertEquals(0, busyReaders(), stop.toString());
        }
        FileVisitor<Path> throwing = new Recorder(dir, stops[0], false) {
            @Override
            public FileVisitResult preVisitDirectory(Path d, BasicFileAttributes a) {
                if (d.getFileName().toString().equals("e")) {
                    throw new IllegalStateException("visitor failed");
                }
                return FileVisitResult.CONTINUE;
            }
        };
        assertThrows(IllegalStateException.class, () -> VelmoraFiles.walkFileTree(dir,
                options(false), Integer.MAX_VALUE, throwing));
        assertEquals(0, busyReaders());
        try (Stream<DirectoryEntry> entries = VelmoraFiles.walk(dir, Integer.MAX_VALUE)) {
            Iterator<DirectoryEntry> some = entries.iterator();
            for (int i = 0; i < 5; i++) {
                some.next();
            }
        }
        assertEquals(0, busyReaders());
        assertEquals(descriptors, descriptorsUnderDir());
    }

    @Test
    void aStreamGivenUpWithoutClosingLeavesNoThreadBehindForLong() throws Exception {
        for (int i = 0; i < 40; i++) {
            Fixture.in(dir).dir("wide/d" + i + "/e");
        }
        System.setProperty(THREADS, "3");
        Stream<DirectoryEntry> entries = VelmoraFiles.walk(dir, Integer.MAX_VALUE);
        entries.iterator().next();
        assertTrue(readers() > 0, "the stream reads ahead");
        for (int wait = 0; wait < 300 && readers() > 0; wait++) {
            Thread.sleep(100);
        }
        assertEquals(0, readers(), "idle readers end");
    }

    /** The stream's paths until its end or its exception, with that exception's cause. */
    private static List<String> drain(Iterator<Path> paths) {
        List<String> out = new ArrayList<>();
        try {
            while (paths.hasNext()) {
                out.add(paths.next().toString());
            }
        } catch (UncheckedIOException e) {
            out.add("thrown " + e.getCause().getClass().getSimpleName());
        }
        return out;
    }

    @ParameterizedTest(name = "follow={0} depth={1} threads={2}")
    @CsvSource({"false, 2147483647, 1", "false, 2147483647, 4", "true, 2147483647, 1",
                "true, 2147483647, 4", "false, 0, 4", "false, 1, 1", "true, 2, 4"})
    void walkStreamsNiosPaths(boolean follow, int depth, int threads) throws IOException {
        FileVisitOption[] options = follow ? new FileVisitOption[] {FileVisitOption.FOLLOW_LINKS}
                                           : new FileVisitOption[0];
        List<String> expected;
        try (Stream<Path> paths = Files.walk(dir, depth, options)) {
            expected = drain(paths.iterator());
        }
        System.setProperty(THREADS, Integer.toString(threads));
        try (Stream<DirectoryEntry> entries = VelmoraFiles.walk(dir, depth, options)) {
            assertEquals(expected, drain(entries.map(DirectoryEntry::path).iterator()));
        }
        if (follow && depth > 2) {
            assertEquals("thrown " + FileSystemLoopException.class.getSimpleName(),
                    expected.get(expected.size() - 1));
        }
    }

    @Test
    void walkOfAStartItCannotTakeThrowsAsNios() throws IOException {
        Path missing = dir.resolve("missing");
        IOException nio = assertThrows(IOException.class, () -> Files.walk(missing));
        IOException velmora = assertThrows(IOException.class,
                () -> VelmoraFiles.walk(missing, Integer.MAX_VALUE));
        assertEquals(nio.getClass(), velmora.getClass());
        assertThrows(IllegalArgumentException.class, () -> VelmoraFiles.walk(dir, -1));
        try (FileSystem zip = FileSystems.newFileSystem(dir.resolve("z.zip"),
                Map.of("create", "true"))) {
            assertThrows(ProviderMismatchException.class,
                    () -> VelmoraFiles.walk(zip.getPath("/"), 1));
        }
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({
        // name, symbolic link, regular file, other, directory (never a link itself)
        "a.txt, false, true, false, false",
        "sub, false, false, false, true",
        "link-file, true, false, false, false",
        "link-dir, true, false, false, false",
        "broken, true, false, false, false",
        "fifo, false, false, true, false",
        "socket, false, false, true, false",
    })
    void listedEntriesTellWhatTheyAreThemselves(String name, boolean link, boolean regular,
            boolean other, boolean directory) throws IOException {
        Velmora listed = Arrays.stream(Velmora.listFiles_native(dir.toString()))
                .filter(v -> v.getPath().endsWith("/" + name)).findFirst().orElseThrow();
        assertEquals(!link && !other, listed.isPlain(), "plain: a regular file or a directory");
        DirectoryEntry entry = VelmoraFiles.list(dir).stream()
                .filter(e -> e.name().equals(name)).findFirst().orElseThrow();
        assertEquals(link, entry.isSymbolicLink(), "link");
        assertEquals(regular, entry.isRegularFile(), "regular");
        assertEquals(other, entry.isOther(), "other");
        assertEquals(directory, entry.isDirectory(), "directory");
        assertEquals(Files.readAttributes(dir.resolve(name), BasicFileAttributes.class,
                LinkOption.NOFOLLOW_LINKS).fileKey(), entry.fileKey());
        // The entry's own three times, a link's never its target's.
        BasicFileAttributes nio = Files.readAttributes(dir.resolve(name),
                BasicFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
        assertEquals(to100ns(nio.lastModifiedTime()), to100ns(entry.lastModifiedTime()));
        assertEquals(to100ns(nio.lastAccessTime()), to100ns(entry.lastAccessTime()));
        assertEquals(to100ns(nio.creationTime()), to100ns(entry.creationTime()));
    }

    /** The listing's word on a regular file or a directory stands: nothing reads it again. */
    @Test
    void aPlainEntryTellsItsKindFromTheListing() throws IOException {
        DirectoryEntry entry = VelmoraFiles.list(dir).stream()
                .filter(e -> e.name().equals("a.txt")).findFirst().orElseThrow();
        Files.delete(dir.resolve("a.txt"));
        Files.createSymbolicLink(dir.resolve("a.txt"), dir.resolve("fifo"));
        assertFalse(entry.isSymbolicLink());
        assertTrue(entry.isRegularFile());
        assertFalse(entry.isOther());
    }

    /** A pipe is not plain: its kind comes from a read, which finds it gone. */
    @Test
    void anEntryRemovedBeforeItsFactsAreAskedForFallsBackToTheListing() throws IOException {
        DirectoryEntry entry = VelmoraFiles.list(dir).stream()
                .filter(e -> e.name().equals("fifo")).findFirst().orElseThrow();
        Files.delete(dir.resolve("fifo"));
        assertFalse(entry.isSymbolicLink());
        assertFalse(entry.isRegularFile(), "the listing found it no regular file");
        assertFalse(entry.isOther());
        assertEquals(null, entry.fileKey());
        Files.createSymbolicLink(dir.resolve("fifo"), dir.resolve("sub"));
        assertFalse(entry.isSymbolicLink(), "the first answer is kept");
    }
}
