import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;
import static org.junit.jupiter.api.Assertions.assertTrue;

import io.velmora.DirectoryEntry;
import io.velmora.VelmoraFiles;
import java.nio.file.Path;
import java.time.Duration;
import java.util.ArrayList;
import java.util.Iterator;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * Walk streams that are never closed: each reads ahead, and all of them share one pool of
 * readers whose size is the number set for walks less the walk's own thread. Ten thousand of
 * them open at once start no more threads than that.
 */
class UnclosedWalksTest {
    private static final int STREAMS = 10_000;
    private static final int THREADS = 4;

    @TempDir
    Path dir;

    @Test
    void tenThousandUnclosedStreamsStayWithinThePool() throws Exception {
        for (int i = 0; i < 20; i++) {
            Fixture.in(dir).dir("d" + i + "/e").files("d" + i + "/f", 3);
        }
        System.setProperty("velmora.walk.threads", Integer.toString(THREADS));
        List<Stream<DirectoryEntry>> open = new ArrayList<>();
        long[] most = new long[2];
        assertTimeoutPreemptively(Duration.ofMinutes(3), () -> {
            // Counted on the thread the timeout runs this on, which is among those before.
            int before = Thread.activeCount();
            for (int i = 0; i < STREAMS; i++) {
                Stream<DirectoryEntry> walk = VelmoraFiles.walk(dir, Integer.MAX_VALUE);
                Iterator<DirectoryEntry> entries = walk.iterator();
                for (int k = 0; k < 3 && entries.hasNext(); k++) {
                    entries.next();
                }
                open.add(walk);  // kept reachable, never closed
                if (i % 100 == 0) {
                    most[0] = Math.max(most[0], readers());
                    most[1] = Math.max(most[1], Thread.activeCount() - before);
                }
            }
        });
        most[0] = Math.max(most[0], readers());
        System.out.printf("%d streams open: at most %d readers, %d threads more than before%n",
                open.size(), most[0], most[1]);
        assertTrue(most[0] > 0, "the streams read ahead");
        assertTrue(most[0] <= THREADS - 1, "readers: " + most[0]);
        assertTrue(most[1] <= THREADS - 1, "threads more than before: " + most[1]);
    }

    private static long readers() {
        return Thread.getAllStackTraces().keySet().stream()
                .filter(t -> t.isAlive() && t.getName().startsWith("velmora-walk-reader"))
                .count();
    }
}
