import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import io.velmora.DirectoryEntry;
import io.velmora.VelmoraFiles;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.NotDirectoryException;
import java.nio.file.Path;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.concurrent.TimeUnit;
import java.util.stream.Collectors;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * Listings of a path that a helper process (path_race) changes in a loop meanwhile: swapped
 * with a FIFO that a writer waits on, with another directory (each holding a name that is not
 * UTF-8, so NIO lists it), with a file, or a link to it made again and again. Every listing is
 * one directory's exact entries, or NotDirectoryException / NoSuchFileException for a path that
 * was not a directory at that moment; never a listing of two directories or a short one, never
 * "could not be read to its end", never a wait (the whole row runs under a preemptive timeout),
 * and the FIFO is never opened: the writer's bytes are still there to read at the end.
 */
class RaceTest {
    private static final double RACE_SECONDS = 3;
    private static final String WRITTEN = "the writer's bytes";

    @TempDir
    Path dir;

    enum Race { DIRECTORY_WITH_FIFO, DIRECTORY_WITH_DIRECTORY, DIRECTORY_WITH_FILE, LINK_MADE_AGAIN }

    @ParameterizedTest
    @EnumSource(Race.class)
    void everyListingIsOneDirectoryWholeOrAnExceptionOfTheMoment(Race race) throws Exception {
        Path a = Files.createDirectory(dir.resolve("A"));
        Files.write(a.resolve("a1"), new byte[1]);
        Files.write(a.resolve("a2"), new byte[1]);
        Map<String, String> expectedA = entries(a);
        Map<String, String> expectedB = null;
        Path other = dir.resolve("B");
        Path listed = a;
        Process writer = null;
        List<String> helperArguments;
        switch (race) {
            case DIRECTORY_WITH_FIFO:
                shell("mkfifo \"$1\"", other.toString());
                writer = new ProcessBuilder(helper(), "write", other.toString(), WRITTEN).start();
                waitUntilBlockedInOpen(writer);
                helperArguments = List.of("exchange", a.toString(), other.toString());
                break;
            case DIRECTORY_WITH_DIRECTORY:
                Files.createDirectory(other);
                Files.write(other.resolve("b1"), new byte[2]);
                shell("touch \"$1\"/\"$(printf 'badA\\377')\" \"$2\"/\"$(printf 'badB\\376')\"",
                        a.toString(), other.toString());
                expectedA = entries(a);
                expectedB = entries(other);
                assertEquals(3, expectedA.size(), expectedA.toString());
                helperArguments = List.of("exchange", a.toString(), other.toString());
                break;
            case DIRECTORY_WITH_FILE:
                Files.write(other, new byte[3]);
                helperArguments = List.of("exchange", a.toString(), other.toString());
                break;
            default:
                listed = dir.resolve("current");
                Files.createSymbolicLink(listed, a);
                helperArguments = List.of("relink", listed.toString(), a.toString());
                break;
        }
        List<String> command = new ArrayList<>(List.of(helper()));
        command.addAll(helperArguments);
        command.add(Double.toString(RACE_SECONDS));
        Path list = listed;
        Map<String, String> a0 = expectedA;
        Map<String, String> b0 = expectedB;
        Map<String, Integer> outcomes = assertTimeoutPreemptively(
                Duration.ofSeconds((long) RACE_SECONDS + 30), () -> listWhileRacing(command, list,
                        a0, b0));
        System.out.println(race + " " + helperArguments + ": " + outcomes);
        assertTrue(outcomes.getOrDefault("entries", 0) > 0, outcomes.toString());
        if (writer != null) {
            // Nobody opened the FIFO: the writer still waits, and its bytes are the first read.
            assertTrue(writer.isAlive(), "the writer no longer waits");
            try (InputStream in = Files.newInputStream(other)) {
                assertEquals(WRITTEN, new String(in.readAllBytes(), StandardCharsets.UTF_8));
            }
            assertTrue(writer.waitFor(10, TimeUnit.SECONDS));
            assertEquals(0, writer.exitValue());
        }
    }

    /** Lists the path until the helper ends; the outcomes counted by kind. */
    private static Map<String, Integer> listWhileRacing(List<String> command, Path listed,
            Map<String, String> expectedA, Map<String, String> expectedB) throws Exception {
        Process helper = new ProcessBuilder(command).redirectErrorStream(true).start();
        Map<String, Integer> outcomes = new TreeMap<>();
        try {
            while (helper.isAlive()) {
                String outcome;
                try {
                    Map<String, String> entries = names(VelmoraFiles.list(listed.toString()));
                    if (!entries.equals(expectedA) && !entries.equals(expectedB)) {
                        fail("a listing of neither directory: " + entries + ", not " + expectedA
                                + (expectedB != null ? " nor " + expectedB : ""));
                    }
                    outcome = "entries";
                } catch (NotDirectoryException | NoSuchFileException e) {
                    outcome = e.getClass().getSimpleName();
                } catch (FileSystemException e) {
                    throw new AssertionError("not an outcome of the race: " + e, e);
                }
                outcomes.merge(outcome, 1, Integer::sum);
            }
            String output = new String(helper.getInputStream().readAllBytes(),
                    StandardCharsets.UTF_8);
            assertEquals(0, helper.waitFor(), output);
            outcomes.put("helper rounds", Integer.parseInt(output.trim()));
        } finally {
            helper.destroy();
            helper.waitFor();
        }
        return outcomes;
    }

    /** Each entry's name and size, as NIO reads the directory now. */
    private static Map<String, String> entries(Path directory) throws IOException {
        try (var paths = Files.list(directory)) {
            return paths.collect(Collectors.toMap(p -> p.getFileName().toString(),
                    p -> Long.toString(p.toFile().length()), (x, y) -> x, TreeMap::new));
        }
    }

    private static Map<String, String> names(List<DirectoryEntry> entries) {
        return entries.stream().collect(Collectors.toMap(DirectoryEntry::name,
                e -> Long.toString(e.size()), (x, y) -> "twice", TreeMap::new));
    }

    private static String helper() {
        return System.getProperty("velmora.test.pathRace");
    }

    private static void shell(String script, String... arguments) throws Exception {
        List<String> command = new ArrayList<>(List.of("sh", "-c", script, "sh"));
        command.addAll(List.of(arguments));
        Process process = new ProcessBuilder(command).inheritIO().start();
        assertEquals(0, process.waitFor());
    }

    /** Waits until the writer sleeps in the FIFO's open, which has found the FIFO by then. */
    private static void waitUntilBlockedInOpen(Process writer) throws Exception {
        Path wchan = Path.of("/proc", Long.toString(writer.pid()), "wchan");
        for (int i = 0; i < 500; i++) {
            String waiting = Files.exists(wchan) ? Files.readString(wchan) : "";
            if (waiting.contains("partner") || waiting.contains("fifo")) {
                return;
            }
            Thread.sleep(10);
        }
        Thread.sleep(500);  // no wait channel to read: time enough to reach the open
    }
}
