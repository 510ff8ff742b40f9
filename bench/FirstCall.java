import io.velmora.VelmoraFiles;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.stream.Stream;

/**
 * One first listing in a fresh JVM, as a command-line tool makes it: FirstCallBench runs this
 * program once per JVM and reads the two figures it prints. "call-ms" is the wall time of the
 * first listing alone, the loading of Velmora's classes and library (or NIO's) included;
 * "since-start-ms" is the time from the JVM's start, as the JVM records it, to that listing's
 * return (millisecond resolution), JVM start-up and this class's loading included. The
 * management classes that read the start time are loaded only after the listing. With "cpu" it
 * prints "call-cpu-ms" instead: the CPU time of the thread during the first listing, which a
 * loaded machine disturbs far less than the wall time, with the management classes that read it
 * loaded before (so the call finds the method handle machinery they use started already).
 *
 * <pre>
 * java -cp velmora.jar:velmora-bench.jar FirstCall velmora|nio DIRECTORY [cpu]
 * </pre>
 */
public final class FirstCall {
    private FirstCall() {}

    public static void main(String[] args) throws Exception {
        Path directory = Paths.get(args[1]);
        if (args.length > 2 && args[2].equals("cpu")) {
            ThreadMXBean threads = ManagementFactory.getThreadMXBean();
            long before = threads.getCurrentThreadCpuTime();
            int entries = list(args[0], directory);
            long cpuNanos = threads.getCurrentThreadCpuTime() - before;
            System.out.println("entries " + entries);
            System.out.println("call-cpu-ms " + cpuNanos / 1e6);
            return;
        }
        long start = System.nanoTime();
        int entries = list(args[0], directory);
        long callNanos = System.nanoTime() - start;
        long returned = System.currentTimeMillis();
        long jvmStart = ManagementFactory.getRuntimeMXBean().getStartTime();
        System.out.println("entries " + entries);
        System.out.println("call-ms " + callNanos / 1e6);
        System.out.println("since-start-ms " + (returned - jvmStart));
    }

    private static int list(String way, Path directory) throws Exception {
        if (way.equals("nio")) {
            try (Stream<Path> listed = Files.list(directory)) {
                return (int) listed.count();
            }
        }
        return VelmoraFiles.list(directory).size();
    }
}
