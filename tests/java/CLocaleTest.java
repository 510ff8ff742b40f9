import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import io.velmora.DirectoryEntry;
import io.velmora.VelmoraFiles;
import java.io.IOException;
import java.net.URI;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * A JVM under LC_ALL=C (see CMakeLists.txt), whose paths are encoded in US-ASCII: names that are
 * valid UTF-8 list, read and open as in any other locale, and a missing one is missing.
 */
class CLocaleTest {
    @TempDir
    Path dir;

    @BeforeAll
    static void theJvmRunsInTheCLocale() {
        assertNotEquals(StandardCharsets.UTF_8.name(), System.getProperty("sun.jnu.encoding"),
                "the locale did not reach the JVM");
    }

    /** The file whose name has the UTF-8 bytes of the string, which Paths.get cannot name here. */
    private static Path utf8(Path directory, String name) {
        StringBuilder escaped = new StringBuilder();
        for (byte b : name.getBytes(StandardCharsets.UTF_8)) {
            escaped.append(String.format("%%%02X", b & 0xff));
        }
        return Paths.get(URI.create(directory.toUri() + escaped.toString()));
    }

    private static List<String> pathStrings(List<DirectoryEntry> entries) {
        return entries.stream().map(DirectoryEntry::pathString).toList();
    }

    @ParameterizedTest
    @ValueSource(strings = {"plain", "café", "日本語"})
    void aNameListsOpensAndIsListedInTurn(String name) throws IOException {
        Path child = Files.createDirectory(utf8(dir, name));
        Files.createFile(child.resolve("inner"));
        String childString = dir + "/" + name;

        List<DirectoryEntry> entries = VelmoraFiles.list(dir.toString());
        assertEquals(List.of(childString), pathStrings(entries));
        DirectoryEntry entry = entries.get(0);
        assertEquals(child, entry.path());
        assertEquals(List.of(childString + "/inner"), pathStrings(VelmoraFiles.list(entry.path())));
        assertEquals(List.of(childString + "/inner"), pathStrings(VelmoraFiles.list(childString)));
        assertThrows(NoSuchFileException.class, () -> VelmoraFiles.list(childString + "/x"));
        assertThrows(NoSuchFileException.class,
                () -> VelmoraFiles.list(entry.path().resolve("x")));

        // A neighbour that is not UTF-8 sends the directory through NIO: the same entry.
        Files.createFile(dir.resolve("other"));
        Files.move(dir.resolve("other"), Paths.get(URI.create(dir.toUri() + "n%FF")));
        DirectoryEntry throughNio = VelmoraFiles.list(dir).stream()
                .filter(e -> e.pathString().equals(childString)).findFirst().orElseThrow();
        assertEquals(entry, throughNio);
        assertEquals(child, throughNio.path());
    }
}
