import io.velmora.VelmoraFiles;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileVisitOption;
import java.nio.file.FileVisitResult;
import java.nio.file.FileVisitor;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.BasicFileAttributes;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.EnumSet;
import java.util.List;
import java.util.Locale;
import java.util.Random;
import java.util.Set;

/**
 * The walk benchmark: how long a walk of a whole tree takes (by default the system's installed
 * files, /usr) by Files.walkFileTree and by VelmoraFiles.walkFileTree without and with
 * read-ahead, each visitor using only the attributes its walk hands it: the kind, the size and
 * the last-write time of every entry, as a du or a backup planner would. NIO reads each entry's
 * attributes with its one call, as its walk does. First one walk of each kind checks that they
 * give the same events with the same facts; then the walks are warmed up and run once each in
 * every round, in an order drawn at random for the round (--seed repeats one), in one JVM. Each
 * walk is timed by the wall time and by the CPU time of the thread that walks (user and system;
 * the read-ahead walk's readers are other threads, so only its wall time is held against NIO's),
 * and the medians are shown, with each ratio also as the median over the rounds of the two times
 * of one round ("pairwise"). With --cold the page, dentry and inode
 * caches are dropped before every walk (as root where /proc/sys/vm/drop_caches may be written;
 * the cold rows are skipped, saying so, where it may not).
 *
 * <pre>
 * java -Djava.library.path=LIB -cp velmora.jar:velmora-bench.jar WalkBench [--root /usr]
 *     [--rounds 11] [--warmup 2] [--threads N] [--cold ROUNDS] [--follow] [--seed N]
 * </pre>
 *
 * <p>--threads sets velmora.walk.threads for the read-ahead walk: the threads that list, the
 * walk's own among them (by default the processors, at most 4, and at least 2).
 */
public final class WalkBench {
    private static final String THREADS = "velmora.walk.threads";
    private static final ThreadMXBean CPU = ManagementFactory.getThreadMXBean();

    /** Sums what a walk's visitor reads, so no read can be left out. */
    static final class Tally implements FileVisitor<Path> {
        long entries;
        long directories;
        long bytes;
        long links;
        long others;
        long failed;
        long times;
        /** A digest of the events and their facts, when checking. */
        final StringBuilder events;

        Tally(boolean check) {
            events = check ? new StringBuilder() : null;
        }

        @Override
        public FileVisitResult preVisitDirectory(Path dir, BasicFileAttributes attrs) {
            directories++;
            times += attrs.lastModifiedTime().toMillis();
            if (events != null) {
                events.append("pre ").append(dir).append(' ')
                        .append(attrs.lastModifiedTime().toMillis()).append('\n');
            }
            return FileVisitResult.CONTINUE;
        }

        @Override
        public FileVisitResult visitFile(Path file, BasicFileAttributes attrs) {
            entries++;
            if (attrs.isSymbolicLink()) {
                links++;
            } else if (attrs.isOther()) {
                others++;
            } else if (attrs.isRegularFile()) {
                bytes += attrs.size();
            }
            times += attrs.lastModifiedTime().toMillis();
            if (events != null) {
                events.append("file ").append(file).append(' ').append(attrs.isSymbolicLink())
                        .append(attrs.isRegularFile()).append(attrs.isDirectory())
                        .append(' ').append(attrs.isRegularFile() ? attrs.size() : -1).append(' ')
                        .append(attrs.lastModifiedTime().toMillis()).append('\n');
            }
            return FileVisitResult.CONTINUE;
        }

        @Override
        public FileVisitResult visitFileFailed(Path file, IOException e) {
            failed++;
            if (events != null) {
                events.append("failed ").append(file).append(' ')
                        .append(e.getClass().getName()).append('\n');
            }
            return FileVisitResult.CONTINUE;
        }

        @Override
        public FileVisitResult postVisitDirectory(Path dir, IOException e) {
            if (events != null) {
                events.append("post ").append(dir).append(' ').append(e).append('\n');
            }
            return FileVisitResult.CONTINUE;
        }
    }

    private interface Walk {
        void run(Tally tally) throws IOException;
    }

    private WalkBench() {}

    public static void main(String[] args) throws IOException {
        Path root = Paths.get("/usr");
        int rounds = 11;
        int warmup = 2;
        int coldRounds = 0;
        int threads = Math.min(Runtime.getRuntime().availableProcessors(), 4);
        boolean follow = false;
        long seed = System.nanoTime();
        for (int i = 0; i < args.length; i++) {
            switch (args[i]) {
                case "--root": root = Paths.get(args[++i]); break;
                case "--rounds": rounds = Integer.parseInt(args[++i]); break;
                case "--warmup": warmup = Integer.parseInt(args[++i]); break;
                case "--threads": threads = Integer.parseInt(args[++i]); break;
                case "--cold": coldRounds = Integer.parseInt(args[++i]); break;
                case "--follow": follow = true; break;
                case "--seed": seed = Long.parseLong(args[++i]); break;
                default: throw new IllegalArgumentException("unknown option " + args[i]);
            }
        }
        Set<FileVisitOption> options = follow ? EnumSet.of(FileVisitOption.FOLLOW_LINKS)
                                              : EnumSet.noneOf(FileVisitOption.class);
        final Path start = root;
        final int listingThreads = Math.max(threads, 2);
        String[] names = {"nio", "single", "ahead"};
        Walk[] walks = {
            tally -> Files.walkFileTree(start, options, Integer.MAX_VALUE, tally),
            tally -> {
                System.setProperty(THREADS, "1");
                VelmoraFiles.walkFileTree(start, options, Integer.MAX_VALUE, tally);
            },
            tally -> {
                System.setProperty(THREADS, Integer.toString(listingThreads));
                VelmoraFiles.walkFileTree(start, options, Integer.MAX_VALUE, tally);
            },
        };

        String expected = null;
        for (int w = 0; w < walks.length; w++) {
            Tally tally = new Tally(true);
            walks[w].run(tally);
            String events = tally.events.toString();
            if (expected == null) {
                expected = events;
                System.out.printf(Locale.ROOT, "walk of %s%s: %d directories, %d other entries "
                        + "(%d links, %d pipes/sockets/devices), %d failed, %.1f MB in regular "
                        + "files; %d cores, read-ahead on %d threads (the walk's own among "
                        + "them)%n", start,
                        follow ? " following links" : "", tally.directories, tally.entries,
                        tally.links, tally.others, tally.failed, tally.bytes / 1e6,
                        Runtime.getRuntime().availableProcessors(), listingThreads);
            } else if (!expected.equals(events)) {
                throw new AssertionError(names[w] + " walk's events differ from NIO's");
            }
        }
        System.out.println("the walks' events and facts are NIO's");

        for (int i = 0; i < warmup; i++) {
            for (Walk walk : walks) {
                walk.run(new Tally(false));
            }
        }
        Random order = new Random(seed);
        System.out.println("order of the walks drawn each round, seed " + seed);
        report("warm", measure(walks, rounds, false, order), names);
        if (coldRounds > 0) {
            if (dropCaches()) {
                report("cold (caches dropped before each walk)",
                        measure(walks, coldRounds, true, order), names);
            } else {
                System.out.println("cold: skipped, /proc/sys/vm/drop_caches may not be written");
            }
        }
    }

    /**
     * The times of each walk in each round, in milliseconds: [0] the wall time, [1] the CPU time
     * of the walking thread.
     */
    private static double[][][] measure(Walk[] walks, int rounds, boolean cold, Random order)
            throws IOException {
        double[][][] times = new double[2][walks.length][rounds];
        List<Integer> turns = new ArrayList<>();
        for (int w = 0; w < walks.length; w++) {
            turns.add(w);
        }
        for (int r = 0; r < rounds; r++) {
            Collections.shuffle(turns, order);
            for (int w : turns) {
                if (cold) {
                    dropCaches();
                }
                System.gc();  // every walk starts from the same empty young generation
                Tally tally = new Tally(false);
                long begin = System.nanoTime();
                long cpuBegin = CPU.getCurrentThreadCpuTime();
                walks[w].run(tally);
                times[1][w][r] = (CPU.getCurrentThreadCpuTime() - cpuBegin) / 1e6;
                times[0][w][r] = (System.nanoTime() - begin) / 1e6;
            }
        }
        return times;
    }

    private static boolean dropCaches() {
        try {
            new ProcessBuilder("sync").inheritIO().start().waitFor();
            try (OutputStream out = new FileOutputStream("/proc/sys/vm/drop_caches")) {
                out.write("3\n".getBytes(StandardCharsets.US_ASCII));
            }
            return true;
        } catch (IOException | InterruptedException e) {
            return false;
        }
    }

    private static void report(String title, double[][][] times, String[] names) {
        report(title + ", wall time", times[0], names, names.length);
        // The read-ahead walk's work is mostly on other threads: its walking thread's CPU time
        // says nothing of its cost.
        report(title + ", CPU time of the walking thread", times[1], names, 2);
    }

    private static void report(String title, double[][] times, String[] names, int shown) {
        System.out.println();
        System.out.println(title + ", " + times[0].length + " rounds (ms; ratio to nio: of "
                + "medians / pairwise median):");
        double nio = median(times[0]);
        for (int w = 0; w < shown; w++) {
            double[] ratios = new double[times[w].length];
            for (int r = 0; r < ratios.length; r++) {
                ratios[r] = times[w][r] / times[0][r];
            }
            System.out.printf(Locale.ROOT, "  %-7s median %8.1f  min %8.1f  ratio %.2f / %.2f%n",
                    names[w], median(times[w]), Arrays.stream(times[w]).min().getAsDouble(),
                    median(times[w]) / nio, median(ratios));
        }
    }

    private static double median(double[] values) {
        double[] sorted = values.clone();
        Arrays.sort(sorted);
        int n = sorted.length;
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
}
