import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Instant;
import java.util.Map;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The five flags, the last-write time and the size each entry object carries. */
class EntryAttributesTest {
    @TempDir
    Path dir;

    @Test
    void flagsFollowTheEntrysKind() throws IOException {
        Fixture.in(dir).file("plain").dir("sub").file(".hidden").dir(".hidden-dir")
                .file("read-only").readOnly("read-only").file(".both").readOnly(".both");
        Files.createSymbolicLink(dir.resolve("link-to-sub"), dir.resolve("sub"));
        Files.createSymbolicLink(dir.resolve("dangling"), dir.resolve("missing"));
        Map<String, Velmora> byName = Fixture.in(dir).listByName();
        // name: exists, writable, directory, file, hidden
        String[][] expected = {
            {"plain", "11010"}, {"sub", "11100"}, {".hidden", "11011"}, {".hidden-dir", "11101"},
            {"read-only", "10010"}, {".both", "10011"}, {"link-to-sub", "11100"},
            {"dangling", "11010"},
        };
        assertEquals(expected.length, byName.size());
        for (String[] row : expected) {
            Velmora entry = byName.get(row[0]);
            String flags = bit(entry.exists()) + bit(entry.canWrite()) + bit(entry.isDirectory())
                    + bit(entry.isFile()) + bit(entry.isHidden());
            assertEquals(row[1], flags, row[0]);
        }
    }

    private static String bit(boolean value) {
        return value ? "1" : "0";
    }

    @ParameterizedTest(name = "{0} bytes")
    @CsvSource({"0", "1", "65536", "4294967295", "4294967296", "4294967303", "10000000000"})
    void sizeIsReportedWholeBeyondFourGibibytes(long size) throws IOException {
        Fixture.in(dir).file("sparse", size);
        assertEquals(size, Fixture.in(dir).list()[0].length());
    }

    @Test
    void directoriesReportNoSize() throws IOException {
        Fixture.in(dir).dir("sub");
        assertEquals(0, Fixture.in(dir).list()[0].length());
    }

    @ParameterizedTest(name = "{0} -> {1}")
    @CsvSource({
        "1970-01-01T00:00:00Z, 0",
        "1970-01-01T00:00:00.000999Z, 0",
        "1970-01-01T00:00:00.001Z, 1",
        "1969-12-31T23:59:59.999999Z, -1",
        "1969-12-31T23:59:59.999Z, -1",
        "1969-12-31T23:59:59.998999Z, -2",
        "2001-09-09T01:46:40.123456Z, 1000000000123",
        "1901-12-14T00:00:00.0001Z, -2147472000000",
        "2100-02-28T12:00:00.5Z, 4107499200500",
    })
    void lastWriteTimeIsInJavaMillisecondsTruncated(String time, long millis) throws Exception {
        Fixture.in(dir).file("f").modified("f", Instant.parse(time));
        assertEquals(millis, Fixture.in(dir).list()[0].lastModified());
    }
}
