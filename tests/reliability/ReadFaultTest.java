import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import io.velmora.VelmoraFiles;
import java.io.IOException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * A directory that cannot be read to its end: the C library's reads fail part-way, injected by
 * the preloaded shim support/read_fault_shim.cpp into the real reads of a real directory (see
 * CMakeLists.txt). The listing gives null, never the entries read before the failure; the API
 * throws an IOException; nothing is left open or allocated. Each case shows in the shim's log
 * that the fault was injected.
 */
class ReadFaultTest {
    static final int EIO = 5;
    static final int ENOTCONN = 107;
    static final int ESTALE = 116;
    static final int ENTRIES = 2_000;

    @TempDir
    Path dir;
    Path faulty;

    /** The directory, named so that the shim fails its reads; ENTRIES files in it. */
    private Path faultyDirectory(String name) throws IOException {
        Path made = Files.createDirectory(dir.resolve("tree"));
        Fixture.in(made).files("f", ENTRIES);
        faulty = Files.move(made, dir.resolve(name));
        return faulty;
    }

    /** Out of the shim's way: JUnit reads the directory to remove it. */
    @AfterEach
    void renameForRemoval() throws IOException {
        if (faulty != null) {
            Files.move(faulty, dir.resolve("removable"));
        }
    }

    /** How many faults the shim has injected into this directory so far. */
    private static long injections(Path directory) throws IOException {
        Path log = Path.of(System.getenv("VELMORA_READ_FAULT_LOG"));
        if (!Files.exists(log)) {
            return 0;
        }
        List<String> lines = Files.readAllLines(log);
        return lines.stream().filter(line -> line.startsWith(directory + " ")).count();
    }

    @ParameterizedTest(name = "after {0} entries, errno {1}")
    @CsvSource({"0, 5", "3, 5", "10, 5", "1500, 5", "10, 107", "10, 116"})
    void aReadThatFailsPartWayGivesNullAndTheApiThrows(int entries, int errno)
            throws IOException {
        Path directory = faultyDirectory("read-fault-" + entries + "-" + errno);

        assertNull(Velmora.listFiles_native(directory.toString()));
        assertEquals(1, injections(directory), "the read fault was injected");
        assertEquals(0, NativeProbe.descriptorsOn(directory), "descriptors left on the directory");
        assertEquals(0, HeapFaults.heapBlocksInUse(), "heap blocks left behind");

        // NIO's reads fail too, so the exception is NIO's own account of the error.
        IOException failure = assertThrows(IOException.class,
                () -> VelmoraFiles.list(directory));
        assertTrue(failure instanceof FileSystemException, failure.toString());
        assertEquals(directory.toString(), ((FileSystemException) failure).getFile());
        assertTrue(injections(directory) >= 3, "the API's listing and NIO's both met the fault");
    }

    /**
     * A fault that fires once: NIO then reads the directory whole, and the listing is made again
     * natively, whole, rather than blamed on a read error that is gone.
     */
    @Test
    void aFaultThatFiresOnceIsListedByTheSecondCall() throws IOException {
        Path directory = faultyDirectory("read-fault-10-" + EIO + "-once");

        assertEquals(ENTRIES, VelmoraFiles.list(directory).size());

        assertEquals(1, injections(directory));
    }

    /**
     * A fault the native listing meets every time and NIO never does: the same directory fails
     * round after round while NIO reads it whole each time (the first call and sixteen rounds),
     * which is a read error before the end.
     */
    @Test
    void aFaultThatNioDoesNotMeetIsAReadErrorBeforeTheEnd() throws IOException {
        Path directory = faultyDirectory("read-fault-10-" + EIO + "-blocks");

        FileSystemException failure = assertThrows(FileSystemException.class,
                () -> VelmoraFiles.list(directory));

        assertEquals(17, injections(directory), "every native call met the fault, NIO none");
        assertEquals(directory.toString(), failure.getFile());
        assertEquals("the directory could not be read to its end", failure.getReason());
    }

    /** Hundreds of failing listings leave no descriptor, heap block or local reference behind. */
    @Test
    void failingListingsLeakNothing() throws IOException {
        Path directory = faultyDirectory("read-fault-10-" + ESTALE);
        int calls = 300;
        for (int i = 0; i < calls; i++) {
            assertNull(Velmora.listFiles_native(directory.toString()));
        }
        assertEquals(calls, injections(directory));
        assertEquals(0, NativeProbe.descriptorsOn(directory), "descriptors left on the directory");
        assertEquals(0, HeapFaults.heapBlocksInUse(), "heap blocks left behind");
    }

    @Test
    void theEmptyAndMissingCasesAreUnchanged() throws IOException {
        Path empty = Files.createDirectory(dir.resolve("empty"));
        assertEquals(0, Velmora.listFiles_native(empty.toString()).length);
        assertNull(Velmora.listFiles_native(dir.resolve("missing").toString()));
        assertThrows(NoSuchFileException.class, () -> VelmoraFiles.list(dir.resolve("missing")));
        assertEquals(ENTRIES, Velmora.listFiles_native(faultyDirectory("fine").toString()).length);
    }
}
