import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.stream.Stream;
import java.util.zip.ZipFile;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The per-user cache of the jar's library: FOLDER/SHA256/libVelmora.so, written once, loaded
 * by later JVMs after its check, replaced when it fails that check, and not used (the private
 * extraction instead) where the folder is not the user's alone. Each case runs the test
 * application in JVMs of their own with XDG_CACHE_HOME a fresh folder of the test's.
 */
class CacheTest extends ChildFolders {
    private static final String SHA256 = new String(jarEntryBytes(Jvm.EMBEDDED + ".sha256"),
            StandardCharsets.US_ASCII).trim();
    private static final byte[] LIBRARY = jarEntryBytes(Jvm.EMBEDDED);

    private Path xdg;
    private Path cached;

    @BeforeEach
    void cacheFolders() throws Exception {
        xdg = Files.createDirectory(dir.resolve("xdg"));
        cached = xdg.resolve("velmora").resolve(SHA256).resolve("libVelmora.so");
    }

    private static byte[] jarEntryBytes(String name) {
        try (ZipFile jar = new ZipFile(Jvm.VELMORA_JAR.toFile())) {
            return jar.getInputStream(jar.getEntry(name)).readAllBytes();
        } catch (Exception e) {
            throw new IllegalStateException(e);
        }
    }

    /** The test application's "where", with the cache on and XDG_CACHE_HOME as given. */
    private Jvm.Result where(Map<String, String> environment, String... options)
            throws Exception {
        List<String> all = new ArrayList<>(List.of("-Djava.io.tmpdir=" + tmp,
                "-Dvelmora.library.cache=true"));
        all.addAll(List.of(options));
        return Jvm.run(Jvm.java(all, List.of(Jvm.VELMORA_JAR, Jvm.APP_JAR), Jvm.APP, "where",
                listed.toString()), environment);
    }

    private Jvm.Result where(String... options) throws Exception {
        return where(Map.of("XDG_CACHE_HOME", xdg.toString()), options);
    }

    private static List<String> folder(Path folder) throws Exception {
        try (Stream<Path> files = Files.list(folder)) {
            return files.map(p -> p.getFileName().toString()).sorted().toList();
        }
    }

    private static long inode(Path file) throws Exception {
        return ((Number) Files.getAttribute(file, "unix:ino", LinkOption.NOFOLLOW_LINKS))
                .longValue();
    }

    /** Loaded from the cached copy, which holds the jar's bytes and nothing else is there. */
    private void assertLoadedFromTheCache(Jvm.Result result) throws Exception {
        assertEquals("1", result.value("listed"), result.output());
        assertEquals(cached.toString(), result.value("loaded-from"), result.output());
        assertEquals(String.valueOf(inode(cached)), result.value("loaded-inode"),
                result.output());
        assertArrayEquals(LIBRARY, Files.readAllBytes(cached));
        assertEquals("rw-------", PosixFilePermissions.toString(
                Files.getPosixFilePermissions(cached, LinkOption.NOFOLLOW_LINKS)));
        assertEquals(List.of("libVelmora.so"), folder(cached.getParent()));
        assertEquals(List.of(), folder(tmp));
    }

    /** Loaded from a private extraction, with nothing written into the cache folder. */
    private void assertExtractedPrivately(Jvm.Result result) throws Exception {
        assertEquals("1", result.value("listed"), result.output());
        Path loaded = Path.of(result.value("loaded-from"));
        assertEquals(tmp, loaded.getParent().getParent(), result.output());
        assertTrue(loaded.getParent().getFileName().toString().startsWith("velmora-native-"));
        assertEquals(List.of(), folder(tmp));
    }

    /**
     * The first JVM writes the copy (its folders the user's alone) and loads it; the second
     * loads the same file, neither extracting nor writing it again.
     */
    @Test
    void theFirstLoadFillsTheCacheAndTheNextLoadsFromIt() throws Exception {
        assertLoadedFromTheCache(where());
        for (Path folder : List.of(xdg.resolve("velmora"), cached.getParent())) {
            assertEquals("rwx------", PosixFilePermissions.toString(
                    Files.getPosixFilePermissions(folder)));
        }
        long written = inode(cached);
        var modified = Files.getLastModifiedTime(cached);
        assertLoadedFromTheCache(where());
        assertEquals(written, inode(cached));
        assertEquals(modified, Files.getLastModifiedTime(cached));
        assertEquals(List.of(SHA256), folder(xdg.resolve("velmora")));
    }

    /**
     * A copy that fails the check is never loaded: replaced by a new file (another inode)
     * holding the jar's bytes, which is the one the process maps. The bad copy was really there
     * when the JVM started.
     */
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "one byte altered         | altered",
        "truncated                | truncated",
        "writable by its group    | group-writable",
        "a link to the library    | link",
        "another user's copy      | other-owner",
    })
    void aCopyThatFailsTheCheckIsReplacedAndNeverLoaded(String name, String kind)
            throws Exception {
        Files.createDirectories(cached.getParent());
        LoaderTest.Users.chmod("0700", xdg.resolve("velmora"));
        LoaderTest.Users.chmod("0700", cached.getParent());
        byte[] bad = LIBRARY.clone();
        switch (kind) {
            case "altered" -> bad[bad.length / 2] ^= 1;
            case "truncated" -> bad = java.util.Arrays.copyOf(bad, bad.length / 2);
            default -> { }
        }
        if (kind.equals("link")) {
            Files.createSymbolicLink(cached, Files.write(dir.resolve("elsewhere.so"), LIBRARY));
        } else {
            Files.write(cached, bad);
            LoaderTest.Users.chmod(kind.equals("group-writable") ? "0660" : "0600", cached);
        }
        if (kind.equals("other-owner")) {
            LoaderTest.Users users = LoaderTest.Users.make();
            LoaderTest.Users.chown(users.named("MALLORY"), cached);
        }
        long before = inode(cached);
        boolean sameBytes = !kind.equals("link")
                && java.util.Arrays.equals(LIBRARY, Files.readAllBytes(cached));
        assertEquals(kind.equals("group-writable") || kind.equals("other-owner"), sameBytes);

        Jvm.Result result = where();
        assertLoadedFromTheCache(result);
        assertNotEquals(String.valueOf(before), result.value("loaded-inode"), result.output());
        assertFalse(Files.isSymbolicLink(cached));
    }

    /**
     * A cache folder another user could write to or own, or reached through a link to such a
     * folder, is not used: the private extraction loads the library, and nothing is made in
     * the folder. MALLORY's row needs root; the JVM runs as the user running the tests.
     */
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "velmora writable by all          | velmora | 0777 | SELF    | false",
        "velmora writable by its group    | velmora | 0770 | SELF    | false",
        "XDG_CACHE_HOME writable by all   | xdg     | 0777 | SELF    | false",
        "XDG_CACHE_HOME a link to such    | xdg     | 0777 | SELF    | true",
        "velmora another user's           | velmora | 0700 | MALLORY | false",
        "control: velmora the user's own  | velmora | 0700 | SELF    | false",
    })
    void anUnsafeCacheFolderIsNotUsed(String name, String which, String mode, String owner,
            boolean link) throws Exception {
        String ownerName = owner.equals("SELF") ? System.getProperty("user.name")
                : LoaderTest.Users.make().named(owner);
        Path folder = which.equals("xdg") ? xdg : Files.createDirectory(xdg.resolve("velmora"));
        LoaderTest.Users.chmod(mode, folder);
        LoaderTest.Users.chown(ownerName, folder);
        Path named = xdg;
        if (link) {
            named = Files.createSymbolicLink(dir.resolve("xdg-link"), xdg);
        }
        Jvm.Result result = where(Map.of("XDG_CACHE_HOME", named.toString()));
        if (name.startsWith("control")) {
            assertLoadedFromTheCache(result);
            return;
        }
        assertExtractedPrivately(result);
        assertEquals(which.equals("xdg") ? List.of() : List.of("velmora"), folder(xdg));
        if (!which.equals("xdg")) {
            assertEquals(List.of(), folder(folder));
        }
    }

    /**
     * Where the cache is: -Dvelmora.library.cache=false turns it off; -Dvelmora.cachedir names
     * its folder; $XDG_CACHE_HOME/velmora where that is absolute, else ~/.cache/velmora.
     */
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "turned off                  | -Dvelmora.library.cache=false | xdg       | ",
        "named by velmora.cachedir   | -Dvelmora.cachedir=DIR/named  | xdg       | named",
        "XDG_CACHE_HOME              |                               | xdg       | xdg/velmora",
        "XDG_CACHE_HOME relative     |                               | relative  | home/.cache/velmora",
        "XDG_CACHE_HOME empty        |                               | ''        | home/.cache/velmora",
    })
    void theCacheCanBeTurnedOffOrMoved(String name, String option, String xdgValue,
            String expected) throws Exception {
        Files.createDirectory(dir.resolve("home"));
        List<String> options = new ArrayList<>(List.of("-Duser.home=" + dir.resolve("home")));
        if (option != null) {
            options.add(option.replace("DIR", dir.toString()));
        }
        Map<String, String> environment = new HashMap<>();
        environment.put("XDG_CACHE_HOME", xdgValue.equals("xdg") ? xdg.toString() : xdgValue);
        Jvm.Result result = where(environment, options.toArray(new String[0]));
        if (expected == null) {
            assertExtractedPrivately(result);
            assertEquals(List.of(), folder(xdg));
            assertEquals(List.of(), folder(dir.resolve("home")));
            return;
        }
        cached = dir.resolve(expected).resolve(SHA256).resolve("libVelmora.so");
        assertLoadedFromTheCache(result);
        assertEquals(expected.startsWith("xdg") ? List.of("velmora") : List.of(), folder(xdg));
    }

    /**
     * Eight fresh JVMs at once against an empty cache: each loads the cached copy, and what is
     * left is that one copy with the jar's bytes, no temporary file.
     */
    @Test
    void concurrentFreshJvmsLeaveOneVerifiedCopy() throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(8);
        try {
            List<Future<Jvm.Result>> runs = new ArrayList<>();
            for (int i = 0; i < 8; i++) {
                runs.add(pool.submit(() -> where()));
            }
            for (Future<Jvm.Result> run : runs) {
                Jvm.Result result = run.get();
                assertEquals("1", result.value("listed"), result.output());
                assertEquals(cached.toString(), result.value("loaded-from"), result.output());
            }
        } finally {
            pool.shutdownNow();
        }
        assertLoadedFromTheCache(where());
        assertEquals(List.of(SHA256), folder(xdg.resolve("velmora")));
    }

    /**
     * A temporary file a JVM killed while writing left is removed by a later load once it is
     * older than a minute, with the copy already there or not; a younger one may still be
     * being written and stays.
     */
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "old, beside a copy      | true  | true  | true",
        "old, no copy yet        | true  | false | true",
        "young, beside a copy    | false | true  | false",
    })
    void aTemporaryLeftByAKilledJvmIsRemoved(String name, boolean old, boolean warm,
            boolean removed) throws Exception {
        if (warm) {
            assertLoadedFromTheCache(where());
        } else {
            Files.createDirectories(cached.getParent());
            LoaderTest.Users.chmod("0700", xdg.resolve("velmora"));
            LoaderTest.Users.chmod("0700", cached.getParent());
        }
        Path left = Files.write(cached.resolveSibling("libVelmora.so.5d1e0f3a77c2b9e4.tmp"),
                java.util.Arrays.copyOf(LIBRARY, LIBRARY.length / 3));
        LoaderTest.Users.chmod("0600", left);
        if (old) {
            LoaderTest.Users.makeOld(left);
        }
        Jvm.Result result = where();
        assertEquals(cached.toString(), result.value("loaded-from"), result.output());
        assertEquals(!removed, Files.exists(left));
        if (removed) {
            assertLoadedFromTheCache(result);
        }
    }

    /**
     * The JVM lets one class loader load a file: a second class loader of the same JVM loads a
     * private copy instead of failing on the cached one.
     */
    @Test
    void aSecondClassLoaderLoadsAPrivateCopy() throws Exception {
        Jvm.Result result = Jvm.run(Jvm.java(List.of("-Djava.io.tmpdir=" + tmp,
                "-Dvelmora.library.cache=true"), List.of(Jvm.APP_JAR), Jvm.CHURN, "twice",
                Jvm.VELMORA_JAR.toString(), listed.toString()),
                Map.of("XDG_CACHE_HOME", xdg.toString()));
        assertEquals("listed 1", result.value("first"), result.output());
        assertEquals("listed 1", result.value("second"), result.output());
        assertTrue(Files.isRegularFile(cached));
    }
}
