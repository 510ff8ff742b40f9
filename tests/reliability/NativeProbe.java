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

    /** Open file descriptors of this process (the count includes the one used to count them). */
    static long openDescriptors() {
        try (Stream<Path> descriptors = Files.list(Path.of("/proc/self/fd"))) {
            return descriptors.count();
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }
}
