import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.FileTime;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Set;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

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
            // (The failed dlopen may leave a mapping of the deleted copy behind; it is unused.)
            assertEquals(List.of(), folder(noexec));

            // System.loadLibrary loads an unchecked file: it is tried only when asked for, and
            // then finds an installed library.
            for (String fallback : List.of("", "-Dvelmora.library.fallback=true")) {
                List<String> options = Stream.of("-Djava.io.tmpdir=" + noexec,
                        "-Djava.library.path=" + Jvm.LIBRARY.getParent(), fallback)
                        .filter(o -> !o.isEmpty()).toList();
                result = Jvm.app(Jvm.VELMORA_JAR, options, "where", listed.toString());
                if (fallback.isEmpty()) {
                    error = result.value("UnsatisfiedLinkError:");
                    assertTrue(error != null && error.endsWith(". System.loadLibrary(\"Velmora\")"
                            + " was not tried, since -Dvelmora.library.fallback=true is not set"),
                            result.output());
                    assertTrue(!mapped(result).contains(Jvm.LIBRARY.toString()),
                            result.output());
                } else {
                    assertEquals("1", result.value("listed"), result.output());
                    assertTrue(mapped(result).contains(Jvm.LIBRARY.toString()),
                            result.output());
                }
            }
            result = Jvm.app(Jvm.VELMORA_JAR, List.of("-Djava.io.tmpdir=" + noexec,
                    "-Dvelmora.library.fallback=true"), "where", listed.toString());
            error = result.value("UnsatisfiedLinkError:");
            assertTrue(error != null && error.contains(
                    "Then System.loadLibrary(\"Velmora\") failed too: "), result.output());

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

    /**
     * A first listing on a thread whose interrupt flag is set (a pool thread after
     * Future.cancel(true)): the load succeeds, the flag is still set for the caller, and the
     * next listing works too.
     */
    @Test
    void aFirstLoadOnAnInterruptedThreadSucceedsAndKeepsTheFlag() throws Exception {
        Jvm.Result result = Jvm.app(Jvm.VELMORA_JAR, List.of("-Djava.io.tmpdir=" + tmp),
                "interrupted", listed.toString());
        assertEquals(List.of("listed 1", "interrupted true", "listed 1", "interrupted true"),
                result.lines().stream().filter(l -> !l.startsWith("WARNING")).toList(),
                result.output());
        assertEquals(List.of(), leftInTmp());
    }

    /**
     * A relative -Dvelmora.library.path would be looked up from the current folder: refused,
     * even with the file there.
     */
    @ParameterizedTest
    @ValueSource(strings = {"libVelmora.so", "./libVelmora.so", "lib/../libVelmora.so"})
    void aRelativeLibraryPathIsRefused(String relative) throws Exception {
        Path here = Path.of("").toAbsolutePath();
        Path planted = Files.copy(Jvm.LIBRARY, here.resolve("libVelmora.so"),
                StandardCopyOption.REPLACE_EXISTING);
        Files.createDirectories(here.resolve("lib"));
        try {
            Jvm.Result result = where(Jvm.VELMORA_JAR, "-Dvelmora.library.path=" + relative);
            String error = result.value("UnsatisfiedLinkError:");
            assertTrue(error != null && error.startsWith("cannot load " + relative
                    + ", named by -Dvelmora.library.path: not an absolute path"),
                    result.output());
            assertEquals(Set.of(), mapped(result));
        } finally {
            Files.delete(planted);
        }
    }

    /**
     * The folder the library is extracted into, named by -Dvelmora.tmpdir and used by user
     * ALICE: each folder on its real path must be root's or hers and not writable by others
     * unless sticky, or nothing is written. Run as two users where users can be made (root).
     */
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "own 0700 extracts                        | ALICE   | 0700 | false |",
        "0777 refused                             | ALICE   | 0777 | false | can be written by"
                + " its group and others and is not sticky (mode 0777)",
        "own 1777 extracts                        | ALICE   | 1777 | false |",
        "0770 refused                             | ALICE   | 0770 | false | can be written by"
                + " its group and is not sticky (mode 0770)",
        "a link to a 0777 folder refused          | ALICE   | 0777 | true  | can be written by"
                + " its group and others and is not sticky (mode 0777)",
        "a sticky folder of another user refused  | MALLORY | 1777 | false | belongs to MALLORY,"
                + " not to ALICE or root",
    })
    void theExtractionFolderMustBeSafe(String name, String owner, String mode, boolean link,
            String refusal) throws Exception {
        Users users = Users.make();
        String ownerName = users.named(owner);
        Path folder = Files.createDirectory(dir.resolve("cache"));
        Users.chown(ownerName, folder);
        Users.chmod(mode, folder);
        Path named = link ? Files.createSymbolicLink(dir.resolve("cache-link"), folder) : folder;
        Jvm.Result result = users.app(users.alice(), dir,
                List.of("-Dvelmora.tmpdir=" + named), "where", listed.toString());
        if (refusal == null) {
            assertEquals("1", result.value("listed"), result.output());
            assertEquals(folder, Path.of(result.value("loaded-from")).getParent().getParent());
        } else {
            String error = result.value("UnsatisfiedLinkError:");
            String reason = refusal.replace("MALLORY", String.valueOf(users.mallory()))
                    .replace("ALICE", users.alice());
            assertTrue(error != null && error.startsWith("cannot extract " + Jvm.EMBEDDED
                    + " in file:") && error.contains(" to " + named + ": " + folder + " "
                    + reason), result.output());
            assertEquals(Set.of(), mapped(result));
        }
        assertEquals(List.of(), folder(folder));
    }

    /**
     * What another user can plant among the velmora-native-* folders of a sticky temporary
     * folder, or what the user's own old folder may hold: the cleanup after a load follows no
     * link, opens no FIFO, and removes only the user's own unused folders. A hang is bounded:
     * the child is killed after 30 s and the load must take under 5 s.
     */
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "a link to a folder holding keep.txt         | MALLORY | link-to-folder",
        "a FIFO in-use.lock in the user's own folder | ALICE   | fifo-lock",
        "a FIFO in-use.lock in another user's folder | MALLORY | fifo-lock",
        "in-use.lock a link to an outside FIFO       | ALICE   | link-to-fifo",
        "control: the user's own old unlocked folder | ALICE   | unlocked",
    })
    void theCleanupFollowsNoLinkAndNeverBlocks(String name, String planter, String kind)
            throws Exception {
        Users users = Users.make();
        String plantedBy = users.named(planter);
        Path shared = Files.createDirectory(dir.resolve("shared-tmp"));
        Users.chmod("1777", shared);
        Path outside = Files.createDirectory(dir.resolve("outside"));
        Path planted = shared.resolve("velmora-native-planted");
        Path survivor;
        switch (kind) {
            case "link-to-folder" -> {
                survivor = Files.createFile(outside.resolve("keep.txt"));
                Files.createSymbolicLink(planted, outside);
            }
            case "fifo-lock" -> {
                Files.createDirectory(planted);
                survivor = Users.mkfifo(planted.resolve("in-use.lock"));
            }
            case "link-to-fifo" -> {
                Files.createDirectory(planted);
                survivor = Users.mkfifo(outside.resolve("fifo"));
                Files.createSymbolicLink(planted.resolve("in-use.lock"), survivor);
            }
            default -> {
                Files.createDirectory(planted);
                Files.createFile(planted.resolve("in-use.lock"));
                Files.createFile(planted.resolve("libVelmora.so"));
                survivor = null;
            }
        }
        Users.chown(users.alice(), outside);
        Users.chmod("0700", outside);
        Users.chown(plantedBy, planted);
        if (Files.isDirectory(planted, LinkOption.NOFOLLOW_LINKS)) {
            Users.chmod("0700", planted);
        }
        Users.makeOld(planted);

        Jvm.Result result = users.app(users.alice(), dir,
                List.of("-Djava.io.tmpdir=" + shared), "where", listed.toString());
        assertEquals("1", result.value("listed"), result.output());
        assertTrue(Long.parseLong(result.value("load-millis")) < 5000, result.output());
        if (survivor == null) {
            assertEquals(List.of(), folder(shared));
        } else {
            assertTrue(Files.exists(survivor, LinkOption.NOFOLLOW_LINKS), kind);
            assertEquals(List.of("velmora-native-planted"), folder(shared));
        }
    }

    /**
     * The two users of the tests above: ALICE, who loads the library, and MALLORY, another
     * user. As root both are made (useradd, once for the machine); otherwise ALICE is the user
     * running the tests and the rows that need MALLORY are skipped.
     */
    record Users(String alice, String mallory) {
        static Users make() throws Exception {
            if (!Jvm.runningAsRoot()) {
                return new Users(System.getProperty("user.name"), null);
            }
            return new Users(account("velmora-alice"), account("velmora-mallory"));
        }

        String named(String role) {
            String user = role.equals("ALICE") ? alice : mallory;
            Assumptions.assumeTrue(user != null, "a second user can be made only as root");
            return user;
        }

        private static String account(String name) throws Exception {
            for (int attempt = 0; attempt < 50; attempt++) {
                if (Jvm.run(List.of("id", "-u", name)).status() == 0) {
                    return name;
                }
                // A test of another JDK may be adding it at the same time, holding the lock
                // on /etc/passwd.
                Jvm.run(List.of("useradd", "--system", "--user-group", "--no-create-home",
                        "--shell", "/usr/sbin/nologin", name));
                Thread.sleep(100);
            }
            throw new IllegalStateException("useradd " + name + " failed");
        }

        /**
         * The test application run as that user: through setpriv when it is another, who then
         * gets the test's folder opened to all and copies of the jars in it.
         */
        Jvm.Result app(String user, Path folder, List<String> options, String... words)
                throws Exception {
            List<Path> classPath = List.of(Jvm.VELMORA_JAR, Jvm.APP_JAR);
            List<String> command = new ArrayList<>();
            if (!user.equals(System.getProperty("user.name"))) {
                chmod("0755", folder);
                Path jars = Files.createDirectories(folder.resolve("jars"));
                classPath = List.of(Files.copy(Jvm.VELMORA_JAR, jars.resolve("velmora.jar"),
                        StandardCopyOption.REPLACE_EXISTING), Files.copy(Jvm.APP_JAR,
                        jars.resolve("app.jar"), StandardCopyOption.REPLACE_EXISTING));
                command.addAll(List.of("setpriv", "--reuid=" + user, "--regid=" + user,
                        "--clear-groups", "--"));
            }
            command.addAll(Jvm.java(options, classPath, Stream.concat(Stream.of(Jvm.APP),
                    Arrays.stream(words)).toArray(String[]::new)));
            return Jvm.run(command, 30);
        }

        static void chown(String user, Path path) throws Exception {
            if (!user.equals(System.getProperty("user.name"))) {
                run("chown", "-hR", user + ":" + user, path.toString());
            }
        }

        static void chmod(String mode, Path path) throws Exception {
            run("chmod", mode, path.toString());
        }

        static Path mkfifo(Path path) throws Exception {
            run("mkfifo", path.toString());
            return path;
        }

        /** Two minutes old, the link itself where it is one. */
        static void makeOld(Path path) throws Exception {
            run("touch", "-h", "-d", "@" + (System.currentTimeMillis() / 1000 - 120),
                    path.toString());
        }

        private static void run(String... command) throws Exception {
            Jvm.Result result = Jvm.run(List.of(command));
            assertEquals(0, result.status(), String.join(" ", command) + ": " + result.output());
        }
    }
}
