import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.stream.Stream;

/** What the process holds, and what a test cannot do from Java alone (support/native_probe.cpp). */
final class NativeProbe {
    static {
        System.loadLibrary("VelmoraProbe");
    }

    private NativeProbe() {}

    /** Bytes the C allocator has handed out and not taken back, over the whole process. */
    static native long mallocInUseBytes();

    /** Creates an empty file whose path is exactly these bytes; false when that fails. */
    static native boolean createFile(byte[] path);

    /** Inodes still free on the file system that holds the path (its bytes); -1 if unknown. */
    static native long freeInodes(byte[] path);

    /**
     * Open file descriptors of this process on the directory, the only kind a search holds. The
     * JVM opens and closes descriptors of its own at any time (class path jars, its compiler's
     * files), so a count of all of them can move without the listing's doing.
     */
    static long descriptorsOn(Path directory) {
        try (Stream<Path> descriptors = Files.list(Path.of("/proc/self/fd"))) {
            Path target = directory.toRealPath();
            return descriptors.filter(fd -> {
                try {
                    return Files.readSymbolicLink(fd).equals(target);
                } catch (IOException e) {
                    return false;  // the descriptor that lists them, closed by now
                }
            }).count();
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }
}
