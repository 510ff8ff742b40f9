import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Path;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * Ten thousand listings in one JVM, for each way a listing can end, leave no descriptor open on
 * the listed directory and the C allocator's in-use bytes flat after warm-up. (The JVM opens and
 * closes descriptors of its own at any time, so its total is no measure.)
 */
class ListingLeakTest {
    static final int LISTINGS = 10_000;
    static final int WARM_UP = 1_000;
    /**
     * Growth of malloc's in-use bytes allowed over all listings, about 26 bytes a listing: the JVM
     * (run without JIT compiler, with the serial collector) still allocates a little meanwhile.
     * The smallest block a listing takes, the stand-in's search state (about 33 KB, the block
     * of directory entries it reads into among it), leaked once per listing would add some
     * 330 MB, and its find buffer (a 64 KiB block) 655 MB.
     */
    static final long NATIVE_GROWTH_LIMIT = 256L << 10;

    @TempDir
    Path dir;

    enum Ending {
        ENTRIES, EMPTY, MISSING_DIRECTORY, OUT_OF_MEMORY_AT_START, OUT_OF_MEMORY_ON_GROWTH
    }

    @AfterEach
    void disarmHeapFaults() {
        HeapFaults.failHeapRequest(0);
    }

    @ParameterizedTest
    @EnumSource(Ending.class)
    void tenThousandListingsLeaveDescriptorsAndNativeMemoryFlat(Ending ending) throws IOException {
        switch (ending) {
        case ENTRIES -> Fixture.in(dir).files("f", 100).dir("sub");
        // Past the 1,365 entries of five-byte names the first block of the find buffer holds.
        case OUT_OF_MEMORY_ON_GROWTH -> Fixture.in(dir).files("f", 1400);
        default -> { }
        }
        String target = ending == Ending.MISSING_DIRECTORY ? dir.resolve("missing").toString()
                                                           : dir.toString();
        for (int i = 0; i < WARM_UP; i++) {
            listOnce(ending, target);
        }
        long descriptorsBefore = NativeProbe.descriptorsOn(dir);
        long nativeBefore = NativeProbe.mallocInUseBytes();
        for (int i = 0; i < LISTINGS; i++) {
            listOnce(ending, target);
        }
        long nativeAfter = NativeProbe.mallocInUseBytes();
        long descriptorsAfter = NativeProbe.descriptorsOn(dir);
        System.out.printf("%s: descriptors %d -> %d, malloc in use %d -> %d (%+d bytes)%n", ending,
                descriptorsBefore, descriptorsAfter, nativeBefore, nativeAfter,
                nativeAfter - nativeBefore);

        assertEquals(0, descriptorsBefore, "descriptors open on the directory");
        assertEquals(0, descriptorsAfter, "descriptors left open on the directory");
        assertTrue(nativeAfter - nativeBefore < NATIVE_GROWTH_LIMIT,
                "malloc in-use bytes grew by " + (nativeAfter - nativeBefore));
        assertEquals(0, HeapFaults.heapBlocksInUse(), "heap blocks left by this thread");
    }

    private static void listOnce(Ending ending, String target) {
        switch (ending) {
        case ENTRIES -> assertEquals(101, Velmora.listFiles_native(target).length);
        case EMPTY -> assertEquals(0, Velmora.listFiles_native(target).length);
        case MISSING_DIRECTORY -> assertNull(Velmora.listFiles_native(target));
        case OUT_OF_MEMORY_AT_START, OUT_OF_MEMORY_ON_GROWTH -> {
            HeapFaults.failHeapRequest(ending == Ending.OUT_OF_MEMORY_AT_START ? 1 : 2);
            assertThrows(OutOfMemoryError.class, () -> Velmora.listFiles_native(target));
        }
        }
    }
}
