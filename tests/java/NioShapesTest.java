import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import io.velmora.DirectoryEntry;
import io.velmora.VelmoraFiles;
import java.io.IOException;
import java.nio.file.DirectoryStream;
import java.nio.file.FileVisitOption;
import java.nio.file.FileVisitResult;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.SimpleFileVisitor;
import java.nio.file.attribute.BasicFileAttributes;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.function.BiPredicate;
import java.util.regex.PatternSyntaxException;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The overloads that NIO code calls by NIO's shapes: the same calls on the same tree give what
 * java.nio.file.Files gives, so moving code over is a change of class name.
 */
class NioShapesTest {
    @TempDir
    Path dir;

    /** A tree of files of several sizes and names, a hidden file, a link to a directory. */
    @BeforeEach
    void tree() throws IOException {
        Fixture.in(dir).file("a.txt", 10).file("b.txt", 2_000).file("ab.log", 5).file(".hidden", 1)
                .dir("sub").file("sub/c.txt", 300).file("sub/d.bin", 0).dir("sub/deep")
                .file("sub/deep/e.txt", 7).dir("other").file("other/f.txt", 4_096);
        Files.createSymbolicLink(dir.resolve("link"), dir.resolve("other"));
    }

    @Test
    void walkFileTreeWithoutOptionsGivesNiosEvents() throws IOException {
        List<String> nio = new ArrayList<>();
        List<String> velmora = new ArrayList<>();
        Files.walkFileTree(dir, new Events(nio));
        VelmoraFiles.walkFileTree(dir, new Events(velmora));
        assertEquals(nio, velmora);
    }

    @ParameterizedTest(name = "follow links: {0}")
    @ValueSource(booleans = {false, true})
    void walkWithoutDepthGivesNiosPaths(boolean follow) throws IOException {
        FileVisitOption[] options = follow ? new FileVisitOption[] {FileVisitOption.FOLLOW_LINKS}
                                           : new FileVisitOption[0];
        try (Stream<Path> nio = Files.walk(dir, options);
             Stream<DirectoryEntry> velmora = VelmoraFiles.walk(dir, options)) {
            assertEquals(nio.collect(Collectors.toList()),
                    velmora.map(DirectoryEntry::path).collect(Collectors.toList()));
        }
    }

    /** Matchers that ask for a kind, a size, a name, a time; each at two depths. */
    static final Map<String, BiPredicate<Path, BasicFileAttributes>> MATCHERS = Map.of(
            "regular files over 100 bytes", (p, a) -> a.isRegularFile() && a.size() > 100,
            "directories", (p, a) -> a.isDirectory(),
            "links", (p, a) -> a.isSymbolicLink(),
            "names ending .txt", (p, a) -> p.getFileName().toString().endsWith(".txt"),
            "changed since 1980", (p, a) -> a.lastModifiedTime().toMillis() > 315_532_800_000L);

    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {"regular files over 100 bytes", "directories", "links",
                            "names ending .txt", "changed since 1980"})
    void findGivesNiosPaths(String name) throws IOException {
        BiPredicate<Path, BasicFileAttributes> matcher = MATCHERS.get(name);
        for (int depth : new int[] {1, Integer.MAX_VALUE}) {
            try (Stream<Path> nio = Files.find(dir, depth, matcher);
                 Stream<Path> velmora = VelmoraFiles.find(dir, depth, matcher)) {
                List<Path> expected = nio.collect(Collectors.toList());
                assertEquals(expected, velmora.collect(Collectors.toList()), "depth " + depth);
            }
        }
    }

    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {"*", "*.txt", "?.txt", "{a,b}*", "[!a]*", "**", ".*", "sub",
                            "nothing*"})
    void aGlobKeepsWhatNiosDirectoryStreamKeeps(String glob) throws IOException {
        List<String> expected = new ArrayList<>();
        try (DirectoryStream<Path> nio = Files.newDirectoryStream(dir, glob)) {
            nio.forEach(p -> expected.add(p.toString()));
        }
        List<String> listed = VelmoraFiles.list(dir, glob).stream()
                .map(DirectoryEntry::pathString).collect(Collectors.toList());
        assertEquals(expected, listed);
    }

    @Test
    void anInvalidGlobIsRefusedAsNioRefusesIt() {
        assertThrows(PatternSyntaxException.class, () -> Files.newDirectoryStream(dir, "[a"));
        assertThrows(PatternSyntaxException.class, () -> VelmoraFiles.list(dir, "[a"));
    }

    /** Each event as its kind and path, the attributes' kind and size with it. */
    private static final class Events extends SimpleFileVisitor<Path> {
        private final List<String> events;

        Events(List<String> events) {
            this.events = events;
        }

        @Override
        public FileVisitResult preVisitDirectory(Path d, BasicFileAttributes a) {
            events.add("pre " + d);
            return FileVisitResult.CONTINUE;
        }

        @Override
        public FileVisitResult visitFile(Path f, BasicFileAttributes a) {
            events.add("file " + f + " dir=" + a.isDirectory() + " link=" + a.isSymbolicLink()
                    + " size=" + (a.isRegularFile() ? a.size() : -1));
            return FileVisitResult.CONTINUE;
        }

        @Override
        public FileVisitResult visitFileFailed(Path f, IOException e) {
            events.add("failed " + f + " " + e.getClass().getSimpleName());
            return FileVisitResult.CONTINUE;
        }

        @Override
        public FileVisitResult postVisitDirectory(Path d, IOException e) {
            events.add("post " + d + " " + e);
            return FileVisitResult.CONTINUE;
        }
    }
}
