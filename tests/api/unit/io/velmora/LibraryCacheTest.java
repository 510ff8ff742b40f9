package io.velmora;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.google.common.jimfs.Configuration;
import com.google.common.jimfs.Jimfs;
import java.nio.charset.Charset;
import java.nio.file.FileSystem;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.AclEntry;
import java.nio.file.attribute.AclEntryPermission;
import java.nio.file.attribute.AclEntryType;
import java.nio.file.attribute.AclFileAttributeView;
import java.nio.file.attribute.FileTime;
import java.nio.file.attribute.PosixFilePermissions;
import java.nio.file.attribute.UserPrincipal;
import java.util.List;
import java.util.stream.Stream;
import java.util.zip.CRC32;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The per-user cache on in-memory file systems: where it is, what names it refuses, how a copy
 * is written, found and refused on a POSIX file system, and the check of a copy on one that
 * acts like Windows (access lists and owners), where no JVM of these tests runs. The real
 * loads, the folder checks on this machine and concurrent JVMs: CacheTest.
 */
class LibraryCacheTest {
    private static final byte[] LIBRARY = {0x7f, 'E', 'L', 'F', 1, 2, 3, 4, 5};
    private static final String SHA256 = EmbeddedLibrary.sha256(LIBRARY);
    private static final String USER = "user";

    private static long crc(byte[] bytes) {
        CRC32 crc = new CRC32();
        crc.update(bytes, 0, bytes.length);
        return crc.getValue();
    }

    private static UserPrincipal principal(FileSystem fileSystem, String name) throws Exception {
        return fileSystem.getUserPrincipalLookupService().lookupPrincipalByName(name);
    }

    /**
     * A POSIX file system whose /home/alice and the folders above it are USER's, the owner
     * Jimfs gives every new file, and so the folders the cache makes.
     */
    private static FileSystem posix() throws Exception {
        FileSystem fileSystem = Jimfs.newFileSystem(Configuration.unix().toBuilder()
                .setAttributeViews("basic", "owner", "posix").build());
        Path home = Files.createDirectories(fileSystem.getPath("/home/alice"));
        for (Path f = home; f != null; f = f.getParent()) {
            Files.setOwner(f, principal(fileSystem, USER));
            Files.setPosixFilePermissions(f, PosixFilePermissions.fromString("rwxr-xr-x"));
        }
        return fileSystem;
    }

    private static List<String> names(Path folder) throws Exception {
        try (Stream<Path> files = Files.list(folder)) {
            return files.map(p -> p.getFileName().toString()).sorted().toList();
        }
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "off                       | Linux      | false | /c   | /x    |             | /h | ",
        "off, any case             | Linux      | FALSE |      | /x    |             | /h | ",
        "named                     | Linux      | true  | /c   | /x    |             | /h | /c",
        "XDG_CACHE_HOME            | Linux      |       |      | /x    |             | /h | /x/velmora",
        "XDG_CACHE_HOME relative   | Linux      |       |      | x     |             | /h | /h/.cache/velmora",
        "no XDG_CACHE_HOME         | Linux      |       |      |       |             | /h | /h/.cache/velmora",
        "no home                   | Linux      |       |      |       |             | ?  | ",
        "LOCALAPPDATA              | Windows 11 |       |      | /x    | C:\\U\\a\\L |    | C:\\U\\a\\L\\velmora",
        "no LOCALAPPDATA           | Windows 11 |       |      |       |             | C:\\U\\a | ",
        "named on Windows          | Windows 11 |       | D:\\c |      | C:\\U\\a\\L |    | D:\\c",
    })
    void theCacheFolder(String name, String osName, String setting, String named, String xdg,
            String localAppData, String home, String expected) {
        assertEquals(expected, LibraryCache.folderName(osName.startsWith("Windows"), setting,
                named, xdg, localAppData, home));
    }

    /**
     * Names that would lead out of the folder, a folder that is no absolute path, and a path
     * this JVM could not hand to Windows (JDK 8 to 16): no cache, the private extraction.
     */
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "a path for a name      | /home/alice/.cache/velmora | ../../../../tmp/x |              | false",
        "upper-case digits      | /home/alice/.cache/velmora | UPPER             |              | false",
        "a relative folder      | cache/velmora              |                   |              | false",
        "outside the code page  | /home/Дарья/.cache/velmora |                   | windows-1252 | false",
        "control: in it         | /home/Zoë/.cache/velmora   |                   | windows-1252 | true",
    })
    void noCacheForTheseNames(String name, String folder, String sha256, String charset,
            boolean used) throws Exception {
        try (FileSystem fileSystem = posix()) {
            String recorded = sha256 == null ? SHA256
                    : sha256.equals("UPPER") ? SHA256.toUpperCase() : sha256;
            LibraryCache cache = LibraryCache.of(fileSystem, folder, recorded, "libVelmora.so",
                    USER, charset == null ? null : Charset.forName(charset));
            assertEquals(used, cache != null);
        }
    }

    /**
     * Written into folders made the user's alone, found by size and CRC-32 (or SHA-256 where
     * the jar's entry records none), refused once altered, and replaced by the next store;
     * a temporary file older than a minute goes, a younger one stays.
     */
    @Test
    void aCopyIsWrittenFoundRefusedAndReplaced() throws Exception {
        try (FileSystem fileSystem = posix()) {
            LibraryCache cache = LibraryCache.of(fileSystem, "/home/alice/.cache/velmora",
                    SHA256, "libVelmora.so", USER, null);
            assertNull(cache.find(LIBRARY.length, crc(LIBRARY), SHA256));
            Path file = cache.store(LIBRARY);
            assertEquals(fileSystem.getPath("/home/alice/.cache/velmora", SHA256,
                    "libVelmora.so"), file);
            assertArrayEquals(LIBRARY, Files.readAllBytes(file));
            for (Path folder = file.getParent(); !folder.endsWith("alice");
                    folder = folder.getParent()) {
                assertEquals("rwx------", PosixFilePermissions.toString(
                        Files.getPosixFilePermissions(folder)));
            }
            assertEquals("rw-------", PosixFilePermissions.toString(
                    Files.getPosixFilePermissions(file)));
            assertEquals(file, cache.find(LIBRARY.length, crc(LIBRARY), SHA256));
            assertEquals(file, cache.find(-1, -1, SHA256));

            byte[] altered = LIBRARY.clone();
            altered[4] ^= 1;
            Files.write(file, altered);
            assertNull(cache.find(LIBRARY.length, crc(LIBRARY), SHA256));
            assertNull(cache.find(-1, -1, SHA256));

            Path old = Files.write(file.resolveSibling("libVelmora.so.1.tmp"), altered);
            Files.setLastModifiedTime(old, FileTime.fromMillis(
                    System.currentTimeMillis() - 120_000));
            Path young = Files.write(file.resolveSibling("libVelmora.so.2.tmp"), altered);
            assertEquals(file, cache.store(LIBRARY));
            assertArrayEquals(LIBRARY, Files.readAllBytes(file));
            assertEquals(List.of("libVelmora.so", "libVelmora.so.2.tmp"),
                    names(file.getParent()));
            assertTrue(Files.exists(young));
        }
    }

    /** Folders another user could write to are not written into; nothing is made there. */
    @Test
    void anUnsafeFolderIsNotWrittenInto() throws Exception {
        try (FileSystem fileSystem = posix()) {
            Path home = fileSystem.getPath("/home/alice");
            Files.setPosixFilePermissions(home, PosixFilePermissions.fromString("rwxrwxrwx"));
            LibraryCache cache = LibraryCache.of(fileSystem, "/home/alice/.cache/velmora",
                    SHA256, "libVelmora.so", USER, null);
            assertNull(cache.store(LIBRARY));
            assertEquals(List.of(), names(home));
        }
    }

    /**
     * The copy's own check on Windows: alice's, with nobody but her and the system allowed to
     * write it. Entries are principal/permission.
     */
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "hers, no entries           | alice | false |                      |",
        "the system may write       | alice | false | SYSTEM/WRITE_DATA    |",
        "Everyone may write         | alice | false | Everyone/WRITE_DATA  | lets Everyone write to it",
        "Users may append           | alice | false | Users/APPEND_DATA    | lets Users write to it",
        "Users may read             | alice | false | Users/READ_DATA      |",
        "another user's             | bob   | false |                      | belongs to bob, not to alice",
        "the Administrators group's | Administrators | false |             | belongs to Administrators",
        "a link                     | alice | true  |                      | is not a regular file",
    })
    void onWindowsTheCopyMustBeTheUsersAlone(String name, String owner, boolean link,
            String entry, String refusal) throws Exception {
        try (FileSystem fileSystem = Jimfs.newFileSystem(Configuration.windows().toBuilder()
                .setAttributeViews("basic", "owner", "acl").build())) {
            Path folder = Files.createDirectories(fileSystem.getPath("C:\\Users\\alice\\velmora"));
            Path file = folder.resolve("Velmora.dll");
            if (link) {
                Files.createSymbolicLink(file, Files.write(folder.resolve("real.dll"), LIBRARY));
            } else {
                Files.write(file, LIBRARY);
                Files.setOwner(file, principal(fileSystem, owner));
            }
            if (entry != null) {
                String[] parts = entry.split("/");
                Files.getFileAttributeView(file, AclFileAttributeView.class).setAcl(List.of(
                        AclEntry.newBuilder().setType(AclEntryType.ALLOW)
                                .setPrincipal(principal(fileSystem, parts[0]))
                                .setPermissions(AclEntryPermission.valueOf(parts[1])).build()));
            }
            if (refusal == null) {
                SafeFolders.checkOwnFile(file, "alice", null);
            } else {
                SafeFolders.UnsafeFolder unsafe = assertThrows(SafeFolders.UnsafeFolder.class,
                        () -> SafeFolders.checkOwnFile(file, "alice", null));
                assertTrue(unsafe.getMessage().startsWith(file + " " + refusal),
                        unsafe.getMessage());
            }
        }
    }
}
