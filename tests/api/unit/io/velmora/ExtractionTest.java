package io.velmora;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.google.common.jimfs.Configuration;
import com.google.common.jimfs.Jimfs;
import java.nio.charset.Charset;
import java.nio.file.FileSystem;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.AclEntry;
import java.nio.file.attribute.AclEntryFlag;
import java.nio.file.attribute.AclEntryPermission;
import java.nio.file.attribute.AclEntryType;
import java.nio.file.attribute.AclFileAttributeView;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.EnumSet;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * How the loader writes the jar's library, on in-memory file systems: a POSIX one, and ones that
 * act like Windows (access lists and owners, no POSIX permissions), where no JVM of these tests
 * runs. Also the facts it takes from the platform: the charset a JVM hands a library's path to
 * Windows in, and the noexec mount a folder lies on.
 */
class ExtractionTest {
    private static final byte[] LIBRARY = {0x4d, 0x5a, 1, 2, 3};
    private static final String WHERE = "io/velmora/native/windows-x86/Velmora.dll in the jar";

    private static FileSystem windows(String... views) throws Exception {
        FileSystem fileSystem = Jimfs.newFileSystem(Configuration.windows().toBuilder()
                .setAttributeViews(views[0], java.util.Arrays.copyOfRange(views, 1, views.length))
                .build());
        Files.createDirectories(fileSystem.getPath("C:\\Temp"));
        return fileSystem;
    }

    private static List<Path> contents(Path folder) throws Exception {
        try (Stream<Path> files = Files.list(folder)) {
            return files.toList();
        }
    }

    /**
     * The one access entry names the user looked up by name, not the directory's owner (Jimfs
     * gives every file the owner "user", as Windows may give an elevated administrator's the
     * Administrators group).
     */
    @Test
    void onWindowsTheOnlyAccessEntryIsTheCurrentUsers() throws Exception {
        try (FileSystem fileSystem = windows("basic", "owner", "acl")) {
            Extraction extraction = Extraction.extract(fileSystem,
                    "C:\\Temp", "Velmora.dll", LIBRARY, "alice", null, WHERE);
            Path directory = extraction.directory;
            assertEquals(fileSystem.getPath("C:\\Temp"), directory.getParent());
            assertTrue(directory.getFileName().toString().startsWith("velmora-native-"));
            assertArrayEquals(LIBRARY, Files.readAllBytes(directory.resolve("Velmora.dll")));

            AclFileAttributeView view =
                    Files.getFileAttributeView(directory, AclFileAttributeView.class);
            assertNotEquals("alice", view.getOwner().getName());
            AclEntry expected = AclEntry.newBuilder().setType(AclEntryType.ALLOW)
                    .setPrincipal(fileSystem.getUserPrincipalLookupService()
                            .lookupPrincipalByName("alice"))
                    .setPermissions(EnumSet.allOf(AclEntryPermission.class))
                    .setFlags(AclEntryFlag.FILE_INHERIT, AclEntryFlag.DIRECTORY_INHERIT).build();
            assertEquals(List.of(expected), view.getAcl());

            extraction.remove();
            assertEquals(List.of(), contents(fileSystem.getPath("C:\\Temp")));
        }
    }

    @Test
    void onPosixTheDirectoryIsTheOwnersAlone() throws Exception {
        try (FileSystem fileSystem = Jimfs.newFileSystem(Configuration.unix().toBuilder()
                .setAttributeViews("basic", "owner", "posix").build())) {
            Files.createDirectories(fileSystem.getPath("/tmp"));
            Extraction extraction = Extraction.extract(fileSystem,
                    "/tmp", "libVelmora.so", LIBRARY, "alice", null, WHERE);
            assertEquals("rwx------", PosixFilePermissions.toString(
                    Files.getPosixFilePermissions(extraction.directory)));
            assertArrayEquals(LIBRARY,
                    Files.readAllBytes(extraction.directory.resolve("libVelmora.so")));
        }
    }

    /** The same on this machine's file system, and gone without a trace once removed. */
    @Test
    void onTheDefaultFileSystemTheDirectoryIsTheOwnersAloneAndGoesWhole(@TempDir Path tmp)
            throws Exception {
        Extraction extraction = Extraction.extract(FileSystems.getDefault(), tmp.toString(),
                "libVelmora.so", LIBRARY, System.getProperty("user.name"), null, WHERE);
        assertEquals("rwx------", PosixFilePermissions.toString(
                Files.getPosixFilePermissions(extraction.directory)));
        assertEquals(List.of("in-use.lock", "libVelmora.so"), contents(extraction.directory)
                .stream().map(p -> p.getFileName().toString()).sorted().toList());
        extraction.remove();
        assertEquals(List.of(), contents(tmp));
    }

    /**
     * Refused before anything is written: a file system without access lists, where any user
     * could replace the library; and a folder whose name a JVM of JDK 8 to 16 cannot hand to
     * Windows in its ANSI code page (the copy would fail to load with a misleading message).
     */
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "no access lists     | basic,owner     | C:\\Temp                | "
                + "| C:\\Temp is on a file system without access lists (jimfs)",
        "outside the code page | basic,owner,acl | C:\\Users\\Дарья\\Temp | windows-1252"
                + "| this JVM hands the path of a library to Windows in windows-1252"
                + " (sun.jnu.encoding), which cannot represent this folder's name",
    })
    void unsafeOrUnloadableFoldersAreRefused(String name, String views, String temporary,
            String charset, String reason) throws Exception {
        try (FileSystem fileSystem = windows(views.split(","))) {
            Path folder = Files.createDirectories(fileSystem.getPath(temporary));
            ExtractionFailure failure = assertThrows(
                    ExtractionFailure.class,
                    () -> Extraction.extract(fileSystem, temporary, "Velmora.dll",
                            LIBRARY, "alice", charset == null ? null : Charset.forName(charset),
                            WHERE));
            String message = failure.getMessage();
            assertTrue(message.startsWith("cannot extract " + WHERE), message);
            assertTrue(message.contains(reason), message);
            assertTrue(message.endsWith("; " + LoadDiagnoses.WAYS_AROUND), message);
            assertTrue(LoadDiagnoses.WAYS_AROUND.contains("-Dvelmora.tmpdir=DIR"));
            assertEquals(List.of(), contents(folder));
        }
    }

    /** A name of the code page is fine on those JDKs too. */
    @Test
    void aFolderTheCodePageHoldsIsUsed() throws Exception {
        try (FileSystem fileSystem = windows("basic", "owner", "acl")) {
            Files.createDirectories(fileSystem.getPath("C:\\Users\\Zoë\\Temp"));
            Extraction extraction = Extraction.extract(fileSystem,
                    "C:\\Users\\Zoë\\Temp", "Velmora.dll", LIBRARY, "zoë",
                    Charset.forName("windows-1252"), WHERE);
            assertTrue(Files.exists(extraction.directory.resolve("Velmora.dll")));
        }
    }

    @ParameterizedTest(name = "{0} {1}")
    @CsvSource({
        "Windows 10, 1.8.0_392, Cp1252, windows-1252",
        "Windows 10, 16.0.2,    Cp1251, windows-1251",
        "Windows 10, 11-ea,     Cp1252, windows-1252",
        "Windows 10, 17,        Cp1252, ",
        "Windows 11, 21.0.1,    Cp1252, ",
        "Linux,      1.8.0_392, UTF-8,  ",
        "Windows 10, 11.0.21,   ,       ",
    })
    void theJdksThatLoadThroughTheCodePage(String osName, String version, String jnuEncoding,
            String expected) {
        Charset charset = LoadDiagnoses.loadPathCharset(osName, version, jnuEncoding);
        assertEquals(expected, charset == null ? null : charset.name());
    }

    /** Mount tables as /proc/self/mountinfo and /proc/mounts give them. */
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "noexec mount           | /tmp/x/velmora-native-1 | /tmp/x",
        "its parent allows exec | /tmp/xy                 | ",
        "mounted over later     | /var/spool/a            | ",
        "deepest mount decides  | /srv/data/exec/a        | ",
        "escaped space          | /mnt/my disk/a          | /mnt/my disk",
        "the mount point itself | /tmp/x                  | /tmp/x",
    })
    void theNoexecMountAFolderLiesOn(String name, String folder, String expected) {
        List<String> mountinfo = List.of(
                "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw",
                "46 22 0:41 / /tmp/x rw,nosuid,noexec,relatime - tmpfs tmpfs rw,size=4096k",
                "47 22 0:42 / /var/spool rw,noexec - tmpfs tmpfs rw",
                "48 22 0:43 / /var/spool rw,relatime - tmpfs tmpfs rw",
                "49 22 0:44 / /srv/data ro,noexec - ext4 /dev/sdb1 ro",
                "50 49 0:45 / /srv/data/exec rw - ext4 /dev/sdc1 rw",
                "51 22 0:46 / /mnt/my\\040disk rw,noexec - vfat /dev/sdd1 rw");
        assertEquals(expected, LoadDiagnoses.noexecMountPoint(folder, mountinfo));
        List<String> mounts = List.of("/dev/sda1 / ext4 rw,relatime 0 0",
                "tmpfs /tmp/x tmpfs rw,nosuid,noexec,relatime 0 0");
        String inMounts = folder.startsWith("/tmp/x/") || folder.equals("/tmp/x") ? "/tmp/x"
                : null;
        assertEquals(inMounts, LoadDiagnoses.noexecMountPoint(folder, mounts));
    }
}
