import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.io.IOException;
import java.nio.file.Path;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * A listing of 6,000 entries asks the heap for the first block of its find buffer and grows it by
 * four more (entries of five-byte names take 48 bytes, 1,365 to a 64 KiB block: the growths come
 * at 1,365, 2,730, 4,095 and 5,460 entries). Each of these requests, made to fail, ends the
 * listing with an OutOfMemoryError without a message, and leaves no descriptor or block behind.
 */
class AllocationFailureTest {
    static final int ENTRIES = 6_000;

    @TempDir
    static Path dir;

    @BeforeAll
    static void fillDirectory() throws IOException {
        Fixture.in(dir).files("f", ENTRIES);
    }

    @AfterEach
    void disarmHeapFaults() {
        HeapFaults.failHeapRequest(0);
    }

    @ParameterizedTest(name = "heap request {0}: {1}")
    @CsvSource({"1, first block", "2, growth to a second block", "3, growth to a third block",
        "4, growth to a fourth block", "5, growth to a fifth block"})
    void eachFailedHeapRequestRaisesOutOfMemoryErrorAndLeaksNothing(int request, String what) {
        HeapFaults.failHeapRequest(request);

        OutOfMemoryError error = assertThrows(OutOfMemoryError.class,
                () -> Velmora.listFiles_native(dir.toString()));

        assertNull(error.getMessage());
        assertEquals(0, NativeProbe.descriptorsOn(dir), "descriptors left open on the directory");
        assertEquals(0, HeapFaults.heapBlocksInUse(), "heap blocks left behind");
        assertEquals(ENTRIES, Velmora.listFiles_native(dir.toString()).length,
                "the next listing is whole");
    }

    @Test
    void noSixthRequestIsMade() {
        HeapFaults.failHeapRequest(6);
        assertEquals(ENTRIES, Velmora.listFiles_native(dir.toString()).length);
    }
}
