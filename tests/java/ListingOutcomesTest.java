import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.io.IOException;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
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

    @ParameterizedTest(name = "{0} entries")
    @CsvSource({"1023", "1024", "1025", "2049"})
    void listingsAcrossTheBufferStepsKeepEveryEntry(int count) throws IOException {
        Fixture.in(dir).files("f", count);
        assertEquals(count, Fixture.in(dir).list().length);
        assertEquals(0, HeapFaults.heapBlocksInUse());
    }

    @ParameterizedTest(name = "heap request {0} of a listing of {1} entries")
    @CsvSource({"1, 0", "1, 10", "2, 1024", "2, 2048", "3, 2048"})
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
        Fixture.in(dir).files("f", 1023);
        HeapFaults.failHeapRequest(2);
        assertNotNull(Velmora.listFiles_native(dir.toString()));
    }
}
