import io.velmora.VelmoraFiles;
import java.lang.management.ManagementFactory;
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
 * management classes that read the start time are loaded only after the listing.
 *
 * <pre>
 * java -cp velmora.jar:velmora-bench.jar FirstCall velmora|nio DIRECTORY
 * </pre>
 */
public final class FirstCall {
    private FirstCall() {}

    public static void main(String[] args) throws Exception {
        Path directory = Paths.get(args[1]);
        long start = System.nanoTime();
        int entries;
        if (args[0].equals("nio")) {
            try (Stream<Path> listed = Files.list(directory)) {
                entries = (int) listed.count();
            }
        } else {
            entries = VelmoraFiles.list(directory).size();
        }
        long callNanos = System.nanoTime() - start;
        long returned = System.currentTimeMillis();
        long jvmStart = ManagementFactory.getRuntimeMXBean().getStartTime();
        System.out.println("entries " + entries);
        System.out.println("call-ms " + callNanos / 1e6);
        System.out.println("since-start-ms " + (returned - jvmStart));
    }
}
