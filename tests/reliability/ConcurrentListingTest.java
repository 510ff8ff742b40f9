import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * Eight threads list a shared directory, a directory of their own, a directory whose entries come
 * and go, and one that vanishes and comes back, while one more thread makes those changes. Every
 * result holds only valid entries; only the vanishing directory may give null.
 */
class ConcurrentListingTest {
    static final int THREADS = 8;
    static final int LISTINGS_PER_THREAD = 1_000;

    @TempDir
    Path dir;

    /** A directory the test lists, what must be in every listing of it, and what may be. */
    record Target(Path path, Set<String> always, String transientPrefix, boolean mayVanish) {
        void check(Velmora[] entries) {
            if (entries == null) {
                assertTrue(mayVanish, "null listing of " + path);
                return;
            }
            String prefix = path + "/";
            Set<String> seen = new HashSet<>();
            for (Velmora entry : entries) {
                assertNotNull(entry, "null element in the listing of " + path);
                assertTrue(entry.getPath().startsWith(prefix), entry.getPath());
                String name = entry.getPath().substring(prefix.length());
                assertTrue(seen.add(name), "listed twice: " + entry.getPath());
                assertTrue(always.contains(name)
                                || (transientPrefix != null && name.startsWith(transientPrefix)),
                        "unexpected entry " + entry.getPath());
                // Each name is made as one kind only: "sub" and "tmpdir*" directories, the rest
                // regular files, each of them plain.
                boolean directory = name.equals("sub") || name.startsWith("tmpdir");
                assertTrue(entry.exists() && entry.isDirectory() == directory
                        && entry.isFile() == !directory && entry.isPlain()
                        && (!directory || entry.length() == 0), entry.toString());
                assertTrue(entry.lastModified() > 0 && entry.length() >= 0, entry.toString());
            }
            // A vanishing directory loses its entries one by one before it goes.
            if (!mayVanish) {
                assertTrue(seen.containsAll(always), "entries missing from " + path);
            }
        }
    }

    @Test
    void eightThreadsListWhileAnotherChangesTheDirectories() throws Exception {
        Target shared = target("shared", 50, null, false);
        Target churning = target("churning", 30, "tmp", false);
        Target vanishing = target("vanishing", 20, null, true);
        List<Target> own = new ArrayList<>();
        for (int t = 0; t < THREADS; t++) {
            own.add(target("own" + t, 10 + 7 * t, null, false));
        }

        AtomicBoolean listing = new AtomicBoolean(true);
        AtomicLong changes = new AtomicLong();
        AtomicLong vanished = new AtomicLong();
        ExecutorService pool = Executors.newFixedThreadPool(THREADS + 1);
        try {
            Future<?> changer = pool.submit(() -> change(churning, vanishing, listing, changes));
            List<Future<?>> listers = new ArrayList<>();
            for (int t = 0; t < THREADS; t++) {
                List<Target> targets = List.of(shared, own.get(t), churning, vanishing);
                listers.add(pool.submit(() -> {
                    for (int i = 0; i < LISTINGS_PER_THREAD; i++) {
                        Target target = targets.get(i % targets.size());
                        Velmora[] entries = Velmora.listFiles_native(target.path().toString());
                        if (entries == null) vanished.incrementAndGet();
                        target.check(entries);
                    }
                    assertEquals(0, HeapFaults.heapBlocksInUse(), "heap blocks left by a lister");
                    return null;
                }));
            }
            for (Future<?> lister : listers) {
                lister.get();
            }
            listing.set(false);
            changer.get();
        } finally {
            listing.set(false);
            pool.shutdown();
        }
        System.out.printf("%d listings while %d changes were made; %d found the directory gone%n",
                THREADS * LISTINGS_PER_THREAD, changes.get(), vanished.get());
        assertTrue(changes.get() > 0, "the directories changed while they were listed");
    }

    private Target target(String name, int files, String transientPrefix, boolean mayVanish)
            throws IOException {
        Path path = dir.resolve(name);
        Files.createDirectory(path);
        fill(path, files);
        Set<String> always = new HashSet<>();
        for (int i = 0; i < files; i++) always.add(String.format("f%04d", i));
        always.add("sub");
        return new Target(path, always, transientPrefix, mayVanish);
    }

    private static void fill(Path path, int files) throws IOException {
        Fixture.in(path).files("f", files).dir("sub");
    }

    /** Creates and deletes files and a directory in one target; removes and remakes another. */
    private static void change(Target churning, Target vanishing, AtomicBoolean listing,
            AtomicLong changes) {
        try {
            for (int round = 0; listing.get(); round++) {
                Path file = churning.path().resolve("tmp" + round % 16);
                Path sub = churning.path().resolve("tmpdir" + round % 4);
                if (!Files.deleteIfExists(file)) Files.createFile(file);
                if (!Files.deleteIfExists(sub)) Files.createDirectory(sub);
                if (round % 8 == 0) {
                    try (var entries = Files.list(vanishing.path())) {
                        for (Path entry : (Iterable<Path>) entries::iterator) Files.delete(entry);
                    }
                    Files.delete(vanishing.path());
                    Files.createDirectory(vanishing.path());
                    fill(vanishing.path(), vanishing.always().size() - 1);
                }
                changes.incrementAndGet();
            }
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }
}
