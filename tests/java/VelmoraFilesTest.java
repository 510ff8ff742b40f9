import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;

import io.velmora.DirectoryEntry;
import io.velmora.VelmoraFiles;
import java.nio.file.Path;
import java.time.Instant;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The io.velmora API over the listing in the same JVM: each entry carries exactly what the
 * listing's object did, and native memory running out reaches the caller unchanged. (The API
 * as an application uses it, from the jar alone, is tested in tests/api.)
 */
class VelmoraFilesTest {
    @TempDir
    Path dir;

    @AfterEach
    void disarmHeapFaults() {
        HeapFaults.failHeapRequest(0);
    }

    @Test
    void eachEntryCarriesWhatTheListingReported() throws Exception {
        Fixture.in(dir).file("sized", 4_294_967_301L).dir("sub").file(".hidden").file("ro")
                .readOnly("ro").modified("sized", Instant.parse("1999-12-31T23:59:59.987Z"));
        Velmora[] listed = Fixture.in(dir).list();
        List<DirectoryEntry> entries = VelmoraFiles.list(dir);

        // Every listed object exists, and its isFile() means "not a directory": for these, a
        // regular file.
        List<String> expected = Arrays.stream(listed)
                .map(v -> v.exists() + " " + v.getPath() + " " + v.canWrite() + " "
                        + v.isDirectory() + " " + v.isFile() + " " + v.isHidden() + " "
                        + v.lastModified() + " " + v.length())
                .toList();
        assertEquals(expected, entries.stream()
                .map(e -> "true " + e.pathString() + " " + e.isWritable() + " " + e.isDirectory()
                        + " " + e.isRegularFile() + " " + e.isHidden() + " "
                        + e.lastModifiedMillis() + " " + e.size())
                .toList());
        List<DirectoryEntry> again = VelmoraFiles.list(dir.toString());
        assertEquals(entries, again);
        assertEquals(entries.hashCode(), again.hashCode());
        DirectoryEntry sized = entries.stream().filter(e -> e.pathString().endsWith("/sized"))
                .findFirst().orElseThrow();
        assertEquals(dir.resolve("sized"), sized.path());
        assertEquals(Instant.parse("1999-12-31T23:59:59.987Z"), sized.lastModifiedTime()
                .toInstant());
        assertEquals("DirectoryEntry[" + dir + "/sized, file, writable, size=4294967301, "
                + "lastModified=1999-12-31T23:59:59.987Z]", sized.toString());
    }

    @Test
    void outOfNativeMemoryPassesThroughUnchanged() throws Exception {
        Fixture.in(dir).files("f", 10);
        HeapFaults.failHeapRequest(1);
        OutOfMemoryError error = assertThrows(OutOfMemoryError.class, () -> VelmoraFiles.list(dir));
        assertNull(error.getMessage());
        assertEquals(10, VelmoraFiles.list(dir).size());
    }
}
