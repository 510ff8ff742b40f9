import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import io.velmora.DirectoryEntry;
import io.velmora.VelmoraFiles;
import java.io.IOException;
import java.nio.charset.Charset;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * The listing of a directory whose name holds a character outside ASCII, in a JVM whose default
 * charset is the one named by the property velmora.defaultCharset (CTest runs this class under
 * UTF-8, US-ASCII in the C locale, and ISO-8859-1). The library encodes the directory string
 * itself, so it always lists "café", never the decoy "caf?" beside it (what a US-ASCII
 * String.getBytes() would name) and never nothing (what ISO-8859-1's lone byte 0xE9 would name).
 */
class DefaultCharsetTest {
    private static final String CAFE = "caf\u00e9";
    private static Path root;

    /**
     * The fixture is made by the shell from ASCII arguments: in the C locale the JVM's own file
     * functions cannot name "café".
     */
    @BeforeAll
    static void makeTheDirectoryAndItsDecoy() throws IOException, InterruptedException {
        root = Files.createTempDirectory("velmora-charset");
        shell("cafe=\"$1/caf$(printf '\\303\\251')\" && mkdir \"$cafe\" \"$1/caf?\""
                + " && touch \"$cafe/inside.txt\" \"$1/caf?/decoy.txt\"");
    }

    @AfterAll
    static void removeTheFixture() throws IOException, InterruptedException {
        shell("rm -rf \"$1\"");
    }

    private static void shell(String script) throws IOException, InterruptedException {
        Process process = new ProcessBuilder("/bin/sh", "-c", script, "sh", root.toString())
                .inheritIO().start();
        if (process.waitFor() != 0) {
            throw new IOException("shell failed: " + script);
        }
    }

    private static String[] sortedPaths(String directory) {
        String[] paths = Fixture.paths(Velmora.listFiles_native(directory));
        Arrays.sort(paths);
        return paths;
    }

    @Test
    void theJvmRunsWithTheDefaultCharsetThisRunIsFor() {
        assertEquals(System.getProperty("velmora.defaultCharset"), Charset.defaultCharset().name());
    }

    @Test
    void theNonAsciiDirectoryIsListedNotTheDecoy() {
        String cafe = root + "/" + CAFE;
        assertArrayEquals(new String[] {cafe + "/inside.txt"}, sortedPaths(cafe));
    }

    @Test
    void theApiListsTheNonAsciiDirectory() throws IOException {
        String cafe = root + "/" + CAFE;
        List<DirectoryEntry> entries = VelmoraFiles.list(cafe);
        assertEquals(1, entries.size());
        assertEquals(cafe + "/inside.txt", entries.get(0).pathString());
    }

    @Test
    void namesComeBackUnchanged() {
        assertArrayEquals(new String[] {root + "/caf?", root + "/" + CAFE},
                sortedPaths(root.toString()));
    }
}
