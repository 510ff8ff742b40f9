package io.velmora;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Timeout;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The read-ahead keeps to its bounds: no more directories read ahead and not yet reached than
 * its window, and no reader starting on another while the listings read ahead hold the entries
 * bound, so that they hold at most that less one, and what the readers then at work add. The
 * walk is driven event by event, and after each one waits until the readers have done all they
 * may, so each check sees the most they could have read ahead. The tree is wider than the window
 * and its directories' entries reach the entries bound many times over; that each bound was
 * reached is checked too. The walk's events stay those of a walk without read-ahead.
 */
class ReadAheadLimitsTest {
    private static final int DIRECTORIES = ReadAhead.WINDOW + 44;
    private static final int FILES = 10;
    private static final int THREADS = 4;  // the walk's own and three readers

    @TempDir
    static Path tree;

    static Stream<Arguments> bounds() throws IOException {
        for (int d = 0; d < DIRECTORIES; d++) {
            Path directory = Files.createDirectory(tree.resolve(String.format("d%03d", d)));
            for (int f = 0; f < FILES; f++) {
                Files.createFile(directory.resolve("f" + f));
            }
        }
        // The library's own window; an entries bound of ten directories (its own would take a
        // tree of 100,000 entries), and the other way round.
        return Stream.of(Arguments.of(ReadAhead.WINDOW, 10 * FILES),
                Arguments.of(16, ReadAhead.MAX_ENTRIES_AHEAD));
    }

    @ParameterizedTest(name = "window {0}, entries ahead {1}")
    @MethodSource("bounds")
    @Timeout(120)
    void readAheadKeepsToItsWindowAndEntriesBound(int window, int maxEntriesAhead) {
        int readers = THREADS - 1;
        int mostOutstanding = 0;
        int mostHeld = 0;
        List<String> events = new ArrayList<>();
        try (Walker walker = new Walker(Collections.emptySet(), Integer.MAX_VALUE, THREADS, window,
                maxEntriesAhead)) {
            ReadAhead readAhead = walker.readAhead();
            for (Walker.Event event = walker.walk(tree); event != null; event = walker.next()) {
                events.add(describe(event));
                readAhead.awaitReaders();
                int outstanding = readAhead.outstanding();
                int held = readAhead.heldEntries();
                assertTrue(outstanding <= window, outstanding + " directories read ahead, after "
                        + describe(event));
                assertTrue(held <= maxEntriesAhead - 1 + readers * FILES,
                        held + " entries held ahead, after " + describe(event));
                mostOutstanding = Math.max(mostOutstanding, outstanding);
                mostHeld = Math.max(mostHeld, held);
            }
        }
        assertEquals(Math.min(window, DIRECTORIES), mostOutstanding, "the window was reached");
        if (maxEntriesAhead < DIRECTORIES * FILES) {
            assertTrue(mostHeld >= maxEntriesAhead, "the entries bound was reached: " + mostHeld);
        }
        assertEquals(eventsWithoutReadAhead(), events);
    }

    private static List<String> eventsWithoutReadAhead() {
        List<String> events = new ArrayList<>();
        try (Walker walker = new Walker(Collections.emptySet(), Integer.MAX_VALUE, 1)) {
            assertEquals(null, walker.readAhead());
            for (Walker.Event event = walker.walk(tree); event != null; event = walker.next()) {
                events.add(describe(event));
            }
        }
        return events;
    }

    private static String describe(Walker.Event event) {
        return event.kind + " " + tree.relativize(event.file)
                + (event.error != null ? " " + event.error : "");
    }
}
