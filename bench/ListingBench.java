import io.velmora.DirectoryEntry;
import io.velmora.VelmoraFiles;
import java.io.BufferedReader;
import java.io.File;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.PrintStream;
import java.io.RandomAccessFile;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.file.FileVisitResult;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.SimpleFileVisitor;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.DosFileAttributes;
import java.nio.file.attribute.PosixFileAttributes;
import java.nio.file.attribute.PosixFilePermission;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Objects;
import java.util.Random;

/**
 * The listing benchmark: how long it takes a Java program to read every entry of a directory
 * with its path, kind, read-only and hidden flags, last-write time and size, by six ways:
 * the Velmora listing, the io.velmora API over it (VelmoraFiles.list), NIO (a directory stream
 * and one attribute read per entry: PosixFileAttributes, or DosFileAttributes on Windows),
 * java.io.File and its getters, and two floors making only the system calls a listing needs:
 * "jvmfloor", a JNI function of the benchmark's own library VelmoraFloor (found on
 * java.library.path) timed in this JVM as the listing is, with no Java object, and "floor", a
 * native program. One JVM run: the directories are generated once, every way is warmed up, then
 * each round runs the ways one after another in an order drawn at random, and the table shows
 * the medians.
 *
 * <p>Two kinds of case: one directory of each of --sizes entries (every way), and --small
 * (COUNTxSIZE, e.g. 5000x10) directories of SIZE entries each, all listed one after another in
 * each round (the listing, the floors and NIO), where the work per directory weighs most.
 *
 * <p>--clock cpu (the default) times the CPU time of the thread that lists (user and system;
 * the floor program: its process's), which the other work of a shared machine disturbs less
 * than the wall time; --clock wall times the wall time. Garbage collection runs in threads of its
 * own, and the CPU time leaves it out.
 *
 * <pre>
 * java -Djava.library.path=LIB -cp velmora.jar:velmora-bench.jar ListingBench \
 *     --floor PATH/list_floor [--sizes 1000,10000,100000] [--small 5000x10] [--rounds 11]
 *     [--warmup 3] [--clock cpu|wall] [--seed N] [--csv FILE] [--dir PARENT | --keep DIR]
 * </pre>
 *
 * <p>Besides the medians, each way's ratio is also given as the median over the rounds of the
 * listing's time divided by that way's time in the same round ("pairwise"): on a shared machine a
 * slow or fast phase then weighs on both sides of each ratio alike.
 *
 * <p>The memory of a listing is measured apart, by ListingMemory (bench/run runs both).
 */
public final class ListingBench {
    /** One way of reading a directory into entry objects: a Velmora[] or a List. */
    private interface Way {
        Object list(Path dir) throws IOException;
    }

    private static final String[] WAYS = {"listing", "api", "jvmfloor", "floor", "nio", "file"};
    private static final String[] SMALL_WAYS = {"listing", "jvmfloor", "floor", "nio"};

    static {
        System.loadLibrary("VelmoraFloor");
    }

    /** The in-JVM floor: the entries of the directory, or -1 when it cannot be read. */
    private static native long floorNative(String directory);

    private static final ThreadMXBean THREADS = ManagementFactory.getThreadMXBean();
    private static boolean cpuClock = true;
    private static Random order;

    /**
     * What one round times: the directories listed one after another, the ways run on them, the
     * floor's arguments, and the label of the table's rows.
     */
    record Case(String label, List<Path> dirs, int entries, String[] ways, String floorTarget,
            boolean floorEach) {}

    private static volatile long sink;  // keeps every way's results alive

    public static void main(String[] args) throws Exception {
        Map<String, String> options = parseOptions(args);
        int[] sizes = Arrays.stream(options.getOrDefault("sizes", "1000,10000,100000").split(","))
                .mapToInt(Integer::parseInt).toArray();
        int rounds = Integer.parseInt(options.getOrDefault("rounds", "11"));
        int warmup = Integer.parseInt(options.getOrDefault("warmup", "3"));
        cpuClock = !options.getOrDefault("clock", "cpu").equals("wall");
        long seed = Long.parseLong(options.getOrDefault("seed", Long.toString(System.nanoTime())));
        order = new Random(seed);
        System.out.printf("clock: %s; order seed %d%n",
                cpuClock ? "CPU time of the listing thread" : "wall time", seed);
        String floor = options.get("floor");
        if (floor == null) {
            throw new IllegalArgumentException("--floor PATH/list_floor is required");
        }
        String small = options.getOrDefault("small", "5000x10");
        Path parent = Paths.get(options.getOrDefault("dir", System.getProperty("java.io.tmpdir")));
        // --keep: directories made once in that folder and kept for later runs (making them is
        // slow on a busy machine); otherwise a temporary folder removed at the end.
        boolean keep = options.containsKey("keep");
        Path root = keep ? Files.createDirectories(Paths.get(options.get("keep")))
                         : Files.createTempDirectory(parent, "velmora-bench");
        Thread cleanup = new Thread(() -> removeTree(root));
        if (!keep) {
            Runtime.getRuntime().addShutdownHook(cleanup);
        }

        List<Row> rows = new ArrayList<>();
        try {
            System.out.printf("%s %s and %s in %s%n", keep ? "using or making (kept)"
                    : "generating", Arrays.toString(sizes), small, root);
            List<Case> cases = new ArrayList<>();
            for (int size : sizes) {
                Path dir = root.resolve("n" + size);
                if (!made(dir)) {
                    removeTree(dir);  // what an interrupted run left
                    generate(dir, size);
                    markMade(dir);
                }
                cases.add(new Case(Integer.toString(size), List.of(dir), size, WAYS,
                        dir.toString(), false));
            }
            if (!small.equals("none")) {
                String[] shape = small.split("x");
                int count = Integer.parseInt(shape[0]);
                int size = Integer.parseInt(shape[1]);
                Path smallRoot = root.resolve("small" + small);
                boolean smallMade = made(smallRoot);
                if (!smallMade) {
                    removeTree(smallRoot);
                }
                List<Path> smallDirs = new ArrayList<>();
                for (int i = 0; i < count; i++) {
                    Path dir = smallRoot.resolve(String.format(Locale.ROOT, "d%06d", i));
                    smallDirs.add(smallMade ? dir : generate(dir, size));
                }
                markMade(smallRoot);
                cases.add(new Case(small, smallDirs, count * size, SMALL_WAYS,
                        smallRoot.toString(), true));
            }
            for (Case c : cases) {
                rows.addAll(measure(c, floor, rounds, warmup));
            }
            printTable(System.out, rows, rounds);
        } finally {
            if (!keep) {
                removeTree(root);
                Runtime.getRuntime().removeShutdownHook(cleanup);
            }
        }
        if (options.containsKey("csv")) {
            try (PrintStream csv = new PrintStream(options.get("csv"), StandardCharsets.UTF_8)) {
                printCsv(csv, rows);
            }
            System.out.println("CSV written to " + options.get("csv"));
        }
    }

    // ---- the ways ----

    static Velmora[] listing(Path dir) {
        return Velmora.listFiles_native(dir.toString());
    }

    static List<DirectoryEntry> api(Path dir) throws IOException {
        return VelmoraFiles.list(dir);
    }

    static Long jvmFloor(Path dir) throws IOException {
        long entries = floorNative(dir.toString());
        if (entries < 0) {
            throw new IOException("the in-JVM floor cannot read " + dir);
        }
        return entries;
    }

    private static final boolean POSIX =
            FileSystems.getDefault().supportedFileAttributeViews().contains("posix");

    /**
     * One attribute read per entry gives every fact: on POSIX the owner's write bit (as the
     * listing reads it) and a leading dot for hidden, as Files.isHidden has it there; on Windows
     * the read-only and hidden attributes.
     */
    static Velmora[] nio(Path dir) throws IOException {
        List<Velmora> entries = new ArrayList<>();
        try (DirectoryStream<Path> stream = Files.newDirectoryStream(dir)) {
            for (Path path : stream) {
                BasicFileAttributes attributes;
                boolean writable;
                boolean hidden;
                if (POSIX) {
                    PosixFileAttributes posix =
                            Files.readAttributes(path, PosixFileAttributes.class);
                    attributes = posix;
                    writable = posix.permissions().contains(PosixFilePermission.OWNER_WRITE);
                    hidden = path.getFileName().toString().startsWith(".");
                } else {
                    DosFileAttributes dos = Files.readAttributes(path, DosFileAttributes.class);
                    attributes = dos;
                    writable = !dos.isReadOnly();
                    hidden = dos.isHidden();
                }
                boolean directory = attributes.isDirectory();
                entries.add(new Velmora(path.toString(), 1, flag(writable), flag(directory),
                        flag(!directory), flag(hidden), attributes.lastModifiedTime().toMillis(),
                        directory ? 0 : attributes.size()));
            }
        }
        return entries.toArray(new Velmora[0]);
    }

    static Velmora[] file(Path dir) {
        File[] files = dir.toFile().listFiles();
        Velmora[] entries = new Velmora[files.length];
        for (int i = 0; i < files.length; i++) {
            File file = files[i];
            boolean directory = file.isDirectory();
            entries[i] = new Velmora(file.getPath(), 1, flag(file.canWrite()), flag(directory),
                    flag(!directory), flag(file.isHidden()), file.lastModified(),
                    directory ? 0 : file.length());
        }
        return entries;
    }

    /**
     * The floor's own timing of one pass over the case's directories, in nanoseconds; it runs as
     * a separate process.
     */
    static long floor(String program, Case c) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(List.of(program));
        if (cpuClock) {
            command.add("--cpu");
        }
        if (c.floorEach()) {
            command.add("--each");
        }
        command.add(c.floorTarget());
        command.add("1");
        Process process = new ProcessBuilder(command)
                .redirectError(ProcessBuilder.Redirect.INHERIT).start();
        String line;
        try (BufferedReader out = new BufferedReader(
                new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8))) {
            line = out.readLine();
        }
        if (process.waitFor() != 0 || line == null) {
            throw new IOException(program + " failed on " + c.floorTarget());
        }
        String[] fields = line.trim().split(" ");
        if (Integer.parseInt(fields[1]) != c.entries()) {
            throw new IOException("the floor saw " + fields[1] + " entries, not " + c.entries());
        }
        return Long.parseLong(fields[0]);
    }

    private static int flag(boolean value) {
        return value ? 1 : 0;
    }

    // ---- the measurement ----

    // listingRatio: of the medians; pairwiseRatio: median of the rounds' ratios; apiAbba: NaN but
    // for the API
    record Row(String label, int entries, int dirs, String way, double medianMs, double minMs,
            double maxMs, double listingRatio, double pairwiseRatio, double apiAbba) {}

    private static int count(Object entries) {
        if (entries instanceof Long count) {
            return count.intValue();
        }
        return entries instanceof Velmora[] array ? array.length : ((List<?>) entries).size();
    }

    /** The clock's time now in nanoseconds: this thread's CPU time, or the wall time. */
    private static long now() {
        return cpuClock ? THREADS.getCurrentThreadCpuTime() : System.nanoTime();
    }

    /** Runs the way on every directory of the case, one after another; returns the entries. */
    private static int listAll(Way way, List<Path> dirs) throws IOException {
        int entries = 0;
        for (Path dir : dirs) {
            entries += count(way.list(dir));
        }
        return entries;
    }

    private static List<Row> measure(Case c, String floorProgram, int rounds, int warmup)
            throws Exception {
        Map<String, Way> ways = Map.of("listing", ListingBench::listing, "api", ListingBench::api,
                "jvmfloor", ListingBench::jvmFloor, "nio", ListingBench::nio, "file",
                ListingBench::file);
        int perDir = c.entries() / c.dirs().size();
        for (Path dir : c.dirs()) {
            verify(dir, perDir, ways, c.ways());
        }
        for (int i = 0; i < warmup; i++) {
            for (String name : c.ways()) {
                if (name.equals("floor")) {
                    floor(floorProgram, c);
                } else {
                    sink += listAll(ways.get(name), c.dirs());
                }
            }
        }
        Map<String, long[]> times = new HashMap<>();
        for (String name : c.ways()) {
            times.put(name, new long[rounds]);
        }
        for (int round = 0; round < rounds; round++) {
            // An order drawn for each round: no way always follows the same one (a fixed
            // rotation biased the ratios by some per cent).
            List<String> shuffled = new ArrayList<>(List.of(c.ways()));
            Collections.shuffle(shuffled, order);
            for (String name : shuffled) {
                long elapsed;
                if (name.equals("floor")) {
                    elapsed = floor(floorProgram, c);
                } else {
                    System.gc();  // every way starts from the same empty young generation
                    Way way = ways.get(name);
                    long start = now();
                    int entries = listAll(way, c.dirs());
                    elapsed = now() - start;
                    sink += entries;
                }
                times.get(name)[round] = elapsed;
            }
        }
        long[] listing = times.get("listing");
        double listingMedian = median(listing);
        List<Row> rows = new ArrayList<>();
        for (String name : c.ways()) {
            long[] t = times.get(name);
            double med = median(t);
            long[] ratios = new long[rounds];
            for (int round = 0; round < rounds; round++) {
                ratios[round] = Math.round(1e6 * listing[round] / t[round]);
            }
            rows.add(new Row(c.label(), c.entries(), c.dirs().size(), name, med / 1e6,
                    Arrays.stream(t).min().getAsLong() / 1e6,
                    Arrays.stream(t).max().getAsLong() / 1e6, listingMedian / med,
                    median(ratios) / 1e6,
                    name.equals("api") ? apiOverListing(c.dirs().get(0), rounds) : Double.NaN));
        }
        return rows;
    }

    /**
     * The API's time over the bare listing's, measured apart from the table: rounds of listing,
     * API, API, listing back to back, so that neither always runs first or after the same way and
     * a slow or fast phase of the machine weighs on both alike. Returns the median over the
     * rounds of (API + API) / (listing + listing).
     */
    private static double apiOverListing(Path dir, int rounds) throws IOException {
        long[] ratios = new long[rounds];
        for (int round = 0; round < rounds; round++) {
            long listing = 0;
            long api = 0;
            for (String name : new String[] {"listing", "api", "api", "listing"}) {
                System.gc();
                long start = now();
                Object entries = name.equals("api") ? api(dir) : listing(dir);
                long elapsed = now() - start;
                sink += count(entries);
                if (name.equals("api")) {
                    api += elapsed;
                } else {
                    listing += elapsed;
                }
            }
            ratios[round] = Math.round(1e6 * api / listing);
        }
        return median(ratios) / 1e6;
    }

    /**
     * Fails unless every way reports the same entries with the same information. Directories'
     * sizes are taken as 0 in every way, as the listing reports them. Writable is compared only
     * when not running as root, for whom NIO and File (access(2)) call every file writable while
     * the listing reads the owner's write bit, as Windows reads the read-only attribute.
     */
    private static void verify(Path dir, int size, Map<String, Way> ways, String[] names)
            throws IOException {
        boolean root = "root".equals(System.getProperty("user.name"));
        Map<String, String> reference = null;
        for (String name : names) {
            if (name.equals("floor")) {
                continue;
            }
            Map<String, String> seen = new HashMap<>();
            Object listed = ways.get(name).list(dir);
            if (listed instanceof Long count) {
                if (count != size) {
                    throw new IllegalStateException(name + " saw " + count + " entries, not "
                            + size);
                }
                continue;
            }
            if (listed instanceof Velmora[] entries) {
                for (Velmora entry : entries) {
                    seen.put(entry.getPath(), String.format("%b %b %b %b %d %d",
                            entry.isDirectory(), entry.isFile(), root || entry.canWrite(),
                            entry.isHidden(), entry.lastModified(), entry.length()));
                }
            } else {
                for (Object o : (List<?>) listed) {
                    DirectoryEntry entry = (DirectoryEntry) o;
                    seen.put(entry.pathString(), String.format("%b %b %b %b %d %d",
                            entry.isDirectory(), !entry.isDirectory(), root || entry.isWritable(),
                            entry.isHidden(), entry.lastModifiedMillis(), entry.size()));
                }
            }
            if (seen.size() != size) {
                throw new IllegalStateException(name + " saw " + seen.size() + " entries, not "
                        + size);
            }
            if (reference == null) {
                reference = seen;
            } else if (!reference.equals(seen)) {
                throw new IllegalStateException(name + " disagrees with the listing in " + dir);
            }
        }
    }

    private static double median(long[] values) {
        long[] sorted = values.clone();
        Arrays.sort(sorted);
        int n = sorted.length;
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
    }

    // ---- the generated directories ----

    /**
     * A directory of n entries: every 10th a subdirectory, every 7th hidden, every 13th file
     * read-only, sizes from 0 to about 1 MB with now and then a sparse file above 4 GiB, and
     * last-write times spread over some years.
     */
    static Path generate(Path dir, int n) throws IOException {
        Files.createDirectories(dir);
        long base = 1_500_000_000_000L;
        for (int i = 0; i < n; i++) {
            String name = String.format(Locale.ROOT, "%s%s%07d%s", i % 7 == 0 ? "." : "",
                    i % 10 == 0 ? "dir" : "file", i, i % 10 == 0 ? "" : ".dat");
            Path path = dir.resolve(name);
            File file = path.toFile();
            if (i % 10 == 0) {
                Files.createDirectory(path);
            } else {
                long size = i % 997 == 0 ? 5_000_000_000L + i : (i * 7919L) % 1_000_003L;
                try (RandomAccessFile out = new RandomAccessFile(file, "rw")) {
                    out.setLength(size);
                }
            }
            if (!file.setLastModified(base + i * 3_600_123L)) {
                throw new IOException("cannot set the time of " + path);
            }
            if (i % 13 == 0 && i % 10 != 0 && !file.setWritable(false, false)) {
                throw new IOException("cannot make " + path + " read-only");
            }
        }
        return dir;
    }

    /** Whether a directory was made whole by an earlier run (its mark beside it). */
    private static boolean made(Path dir) {
        return Files.exists(dir.resolveSibling(dir.getFileName() + ".made"));
    }

    private static void markMade(Path dir) throws IOException {
        Path mark = dir.resolveSibling(dir.getFileName() + ".made");
        if (!Files.exists(mark)) {
            Files.createFile(mark);
        }
    }

    static void removeTree(Path root) {
        if (!Files.exists(root)) {
            return;
        }
        try {
            Files.walkFileTree(root, new SimpleFileVisitor<>() {
                @Override
                public FileVisitResult visitFile(Path file, BasicFileAttributes a)
                        throws IOException {
                    Files.delete(file);
                    return FileVisitResult.CONTINUE;
                }

                @Override
                public FileVisitResult postVisitDirectory(Path d, IOException e)
                        throws IOException {
                    Files.delete(d);
                    return FileVisitResult.CONTINUE;
                }
            });
        } catch (IOException e) {
            System.err.println("could not remove " + root + ": " + e);
        }
    }

    // ---- output ----

    private static void printTable(PrintStream out, List<Row> rows, int rounds) {
        out.printf("%nmedians of %d rounds (min..max in brackets); ratio = listing / way, of the "
                + "medians and pairwise (median of the rounds' ratios)%n", rounds);
        out.printf("%9s  %-8s %10s  %-21s %8s %9s%n", "entries", "way", "median ms",
                "  (min..max)", "ratio", "pairwise");
        for (Row row : rows) {
            out.printf(Locale.ROOT, "%9s  %-8s %10.2f  (%8.2f..%8.2f) %8.2f %9.3f%n",
                    row.label(), row.way(), row.medianMs(), row.minMs(), row.maxMs(),
                    row.listingRatio(), row.pairwiseRatio());
        }
        out.println();
        for (Row row : rows) {
            if (row.way().equals("floor") || row.way().equals("jvmfloor")) {
                Row listing = rows.stream().filter(r -> r.label().equals(row.label())
                        && r.way().equals("listing")).findFirst().orElseThrow();
                double aboveNs = (listing.medianMs() - row.medianMs()) * 1e6;
                out.printf(Locale.ROOT, "listing above the %s at %s: %.0f ns per entry, "
                        + "%.2f us per directory (medians); %.3f x the %s pairwise%n",
                        row.way().equals("floor") ? "C floor" : "in-JVM floor", row.label(),
                        aboveNs / row.entries(), aboveNs / 1e3 / row.dirs(),
                        row.pairwiseRatio(), row.way());
            }
        }
        for (Row row : rows) {
            if (row.way().equals("api")) {
                Row listing = rows.stream().filter(r -> r.label().equals(row.label())
                        && r.way().equals("listing")).findFirst().orElseThrow();
                out.printf(Locale.ROOT, "api over listing at %d entries: %+.1f %% (medians of "
                        + "the table), %+.1f %% (listing, api, api, listing rounds); target at "
                        + "most +5 %%%n", row.entries(),
                        100 * (row.medianMs() / listing.medianMs() - 1),
                        100 * (row.apiAbba() - 1));
            }
        }
    }

    private static void printCsv(PrintStream out, List<Row> rows) {
        out.println("case,entries,directories,way,median_ms,min_ms,max_ms,listing_over_way,"
                + "pairwise_listing_over_way,abba_api_over_listing");
        for (Row row : rows) {
            out.printf(Locale.ROOT, "%s,%d,%d,%s,%.3f,%.3f,%.3f,%.3f,%.4f,%.4f%n", row.label(),
                    row.entries(), row.dirs(), row.way(), row.medianMs(), row.minMs(),
                    row.maxMs(), row.listingRatio(), row.pairwiseRatio(), row.apiAbba());
        }
    }

    private static Map<String, String> parseOptions(String[] args) {
        Map<String, String> options = new HashMap<>();
        for (int i = 0; i < args.length; i++) {
            if (!args[i].startsWith("--") || i + 1 >= args.length) {
                throw new IllegalArgumentException("expected --name value, got " + args[i]);
            }
            options.put(args[i].substring(2), Objects.requireNonNull(args[++i]));
        }
        return options;
    }
}
