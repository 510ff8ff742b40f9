import io.velmora.DirectoryEntry;
import io.velmora.VelmoraFiles;
import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.lang.management.MemoryMXBean;
import java.lang.ref.Reference;
import java.nio.file.DirectoryStream;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.BasicFileAttributes;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;

/**
 * The listing's memory at one large directory (by default 1,000,000 entries, made for the run in
 * a temporary folder and removed after it):
 *
 * <ol>
 *   <li>native memory held during one call of {@code Velmora.listFiles_native}: how far the
 *       process's resident memory rises during the call above where it stood just before it.
 *       Before each measured call the kernel's peak (VmHWM) is reset to the current resident size
 *       through /proc/self/clear_refs; after it, VmHWM minus the resident size before the call is
 *       the call's peak; just before the call the C allocator gives its free memory back to the
 *       kernel (malloc_trim, a JNI function of the benchmark's library VelmoraFloor), so that
 *       memory the call reuses counts as well. The Java heap must be committed and touched up front and its young
 *       generation large enough that the call needs no collection (bench/run gives the flags):
 *       then the Java objects the call makes land in pages already resident, and what rises is
 *       the native memory the call takes.
 *   <li>the Java heap of the finished result: {@code VelmoraFiles.list} against NIO collecting
 *       the same facts (a directory stream and {@code BasicFileAttributes} per entry, into a
 *       {@code List} of path and attributes): the heap in use after full collections with the
 *       result held, less the heap in use before; and what the call allocated in all (its
 *       garbage included), from the thread's allocation counter.
 * </ol>
 *
 * Each figure is measured several times (the JIT and the JVM's own threads run meanwhile) and the
 * median and the largest are printed.
 *
 * <pre>
 * java -Xms3g -Xmx3g -Xmn1536m -XX:+AlwaysPreTouch -XX:+UseSerialGC -Djava.library.path=LIB \
 *     -cp velmora.jar:velmora-bench.jar ListingMemory [--entries 1000000] [--dir PARENT]
 *     [--calls 5] [--directory EXISTING]
 * </pre>
 */
public final class ListingMemory {
    private static final MemoryMXBean MEMORY = ManagementFactory.getMemoryMXBean();
    private static final com.sun.management.ThreadMXBean THREADS =
            (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();

    /** A way of collecting every entry's facts into a result held on the heap. */
    private interface Way {
        List<?> collect(Path dir) throws IOException;
    }

    /** What NIO collects for each entry: the same facts as the API's entry. */
    record Listed(Path path, BasicFileAttributes attributes) {}

    static {
        System.loadLibrary("VelmoraFloor");
    }

    /** Gives the C allocator's free memory back to the kernel (malloc_trim). */
    private static native void releaseFreeNative();

    private ListingMemory() {}

    public static void main(String[] args) throws IOException {
        int entries = 1_000_000;
        int calls = 5;
        Path parent = Paths.get(System.getProperty("java.io.tmpdir"));
        Path existing = null;
        for (int i = 0; i < args.length; i++) {
            switch (args[i]) {
                case "--entries": entries = Integer.parseInt(args[++i]); break;
                case "--calls": calls = Integer.parseInt(args[++i]); break;
                case "--dir": parent = Paths.get(args[++i]); break;
                case "--directory": existing = Paths.get(args[++i]); break;
                default: throw new IllegalArgumentException("unknown option " + args[i]);
            }
        }
        Path root = null;
        Thread cleanup = null;
        Path dir = existing;
        try {
            if (dir == null) {
                root = Files.createTempDirectory(parent, "velmora-memory");
                final Path made = root;
                cleanup = new Thread(() -> ListingBench.removeTree(made));
                Runtime.getRuntime().addShutdownHook(cleanup);
                dir = root.resolve("n" + entries);
                System.out.printf("making %d entries in %s (%s)%n", entries, dir,
                        Files.getFileStore(root).type());
                make(dir, entries);
            }
            nativeMemory(dir.toString(), calls);
            heap(dir, calls);
        } finally {
            if (root != null) {
                ListingBench.removeTree(root);
                Runtime.getRuntime().removeShutdownHook(cleanup);
            }
        }
    }

    /**
     * Entries named as the listing benchmark names them (every 10th a subdirectory, every 7th
     * hidden), empty: the memory does not depend on the files' sizes or times.
     */
    static void make(Path dir, int n) throws IOException {
        Files.createDirectories(dir);
        for (int i = 0; i < n; i++) {
            Path path = dir.resolve(String.format(Locale.ROOT, "%s%s%07d%s", i % 7 == 0 ? "." : "",
                    i % 10 == 0 ? "dir" : "file", i, i % 10 == 0 ? "" : ".dat"));
            if (i % 10 == 0) {
                Files.createDirectory(path);
            } else {
                Files.createFile(path);
            }
        }
    }

    private static void nativeMemory(String dir, int calls) throws IOException {
        int entries = 0;
        long nameUnits = 0;
        for (int i = 0; i < 3; i++) {  // warms the JIT and the JNI paths
            Velmora[] listed = Velmora.listFiles_native(dir);
            entries = listed.length;
            nameUnits = 0;
            for (Velmora entry : listed) {
                String path = entry.getPath();
                nameUnits += path.length() - path.lastIndexOf(FileSystems.getDefault()
                        .getSeparator()) - 1;
            }
        }
        long[] peaks = new long[calls];
        for (int i = 0; i < calls; i++) {
            System.gc();
            // Free memory the C allocator keeps would be reused by the call without raising the
            // resident size: it goes back to the kernel first.
            releaseFreeNative();
            Files.writeString(Paths.get("/proc/self/clear_refs"), "5");
            long before = statusKb("VmRSS:");
            Velmora[] listed = Velmora.listFiles_native(dir);
            long peak = statusKb("VmHWM:");
            if (listed == null || listed.length != entries) {
                throw new IllegalStateException("the listing of " + dir + " changed");
            }
            peaks[i] = (peak - before) * 1024;
        }
        Arrays.sort(peaks);
        double names = (double) nameUnits / entries;
        double median = (double) peaks[calls / 2] / entries;
        System.out.printf(Locale.ROOT, "native memory held during one listing of %d entries "
                + "(resident growth during the call, %d calls): median %.1f bytes per entry, "
                + "largest %.1f; names average %.1f UTF-16 units (%.1f bytes); less the names as "
                + "UTF-16: %.1f bytes per entry (target at most 64)%n", entries, calls, median,
                (double) peaks[calls - 1] / entries, names, 2 * names, median - 2 * names);
    }

    private static void heap(Path dir, int calls) throws IOException {
        Way[] ways = {VelmoraFiles::list, ListingMemory::nio};
        String[] names = {"VelmoraFiles.list", "NIO (Path, BasicFileAttributes)"};
        int entries = -1;
        long[][] retained = new long[ways.length][calls];
        long[][] allocated = new long[ways.length][calls];
        for (int w = 0; w < ways.length; w++) {
            ways[w].collect(dir);  // warms the JIT
        }
        for (int i = 0; i < calls; i++) {
            for (int w = 0; w < ways.length; w++) {
                long[] figures = collectOnce(ways[w], dir);
                if (entries >= 0 && figures[0] != entries) {
                    throw new IllegalStateException(names[w] + " saw " + figures[0]
                            + " entries, not " + entries);
                }
                entries = (int) figures[0];
                retained[w][i] = figures[1];
                allocated[w][i] = figures[2];
            }
        }
        System.out.printf(Locale.ROOT, "Java heap for the %d entries' facts (%d calls; bytes per "
                + "entry, median and largest):%n", entries, calls);
        for (int w = 0; w < ways.length; w++) {
            Arrays.sort(retained[w]);
            Arrays.sort(allocated[w]);
            System.out.printf(Locale.ROOT, "  %-32s result held %7.1f (%7.1f)   allocated by the "
                    + "call %7.1f (%7.1f)%n", names[w], (double) retained[w][calls / 2] / entries,
                    (double) retained[w][calls - 1] / entries,
                    (double) allocated[w][calls / 2] / entries,
                    (double) allocated[w][calls - 1] / entries);
        }
        System.out.printf(Locale.ROOT, "  result held, VelmoraFiles.list / NIO: %.2f (target at "
                + "most 1.00)%n", (double) retained[0][calls / 2] / retained[1][calls / 2]);
    }

    /**
     * One collection by the way: its entries, the heap its result holds and what the call
     * allocated. The result is reachable only from this frame, which is gone once it returns.
     */
    private static long[] collectOnce(Way way, Path dir) throws IOException {
        long before = usedAfterCollection();
        long allocatedBefore = THREADS.getCurrentThreadAllocatedBytes();
        List<?> result = way.collect(dir);
        long allocated = THREADS.getCurrentThreadAllocatedBytes() - allocatedBefore;
        long retained = usedAfterCollection() - before;
        long size = result.size();
        Reference.reachabilityFence(result);
        return new long[] {size, retained, allocated};
    }

    static List<Listed> nio(Path dir) throws IOException {
        List<Listed> listed = new ArrayList<>();
        try (DirectoryStream<Path> stream = Files.newDirectoryStream(dir)) {
            for (Path path : stream) {
                listed.add(new Listed(path, Files.readAttributes(path, BasicFileAttributes.class)));
            }
        }
        return listed;
    }

    /** The heap in use once full collections have left only what is reachable. */
    private static long usedAfterCollection() {
        long used = Long.MAX_VALUE;
        for (int i = 0; i < 3; i++) {
            System.gc();
            used = Math.min(used, MEMORY.getHeapMemoryUsage().getUsed());
        }
        return used;
    }

    private static long statusKb(String field) throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith(field)) {
                return Long.parseLong(line.substring(field.length()).trim().split("\\s+")[0]);
            }
        }
        throw new IOException(field + " missing from /proc/self/status");
    }
}
