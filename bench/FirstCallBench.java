import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.stream.Stream;

/**
 * The first listing in a fresh JVM, the cost a command-line tool pays on every run: FirstCall in
 * a new JVM per run, rounds of one run per case in turn (so that the machine's load falls on all
 * cases alike), and the median, lowest and highest of each case's figures: the first call's wall
 * time, the time from the JVM's start to its return, and, from a second fresh JVM per case and
 * round, the first call's CPU time (see FirstCall). The cases: velmora.jar
 * with an empty per-user cache (the first run ever: the library is checked, written into the
 * cache and loaded), with a warm cache (every later run), with the cache off (a private
 * extraction per JVM), the library named by -Dvelmora.library.path (no jar copy at all), and
 * NIO's Files.list. The child JVMs are this JVM's java with no options but the class path (and
 * on JDK 22 and later --enable-native-access=ALL-UNNAMED).
 *
 * <pre>
 * java -cp velmora.jar:velmora-bench.jar FirstCallBench --library LIB/libVelmora.so [--runs 20]
 * </pre>
 */
public final class FirstCallBench {
    private FirstCallBench() {}

    public static void main(String[] args) throws Exception {
        Path library = null;
        int runs = 20;
        for (int i = 0; i < args.length; i++) {
            switch (args[i]) {
                case "--library": library = Paths.get(args[++i]).toAbsolutePath(); break;
                case "--runs": runs = Integer.parseInt(args[++i]); break;
                default: throw new IllegalArgumentException("unknown option " + args[i]);
            }
        }
        if (library == null) {
            throw new IllegalArgumentException("--library FILE is required");
        }
        Path work = Files.createTempDirectory("velmora-first-call-");
        try {
            run(library, runs, work);
        } finally {
            delete(work);
        }
    }

    private static void run(Path library, int runs, Path work) throws Exception {
        Path listed = Files.createDirectory(work.resolve("listed"));
        for (int i = 0; i < 10; i++) {
            Files.createFile(listed.resolve("file-" + i));
        }
        Path warm = work.resolve("warm-cache");
        Path tmp = Files.createDirectory(work.resolve("tmp"));
        Map<String, List<double[]>> figures = new LinkedHashMap<>();
        String[] cases = {"jar, empty cache", "jar, warm cache", "jar, cache off",
            "-Dvelmora.library.path", "NIO Files.list"};
        for (String name : cases) {
            figures.put(name, new ArrayList<>());
        }
        // Fills the warm cache, and the page cache with the JDK's and the jar's files.
        once("jar, warm cache", library, listed, warm, tmp, false);
        String loadBefore = loadAverage();
        for (int round = 0; round < runs; round++) {
            for (String name : cases) {
                // A fresh cache folder per JVM of the empty-cache case, which fills it.
                boolean empty = name.equals("jar, empty cache");
                double[] wall = once(name, library, listed,
                        empty ? work.resolve("empty-" + round) : warm, tmp, false);
                double[] cpu = once(name, library, listed,
                        empty ? work.resolve("empty-cpu-" + round) : warm, tmp, true);
                figures.get(name).add(new double[] {wall[0], wall[1], cpu[0]});
            }
        }
        System.out.printf(Locale.ROOT, "First listing in a fresh JVM (%s, java %s), median of %d"
                + " JVMs each [lowest-highest], ms; load average %s before, %s after:%n",
                listed, System.getProperty("java.version"), runs, loadBefore, loadAverage());
        System.out.printf(Locale.ROOT, "%-24s %-24s %-24s %-24s%n", "case", "first call",
                "JVM start to its return", "first call, CPU time");
        for (Map.Entry<String, List<double[]>> entry : figures.entrySet()) {
            System.out.printf(Locale.ROOT, "%-24s %-24s %-24s %-24s%n", entry.getKey(),
                    summary(entry.getValue(), 0), summary(entry.getValue(), 1),
                    summary(entry.getValue(), 2));
        }
        double warmCall = median(figures.get("jar, warm cache"), 0);
        double namedCall = median(figures.get("-Dvelmora.library.path"), 0);
        System.out.printf(Locale.ROOT, "warm cache against -Dvelmora.library.path: %+.1f ms"
                + " (first call), %+.1f ms (from JVM start), %+.1f ms (first call, CPU time)%n",
                warmCall - namedCall, median(figures.get("jar, warm cache"), 1)
                        - median(figures.get("-Dvelmora.library.path"), 1),
                median(figures.get("jar, warm cache"), 2)
                        - median(figures.get("-Dvelmora.library.path"), 2));
    }

    /**
     * One fresh JVM: its first call and its time from start to that call's return, in ms; or,
     * with cpu, the first call's CPU time.
     */
    private static double[] once(String name, Path library, Path listed, Path cache, Path tmp,
            boolean cpu) throws Exception {
        List<String> command = new ArrayList<>(List.of(
                Paths.get(System.getProperty("java.home"), "bin", "java").toString()));
        if (Runtime.version().feature() >= 22) {
            command.add("--enable-native-access=ALL-UNNAMED");
        }
        command.add("-Djava.io.tmpdir=" + tmp);
        switch (name) {
            case "jar, cache off" -> command.add("-Dvelmora.library.cache=false");
            case "-Dvelmora.library.path" -> command.add("-Dvelmora.library.path=" + library);
            default -> { }
        }
        command.addAll(List.of("-cp", System.getProperty("java.class.path"), "FirstCall",
                name.startsWith("NIO") ? "nio" : "velmora", listed.toString()));
        if (cpu) {
            command.add("cpu");
        }
        ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true);
        builder.environment().put("XDG_CACHE_HOME", cache.toString());
        Process child = builder.start();
        child.getOutputStream().close();
        String output = new String(child.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        if (child.waitFor() != 0 || !output.contains("entries 10")) {
            throw new IllegalStateException(name + ": " + command + " gave: " + output);
        }
        return cpu ? new double[] {value(output, "call-cpu-ms")}
                : new double[] {value(output, "call-ms"), value(output, "since-start-ms")};
    }

    private static double value(String output, String name) {
        return output.lines().filter(l -> l.startsWith(name + " ")).findFirst()
                .map(l -> Double.parseDouble(l.substring(name.length() + 1)))
                .orElseThrow(() -> new IllegalStateException("no " + name + " in " + output));
    }

    private static double median(List<double[]> runs, int which) {
        double[] sorted = runs.stream().mapToDouble(r -> r[which]).sorted().toArray();
        int n = sorted.length;
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

    private static String summary(List<double[]> runs, int which) {
        double[] sorted = runs.stream().mapToDouble(r -> r[which]).sorted().toArray();
        return String.format(Locale.ROOT, "%.1f [%.1f-%.1f]", median(runs, which), sorted[0],
                sorted[sorted.length - 1]);
    }

    private static String loadAverage() {
        try {
            return Files.readString(Paths.get("/proc/loadavg")).split(" ")[0];
        } catch (IOException e) {
            return "unknown";
        }
    }

    private static void delete(Path root) throws IOException {
        try (Stream<Path> all = Files.walk(root)) {
            for (Path path : all.sorted(Comparator.reverseOrder()).toList()) {
                Files.delete(path);
            }
        }
    }
}
