import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import io.velmora.VelmoraFiles;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileSystemException;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The explanation the API gives for a directory the library did not list, at the length limit:
 * the longest string the library takes is explained by what the file system says (here, that
 * it is missing), and one byte more by its length alone, counted in bytes, not characters.
 */
class FailureExplanationTest {
    @TempDir
    Path dir;

    /** A path under the test's folder, missing, of the given length in UTF-8 bytes. */
    private String missingOfBytes(int bytes, String filler) {
        StringBuilder path = new StringBuilder(dir.toString());
        int missing = bytes - length(path);
        while (missing > 0) {
            int component = Math.min(missing - 1, 200);
            StringBuilder name = new StringBuilder();
            while (length(name) + length(filler) <= component) {
                name.append(filler);
            }
            while (length(name) < component) {
                name.append('d');
            }
            path.append('/').append(name);
            missing = bytes - length(path);
        }
        assertEquals(bytes, length(path));
        return path.toString();
    }

    private static int length(CharSequence text) {
        return text.toString().getBytes(StandardCharsets.UTF_8).length;
    }

    @ParameterizedTest(name = "{0} bytes of \"{1}\", as a {2}")
    @CsvSource({
        "4091, d, String, ", "4091, é, String, ", "4091, d, Path, ",
        "4092, d, String, 'the path is too long: 4092 bytes, the listing takes at most 4091'",
        "4092, é, String, 'the path is too long: 4092 bytes, the listing takes at most 4091'",
        "4092, d, Path, 'the path is too long: 4092 bytes, the listing takes at most 4091'",
        "4093, é, Path, 'the path is too long: 4093 bytes, the listing takes at most 4091'",
    })
    void aMissingDirectoryAtTheLengthLimitIsExplainedByWhatStopsIt(int bytes, String filler,
            String given, String tooLong) {
        String directory = missingOfBytes(bytes, filler);
        Executable listing = given.equals("Path") ? () -> VelmoraFiles.list(Path.of(directory))
                                                  : () -> VelmoraFiles.list(directory);
        FileSystemException e = assertThrows(FileSystemException.class, listing);
        if (tooLong == null) {
            assertEquals(NoSuchFileException.class, e.getClass(), e.toString());
        } else {
            assertEquals(FileSystemException.class, e.getClass(), e.toString());
            assertEquals(tooLong, e.getReason());
            assertEquals(directory, e.getFile());
        }
    }
}
