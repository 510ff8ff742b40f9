import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.FileTime;
import java.util.Arrays;
import java.util.List;
import java.util.Set;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.Test;

/**
 * Where Velmora's library comes from: -Dvelmora.library.path, else the copy inside the jar,
 * extracted into a private directory, else java.library.path. Each case runs the test
 * application in a JVM of its own whose java.io.tmpdir is a fresh folder, so that what the
 * loader leaves there can be seen.
 */
class LoaderTest extends ChildFolders {
    private Jvm.Result where(Path jar, String... options) throws Exception {
        List<String> all = Stream.concat(Stream.of("-Djava.io.tmpdir=" + tmp),
                Arrays.stream(options)).toList();
        return Jvm.app(jar, all, "where", listed.toString());
    }

    private Set<String> mapped(Jvm.Result result) {
        return result.lines().stream().filter(l -> l.startsWith("mapped "))
                .map(l -> l.substring(7)).collect(Collectors.toSet());
    }

    private List<String> leftInTmp() throws Exception {
        return folder(tmp);
    }

    private static List<String> folder(Path folder) throws Exception {
        try (Stream<Path> files = Files.list(folder)) {
            return files.map(p -> p.getFileName().toString()).sorted().toList();
        }
    }

    @Test
    void theEmbeddedLibraryIsExtractedAndGoneOnceLoaded() throws Exception {
        Jvm.Result result = where(Jvm.VELMORA_JAR);
        assertEquals("1", result.value("listed"), result.output());
        Path loaded = Path.of(result.value("loaded-from"));
        assertEquals(tmp, loaded.getParent().getParent());
        assertTrue(loaded.getParent().getFileName().toString().startsWith("velmora-native-"));
        // Loaded from there, and the file and its folder already deleted while the JVM runs
        // (the folder's permissions: ExtractionTest).
        assertEquals("gone", result.value("folder"));
        assertEquals(Set.of(loaded + " (deleted)"), mapped(result));
        assertEquals(List.of(), leftInTmp());
    }

    /** The altered library must not even reach the disk, let alone the process. */
    @Test
    void aTamperedLibraryIsRefusedAndNeverLoaded() throws Exception {
        Path tampered = Jvm.alteredJar(dir.resolve("tampered.jar"), (name, bytes) -> {
            if (name.equals(Jvm.EMBEDDED)) {
                bytes[bytes.length / 2] ^= 1;
            }
            return bytes;
        });
        Path unrecorded = Jvm.alteredJar(dir.resolve("unrecorded.jar"),
                (name, bytes) -> name.equals(Jvm.EMBEDDED + ".sha256") ? null : bytes);
        String where = "io/velmora/native/linux-x86_64/libVelmora.so in file:";
        for (Path jar : List.of(tampered, unrecorded)) {
            Jvm.Result result = where(jar);
            String error = result.value("UnsatisfiedLinkError:");
            assertTrue(error != null && error.startsWith("refusing " + where + jar),
                    result.output());
            assertTrue(jar == tampered
                    ? error.matches(".*: its SHA-256 is [0-9a-f]{64} but the jar records "
                            + "[0-9a-f]{64}; the jar has been altered")
                    : error.endsWith(": the jar records no SHA-256 for it"), error);
            assertEquals(Set.of(), mapped(result));
            assertEquals(List.of(), leftInTmp());
        }
    }

    @Test
    void theLibraryPathPropertyWinsOverTheEmbeddedCopy() throws Exception {
        Path copy = Files.copy(Jvm.LIBRARY, dir.resolve("libVelmora.so"));
        Jvm.Result result = where(Jvm.VELMORA_JAR, "-Dvelmora.library.path=" + copy);
        assertEquals("1", result.value("listed"), result.output());
        assertEquals(copy.toString(), result.value("loaded-from"));
        assertEquals(Set.of(copy.toString()), mapped(result));
        assertEquals(List.of(), leftInTmp());
    }

    /** The property names the one file to load: when that fails, nothing else is tried. */
    @Test
    void aLibraryPathPropertyThatCannotBeLoadedSaysWhy() throws Exception {
        Path notALibrary = Files.writeString(dir.resolve("libVelmora.so"),
                "not a library\n".repeat(1000));
        Path missing = dir.resolve("missing.so");
        String how = ", named by -Dvelmora.library.path: ";
        Jvm.Result result = where(Jvm.VELMORA_JAR, "-Dvelmora.library.path=" + notALibrary);
        String error = result.value("UnsatisfiedLinkError:");
        assertTrue(error != null && error.startsWith("cannot load " + notALibrary + how)
                && error.contains("invalid ELF header"), result.output());
        result = where(Jvm.VELMORA_JAR, "-Dvelmora.library.path=" + missing);
        assertEquals("cannot load " + missing + how + "no such file",
                result.value("UnsatisfiedLinkError:"), result.output());
        assertEquals(Set.of(), mapped(result));
        assertEquals(List.of(), leftInTmp());
    }

    @Test
    void withoutAnEmbeddedCopyTheLibraryPathIsUsed() throws Exception {
        Path bare = Jvm.alteredJar(dir.resolve("bare.jar"),
                (name, bytes) -> name.startsWith("io/velmora/native/") ? null : bytes);
        Jvm.Result result = where(bare, "-Djava.library.path=" + Jvm.LIBRARY.getParent());
        assertEquals("1", result.value("listed"), result.output());
        assertEquals(Jvm.LIBRARY.toString(), result.value("loaded-from"));
        assertEquals(Set.of(Jvm.LIBRARY.toString()), mapped(result));

        result = where(bare, "-Djava.library.path=" + dir.resolve("empty"));
        String error = result.value("UnsatisfiedLinkError:");
        assertTrue(error != null && error.startsWith("velmora.jar holds no library for Linux on "
                + "amd64, and libVelmora.so cannot be loaded from java.library.path: no Velmora"),
                result.output());
        assertEquals(List.of(), leftInTmp());
    }

    /**
     * After a failed load every listing, through the API or class Velmora, gives the first
     * error again, never the NoClassDefFoundError of a class whose initialiser failed.
     */
    @Test
    void aFailedLoadFailsTheSameWayEveryTime() throws Exception {
        Path missing = dir.resolve("missing.so");
        Jvm.Result result = Jvm.app(Jvm.VELMORA_JAR,
                List.of("-Djava.io.tmpdir=" + tmp, "-Dvelmora.library.path=" + missing),
                "again", listed.toString());
        String expected = "outcome java.lang.UnsatisfiedLinkError: cannot load " + missing
                + ", named by -Dvelmora.library.path: no such file";
        List<String> outcomes = result.lines().stream().filter(l -> l.startsWith("outcome "))
                .toList();
        assertEquals(List.of(expected, expected, expected, expected), outcomes,
                result.output());
    }

    /**
     * A java.io.tmpdir mounted noexec: the jar's copy cannot be mapped from there. The error
     * names the cause and the settings (System.loadLibrary, tried last, fails too here), and
     * -Dvelmora.tmpdir elsewhere gets the listing through, leaving nothing in either folder.
     */
    @Test
    void aNoexecTemporaryFolderIsNamedAndVelmoraTmpdirGetsAround() throws Exception {
        Assumptions.assumeTrue(Jvm.runningAsRoot(), "mounting a tmpfs needs root");
        Path noexec = Files.createDirectory(dir.resolve("noexec"));
        Jvm.Result mount = Jvm.run(List.of("mount", "-t", "tmpfs", "-o", "noexec,size=16m",
                "velmora-noexec", noexec.toString()));
        Assumptions.assumeTrue(mount.status() == 0, "mounting a tmpfs was refused: "
                + mount.output());
        try {
            Jvm.Result result = Jvm.app(Jvm.VELMORA_JAR,
                    List.of("-Djava.io.tmpdir=" + noexec), "where", listed.toString());
            String error = result.value("UnsatisfiedLinkError:");
            assertTrue(error != null && error.startsWith("cannot load " + noexec
                    + "/velmora-native-"), result.output());
            assertTrue(error.contains(" is on a file system mounted noexec (" + noexec + ")"),
                    error);
            assertTrue(error.contains("-Dvelmora.tmpdir=DIR") && error.contains(
                    "-Dvelmora.library.path=FILE") && error.contains("-Djava.library.path"),
                    error);
            assertTrue(error.contains("Then System.loadLibrary(\"Velmora\") failed too: "),
                    error);
            // (The failed dlopen may leave a mapping of the deleted copy behind; it is unused.)
            assertEquals(List.of(), folder(noexec));

            // System.loadLibrary, tried before giving up, finds an installed library.
            result = Jvm.app(Jvm.VELMORA_JAR, List.of("-Djava.io.tmpdir=" + noexec,
                    "-Djava.library.path=" + Jvm.LIBRARY.getParent()), "where",
                    listed.toString());
            assertEquals("1", result.value("listed"), result.output());
            assertTrue(mapped(result).contains(Jvm.LIBRARY.toString()), result.output());

            result = Jvm.app(Jvm.VELMORA_JAR, List.of("-Djava.io.tmpdir=" + noexec,
                    "-Dvelmora.tmpdir=" + tmp), "where", listed.toString());
            assertEquals("1", result.value("listed"), result.output());
            assertEquals(tmp, Path.of(result.value("loaded-from")).getParent().getParent());
            assertEquals(List.of(), folder(noexec));
            assertEquals(List.of(), leftInTmp());
        } finally {
            Jvm.run(List.of("umount", noexec.toString()));
        }
    }

    /**
     * Extraction directories of earlier runs are removed at the next load once no process holds
     * their lock; one still locked (here by this JVM) or younger than a minute stays.
     */
    @Test
    void staleExtractionsOfEarlierRunsAreRemoved() throws Exception {
        FileTime old = FileTime.fromMillis(System.currentTimeMillis() - 120_000);
        Path stale = Files.createDirectory(tmp.resolve("velmora-native-1"));
        Files.createFile(stale.resolve("Velmora.dll"));
        Files.createFile(stale.resolve("in-use.lock"));
        Path noLock = Files.createDirectory(tmp.resolve("velmora-native-2"));
        Files.createFile(noLock.resolve("libVelmora.so"));
        Path busy = Files.createDirectory(tmp.resolve("velmora-native-3"));
        Files.createFile(busy.resolve("Velmora.dll"));
        Path young = Files.createDirectory(tmp.resolve("velmora-native-4"));
        Path other = Files.createDirectory(tmp.resolve("other-1"));
        for (Path folder : List.of(stale, noLock, busy, other)) {
            Files.setLastModifiedTime(folder, old);
        }
        try (FileChannel channel = FileChannel.open(busy.resolve("in-use.lock"),
                StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE);
                FileLock lock = channel.lock()) {
            Jvm.Result result = where(Jvm.VELMORA_JAR);
            assertEquals("1", result.value("listed"), result.output());
        }
        assertEquals(List.of("other-1", "velmora-native-3", "velmora-native-4"), leftInTmp());
        assertTrue(Files.exists(busy.resolve("Velmora.dll")));
        assertFalse(Files.exists(stale));
    }
}
