import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;

/**
 * The listing's peak native memory: how far the process's resident memory rises during one
 * listing call above where it stood just before it.
 *
 * <p>Run it in a JVM of its own whose Java heap is committed and touched up front and large
 * enough that the call needs no collection (for example -Xms1g -Xmx1g -Xmn512m
 * -XX:+AlwaysPreTouch): then the Java objects the call creates land in pages that are already
 * resident, and what rises is the native memory the call takes. Before each measured call the
 * kernel's peak (VmHWM) is reset to the current resident size through /proc/self/clear_refs;
 * after it, VmHWM minus the resident size before the call is the call's peak. The JIT and the
 * collector's own threads run concurrently, so each of several calls is measured and the median
 * and the largest are printed: {@code peak-native-bytes MEDIAN MAX ENTRIES}.
 *
 * <pre>java ... ListingMemory DIRECTORY [CALLS]</pre>
 */
public final class ListingMemory {
    public static void main(String[] args) throws IOException {
        String dir = args[0];
        int calls = args.length > 1 ? Integer.parseInt(args[1]) : 7;
        int entries = 0;
        for (int i = 0; i < 3; i++) {  // warms the JIT and the JNI paths
            entries = Velmora.listFiles_native(dir).length;
        }
        long[] peaks = new long[calls];
        for (int i = 0; i < calls; i++) {
            System.gc();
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
        System.out.printf("peak-native-bytes %d %d %d%n", peaks[calls / 2], peaks[calls - 1],
                entries);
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
