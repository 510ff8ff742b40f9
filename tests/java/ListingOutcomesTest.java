import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.FileTime;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** What one listing call returns: entries, empty, null, or OutOfMemoryError. */
class ListingOutcomesTest {
    @TempDir
    Path dir;

    @AfterEach
    void disarmHeapFaults() {
        HeapFaults.failHeapRequest(0);
    }

    /**
     * The listing runs with the library's own class Velmora, whose builder makes the elements,
     * and again (-Dvelmora.test.entryClass=contract) with a class built from the contract alone.
     */
    @Test
    void theClassVelmoraIsTheOneThisRunAsksFor() {
        boolean contract = "contract".equals(System.getProperty("velmora.test.entryClass"));
        boolean hasBuilder = Arrays.stream(Velmora.class.getDeclaredMethods())
                .anyMatch(m -> m.getName().equals("buildListing"));
        assertEquals(!contract, hasBuilder);
    }

    /**
     * The API reaches the library's own class Velmora through the jar's VelmoraAccess, without
     * method handles; a class built from the contract alone, which lacks what that calls,
     * through method handles.
     */
    @Test
    void theApiReachesClassVelmoraTheWayItsClassAllows() throws Exception {
        boolean contract = "contract".equals(System.getProperty("velmora.test.entryClass"));
        java.lang.reflect.Field access =
                Class.forName("io.velmora.VelmoraClass").getDeclaredField("ACCESS");
        access.setAccessible(true);
        assertEquals(contract ? "Handles" : "Bridge", access.get(null).getClass().getSimpleName());
    }

    @Test
    void listsEveryEntryInTheFileSystemsOrderWithoutTheDots() throws IOException {
        Fixture.in(dir).file("a.txt").file("no-dot").dir("sub").file(".hidden").files("n", 20);
        List<String> expected = new ArrayList<>();
        try (DirectoryStream<Path> stream = Files.newDirectoryStream(dir)) {
            stream.forEach(p -> expected.add(p.toString()));
        }
        assertArrayEquals(expected.toArray(), Fixture.paths(Fixture.in(dir).list()));
    }

    @Test
    void anEmptyDirectoryGivesAnEmptyArray() {
        assertEquals(0, Fixture.in(dir).list().length);
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({"missing directory, missing", "file given as directory, file.txt",
        "missing parent, missing/deeper"})
    void aDirectoryThatCannotBeSearchedGivesNull(String what, String name) throws IOException {
        Fixture.in(dir).file("file.txt");
        assertNull(Velmora.listFiles_native(dir.resolve(name).toString()));
    }

    @Test
    void aNullDirectoryGivesNull() {
        assertNull(Velmora.listFiles_native(null));
    }

    /**
     * The find buffer keeps entries of five-byte names in 48 bytes each, 1,365 to a 64 KiB block
     * (with 16 bytes left over).
     */
    static final int ENTRIES_PER_BLOCK = 1365;

    @ParameterizedTest(name = "{0} entries")
    @CsvSource({"1364", "1365", "1366", "2731"})
    void listingsAcrossTheBufferStepsKeepEveryEntry(int count) throws IOException {
        Fixture.in(dir).files("f", count);
        assertEquals(count, Fixture.in(dir).list().length);
        assertEquals(0, HeapFaults.heapBlocksInUse());
    }

    /**
     * A listing that spans two of the library's local-reference frames (256 entries each):
     * every element is there once, with its own kind, hidden flag, size and time as NIO reads
     * them, in the file system's order.
     */
    @Test
    void everyElementOfAListingBeyondOneFrameCarriesItsOwnFacts() throws IOException {
        List<String> names = new ArrayList<>();
        for (int i = 0; i < 300; i++) {
            String name = String.format("%se%03d", i % 11 == 0 ? "." : "", i);
            if (i % 7 == 0) {
                Fixture.in(dir).dir(name);
            } else {
                Fixture.in(dir).file(name, i);
            }
            Files.setLastModifiedTime(dir.resolve(name),
                    FileTime.fromMillis(1_000_000_000_000L + 1001L * i));
        }
        try (DirectoryStream<Path> stream = Files.newDirectoryStream(dir)) {
            stream.forEach(p -> names.add(p.getFileName().toString()));
        }
        Velmora[] entries = Fixture.in(dir).list();
        assertEquals(names.size(), entries.length);
        for (int i = 0; i < entries.length; i++) {
            String name = names.get(i);
            Velmora entry = entries[i];
            assertNotNull(entry, name);
            assertEquals(dir.resolve(name).toString(), entry.getPath());
            BasicFileAttributes nio = Files.readAttributes(dir.resolve(name),
                    BasicFileAttributes.class);
            assertEquals(nio.isDirectory(), entry.isDirectory(), name);
            assertEquals(!nio.isDirectory(), entry.isFile(), name);
            assertEquals(name.startsWith("."), entry.isHidden(), name);
            assertEquals(nio.isDirectory() ? 0 : nio.size(), entry.length(), name);
            assertEquals(nio.lastModifiedTime().toMillis(), entry.lastModified(), name);
            assertTrue(entry.exists() && entry.canWrite(), name);
        }
    }

    @ParameterizedTest(name = "heap request {0} of a listing of {1} entries")
    @CsvSource({"1, 0", "1, 10", "2, 1366", "2, 2730", "3, 2731"})
    void exhaustedMemoryRaisesOutOfMemoryErrorAndLeaksNothing(int failingRequest, int count)
            throws IOException {
        Fixture.in(dir).files("f", count);
        HeapFaults.failHeapRequest(failingRequest);
        OutOfMemoryError error = assertThrows(OutOfMemoryError.class, () -> Fixture.in(dir).list());
        assertNull(error.getMessage());
        assertEquals(0, HeapFaults.heapBlocksInUse());
        assertEquals(count, Fixture.in(dir).list().length, "the next listing is unaffected");
    }

    @Test
    void aGrowthThatIsNotNeededIsNeverRequested() throws IOException {
        Fixture.in(dir).files("f", ENTRIES_PER_BLOCK);
        HeapFaults.failHeapRequest(2);
        assertNotNull(Velmora.listFiles_native(dir.toString()));
    }
}
