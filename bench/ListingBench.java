import io.velmora.DirectoryEntry;
import io.velmora.VelmoraFiles;
import java.io.BufferedReader;
import java.io.File;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.PrintStream;
import java.io.RandomAccessFile;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.file.FileVisitResult;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.SimpleFileVisitor;
import java.nio.file.attribute.BasicFileAttributes;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Objects;

/**
 * The listing benchmark: how long it takes a Java program to read every entry of a directory
 * with its path, kind, read-only and hidden flags, last-write time and size, by five ways:
 * the Velmora listing, the io.velmora API over it (VelmoraFiles.list), NIO (a directory stream
 * and one attribute read per entry), java.io.File and its getters, and the floor, a native
 * program making only the system calls a listing needs. One JVM run: the directories are
 * generated once, every way is warmed up, then each round runs the ways one after another and
 * the table shows the medians.
 *
 * <pre>
 * java -Djava.library.path=LIB -cp velmora.jar:velmora-bench.jar ListingBench \
 *     --floor PATH/list_floor [--sizes 1000,10000,100000] [--rounds 11] [--warmup 3]
 *     [--csv FILE] [--dir PARENT] [--memory-command "java ... ListingMemory"]
 * </pre>
 *
 * <p>With --memory-command, the command (split at spaces, the largest directory appended) is run
 * once the times are taken, and the listing's peak native memory it reports is printed.
 */
public final class ListingBench {
    /** One way of reading a directory into entry objects: a Velmora[] or a List. */
    private interface Way {
        Object list(Path dir) throws IOException;
    }

    private static final String[] WAYS = {"listing", "api", "floor", "nio", "file"};

    private static volatile long sink;  // keeps every way's results alive

    public static void main(String[] args) throws Exception {
        Map<String, String> options = parseOptions(args);
        int[] sizes = Arrays.stream(options.getOrDefault("sizes", "1000,10000,100000").split(","))
                .mapToInt(Integer::parseInt).toArray();
        int rounds = Integer.parseInt(options.getOrDefault("rounds", "11"));
        int warmup = Integer.parseInt(options.getOrDefault("warmup", "3"));
        String floor = options.get("floor");
        if (floor == null) {
            throw new IllegalArgumentException("--floor PATH/list_floor is required");
        }
        Path parent = Paths.get(options.getOrDefault("dir", System.getProperty("java.io.tmpdir")));
        Path root = Files.createTempDirectory(parent, "velmora-bench");
        Thread cleanup = new Thread(() -> removeTree(root));
        Runtime.getRuntime().addShutdownHook(cleanup);

        List<Row> rows = new ArrayList<>();
        try {
            System.out.printf("generating %s in %s%n", Arrays.toString(sizes), root);
            Map<Integer, Path> dirs = new HashMap<>();
            for (int size : sizes) {
                dirs.put(size, generate(root.resolve("n" + size), size));
            }
            for (int size : sizes) {
                rows.addAll(measure(dirs.get(size), size, floor, rounds, warmup));
            }
            printTable(System.out, rows, rounds);
            if (options.containsKey("memory-command")) {
                int largest = Arrays.stream(sizes).max().getAsInt();
                printMemory(options.get("memory-command"), dirs.get(largest), largest);
            }
        } finally {
            removeTree(root);
            Runtime.getRuntime().removeShutdownHook(cleanup);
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

    static Velmora[] nio(Path dir) throws IOException {
        List<Velmora> entries = new ArrayList<>();
        try (DirectoryStream<Path> stream = Files.newDirectoryStream(dir)) {
            for (Path path : stream) {
                BasicFileAttributes attributes =
                        Files.readAttributes(path, BasicFileAttributes.class);
                boolean directory = attributes.isDirectory();
                entries.add(new Velmora(path.toString(), 1, flag(Files.isWritable(path)),
                        flag(directory), flag(!directory), flag(Files.isHidden(path)),
                        attributes.lastModifiedTime().toMillis(),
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

    /** The floor's own timing of one pass, in nanoseconds; it runs as a separate process. */
    static long floor(String program, Path dir, int expectedEntries) throws IOException,
            InterruptedException {
        Process process = new ProcessBuilder(program, dir.toString(), "1")
                .redirectError(ProcessBuilder.Redirect.INHERIT).start();
        String line;
        try (BufferedReader out = new BufferedReader(
                new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8))) {
            line = out.readLine();
        }
        if (process.waitFor() != 0 || line == null) {
            throw new IOException(program + " failed on " + dir);
        }
        String[] fields = line.trim().split(" ");
        if (Integer.parseInt(fields[1]) != expectedEntries) {
            throw new IOException("the floor saw " + fields[1] + " entries, not " + expectedEntries);
        }
        return Long.parseLong(fields[0]);
    }

    private static int flag(boolean value) {
        return value ? 1 : 0;
    }

    // ---- the measurement ----

    record Row(int entries, String way, double medianMs, double minMs, double maxMs,
            double listingRatio, double apiAbba) {}  // apiAbba: NaN but for the API

    private static int count(Object entries) {
        return entries instanceof Velmora[] array ? array.length : ((List<?>) entries).size();
    }

    private static List<Row> measure(Path dir, int size, String floorProgram, int rounds,
            int warmup) throws Exception {
        Map<String, Way> ways = Map.of("listing", ListingBench::listing, "api", ListingBench::api,
                "nio", ListingBench::nio, "file", ListingBench::file);
        verify(dir, size, ways);
        for (int i = 0; i < warmup; i++) {
            for (String name : WAYS) {
                if (name.equals("floor")) {
                    floor(floorProgram, dir, size);
                } else {
                    sink += count(ways.get(name).list(dir));
                }
            }
        }
        Map<String, long[]> times = new HashMap<>();
        for (String name : WAYS) {
            times.put(name, new long[rounds]);
        }
        for (int round = 0; round < rounds; round++) {
            // Each round starts with another way, so that no way always follows the same one.
            for (int k = 0; k < WAYS.length; k++) {
                String name = WAYS[(round + k) % WAYS.length];
                long elapsed;
                if (name.equals("floor")) {
                    elapsed = floor(floorProgram, dir, size);
                } else {
                    System.gc();  // every way starts from the same empty young generation
                    Way way = ways.get(name);
                    long start = System.nanoTime();
                    Object entries = way.list(dir);
                    elapsed = System.nanoTime() - start;
                    sink += count(entries);
                }
                times.get(name)[round] = elapsed;
            }
        }
        double listingMedian = median(times.get("listing"));
        List<Row> rows = new ArrayList<>();
        for (String name : WAYS) {
            long[] t = times.get(name);
            double med = median(t);
            rows.add(new Row(size, name, med / 1e6, Arrays.stream(t).min().getAsLong() / 1e6,
                    Arrays.stream(t).max().getAsLong() / 1e6, listingMedian / med,
                    name.equals("api") ? apiOverListing(dir, rounds) : Double.NaN));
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
                long start = System.nanoTime();
                Object entries = name.equals("api") ? api(dir) : listing(dir);
                long elapsed = System.nanoTime() - start;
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
    private static void verify(Path dir, int size, Map<String, Way> ways) throws IOException {
        boolean root = "root".equals(System.getProperty("user.name"));
        Map<String, String> reference = null;
        for (String name : new String[] {"listing", "api", "nio", "file"}) {
            Map<String, String> seen = new HashMap<>();
            Object listed = ways.get(name).list(dir);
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
                            entry.isDirectory(), entry.isFile(), root || entry.isWritable(),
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
        out.printf("%nmedians of %d rounds (min..max in brackets); ratio = listing / way%n",
                rounds);
        out.printf("%9s  %-8s %10s  %-21s %8s%n", "entries", "way", "median ms", "  (min..max)",
                "ratio");
        for (Row row : rows) {
            out.printf(Locale.ROOT, "%9d  %-8s %10.2f  (%8.2f..%8.2f) %8.2f%n", row.entries(),
                    row.way(), row.medianMs(), row.minMs(), row.maxMs(), row.listingRatio());
        }
        out.println();
        for (Row row : rows) {
            if (row.way().equals("api")) {
                Row listing = rows.stream().filter(r -> r.entries() == row.entries()
                        && r.way().equals("listing")).findFirst().orElseThrow();
                out.printf(Locale.ROOT, "api over listing at %d entries: %+.1f %% (medians of "
                        + "the table), %+.1f %% (listing, api, api, listing rounds); target at "
                        + "most +10 %%%n", row.entries(),
                        100 * (row.medianMs() / listing.medianMs() - 1),
                        100 * (row.apiAbba() - 1));
            }
        }
    }

    private static void printMemory(String command, Path dir, int size) throws IOException,
            InterruptedException {
        List<String> words = new ArrayList<>(Arrays.asList(command.trim().split(" +")));
        words.add(dir.toString());
        Process process = new ProcessBuilder(words)
                .redirectError(ProcessBuilder.Redirect.INHERIT).start();
        String line;
        try (BufferedReader out = new BufferedReader(
                new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8))) {
            line = out.readLine();
        }
        if (process.waitFor() != 0 || line == null || !line.startsWith("peak-native-bytes ")) {
            throw new IOException("the memory measurement failed: " + line);
        }
        String[] fields = line.split(" ");
        long median = Long.parseLong(fields[1]);
        long max = Long.parseLong(fields[2]);
        long target = 320L * size + (1 << 20);
        System.out.printf(Locale.ROOT, "%npeak native memory of one listing of %d entries "
                + "(resident growth during the call): median %d bytes (%.1f per entry), "
                + "largest %d; target 320 per entry + 1 MiB = %d%n", size, median,
                (double) median / size, max, target);
    }

    private static void printCsv(PrintStream out, List<Row> rows) {
        out.println("entries,way,median_ms,min_ms,max_ms,listing_over_way,abba_api_over_listing");
        for (Row row : rows) {
            out.printf(Locale.ROOT, "%d,%s,%.3f,%.3f,%.3f,%.3f,%.4f%n", row.entries(), row.way(),
                    row.medianMs(), row.minMs(), row.maxMs(), row.listingRatio(),
                    row.apiAbba());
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
