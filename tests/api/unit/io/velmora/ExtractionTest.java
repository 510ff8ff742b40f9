package io.velmora;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.google.common.jimfs.Configuration;
import com.google.common.jimfs.Jimfs;
import java.nio.charset.Charset;
import java.nio.file.FileSystem;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.AclEntry;
import java.nio.file.attribute.AclEntryFlag;
import java.nio.file.attribute.AclEntryPermission;
import java.nio.file.attribute.AclEntryType;
import java.nio.file.attribute.AclFileAttributeView;
import java.nio.file.attribute.BasicFileAttributeView;
import java.nio.file.attribute.FileTime;
import java.nio.file.attribute.PosixFilePermissions;
import java.nio.file.attribute.UserPrincipal;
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

    /**
     * A Windows-like file system whose C:\\Temp is alice's. Jimfs gives every file the owner
     * "user", as Windows may give an elevated administrator's the Administrators group.
     */
    private static FileSystem windows(String... views) throws Exception {
        FileSystem fileSystem = Jimfs.newFileSystem(Configuration.windows().toBuilder()
                .setAttributeViews(views[0], java.util.Arrays.copyOfRange(views, 1, views.length))
                .build());
        ownedBy("alice", Files.createDirectories(fileSystem.getPath("C:\\Temp")));
        return fileSystem;
    }

    /** The folder and every folder above it given to the user. */
    private static Path ownedBy(String user, Path folder) throws Exception {
        UserPrincipal principal =
                folder.getFileSystem().getUserPrincipalLookupService().lookupPrincipalByName(user);
        for (Path f = folder; f != null; f = f.getParent()) {
            Files.setOwner(f, principal);
        }
        return folder;
    }

    private static UserPrincipal principal(FileSystem fileSystem, String name) throws Exception {
        return fileSystem.getUserPrincipalLookupService().lookupPrincipalByName(name);
    }

    private static List<Path> contents(Path folder) throws Exception {
        try (Stream<Path> files = Files.list(folder)) {
            return files.toList();
        }
    }

    /**
     * The one access entry names the user looked up by name, not the directory's owner, and the
     * directory is created with it: never open to others, not even for a moment. Jimfs cannot
     * set an access list at creation (the Windows provider does), so it refuses, and nothing is
     * left.
     */
    @Test
    void onWindowsTheDirectoryIsCreatedWithTheCurrentUsersAccessList() throws Exception {
        try (FileSystem fileSystem = windows("basic", "owner", "acl")) {
            AclEntry expected = AclEntry.newBuilder().setType(AclEntryType.ALLOW)
                    .setPrincipal(principal(fileSystem, "alice"))
                    .setPermissions(EnumSet.allOf(AclEntryPermission.class))
                    .setFlags(AclEntryFlag.FILE_INHERIT, AclEntryFlag.DIRECTORY_INHERIT).build();
            assertEquals(List.of(expected), Extraction.userOnly(principal(fileSystem, "alice")));

            ExtractionFailure failure = assertThrows(ExtractionFailure.class,
                    () -> Extraction.extract(fileSystem, "C:\\Temp", "Velmora.dll", LIBRARY,
                            "alice", null, WHERE));
            assertTrue(failure.getMessage().contains(
                    "cannot set attribute 'acl:acl' during file creation"), failure.getMessage());
            assertEquals(List.of(), contents(fileSystem.getPath("C:\\Temp")));
        }
    }

    @Test
    void onPosixTheDirectoryIsTheOwnersAlone() throws Exception {
        try (FileSystem fileSystem = Jimfs.newFileSystem(Configuration.unix().toBuilder()
                .setAttributeViews("basic", "owner", "posix").build())) {
            ownedBy("alice", Files.createDirectories(fileSystem.getPath("/tmp")));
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
            Path folder = ownedBy("alice", Files.createDirectories(fileSystem.getPath(temporary)));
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

    /**
     * A name of the code page is fine on those JDKs too: the extraction goes on to create its
     * directory (which Jimfs then cannot give an access list).
     */
    @Test
    void aFolderTheCodePageHoldsIsUsed() throws Exception {
        try (FileSystem fileSystem = windows("basic", "owner", "acl")) {
            ownedBy("zoë", Files.createDirectories(fileSystem.getPath("C:\\Users\\Zoë\\Temp")));
            ExtractionFailure failure = assertThrows(ExtractionFailure.class,
                    () -> Extraction.extract(fileSystem, "C:\\Users\\Zoë\\Temp", "Velmora.dll",
                            LIBRARY, "zoë", Charset.forName("windows-1252"), WHERE));
            assertTrue(failure.getMessage().contains("during file creation"),
                    failure.getMessage());
        }
    }

    /**
     * The folder a library is written into, on Windows: alice's, with nobody else allowed to
     * write there; the folders above it the system's or hers, with nobody else allowed to delete
     * or rename what they hold or to change their access lists. Entries are
     * principal/permission,.../flag,... and apply to C:\\Temp, or to C:\\ when marked "above".
     * Administrators, SYSTEM and the accounts that may take over C:\\Windows (a group whose name
     * is translated, as Administratoren) count as the system.
     */
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "her own, no entries          | alice          | alice  |                     |",
        "system and admins may write  | alice          | SYSTEM | SYSTEM/WRITE_DATA;Administrators/DELETE_CHILD |",
        "another user's               | bob            | alice  |                     "
                + "| C:\\Temp belongs to bob, not to alice, who could change who may write",
        "the Administrators group's   | Administrators | alice  |                     "
                + "| C:\\Temp belongs to Administrators, not to alice,",
        "Everyone may write           | alice          | alice  | Everyone/WRITE_DATA "
                + "| C:\\Temp lets Everyone [write_data], so another user could replace",
        "Users may add subfolders     | alice          | alice  | Users/APPEND_DATA "
                + "| C:\\Temp lets Users [append_data]",
        "a denial is no grant         | alice          | alice  | Everyone/WRITE_DATA/DENY |",
        "passed on to what is made    | alice          | alice  "
                + "| Everyone/WRITE_DATA/INHERIT_ONLY | C:\\Temp lets Everyone [write_data]",
        "admins under a translated name | alice        | SYSTEM | Administratoren/WRITE_DATA |",
        "a group that cannot take over Windows | alice | SYSTEM | Benutzer/WRITE_DATA "
                + "| C:\\Temp lets Benutzer [write_data]",
        "above: Users may delete      | alice          | SYSTEM | above:Users/DELETE_CHILD "
                + "| C:\\ lets Users [delete_child]",
        "above: Users may add folders | alice          | SYSTEM | above:Users/APPEND_DATA |",
        "above: inherit-only entry    | alice          | SYSTEM "
                + "| above:Users/DELETE_CHILD,WRITE_DATA/INHERIT_ONLY |",
        "above: another user's        | alice          | bob    |                     "
                + "| C:\\ belongs to bob, not to alice or the system",
    })
    void onWindowsTheFolderMustBeTheUsersAlone(String name, String owner, String rootOwner,
            String entries, String refusal) throws Exception {
        try (FileSystem fileSystem = windows("basic", "owner", "acl")) {
            Path windows = Files.createDirectory(fileSystem.getPath("C:\\Windows"));
            Files.getFileAttributeView(windows, AclFileAttributeView.class).setAcl(List.of(
                    AclEntry.newBuilder().setType(AclEntryType.ALLOW)
                            .setPrincipal(principal(fileSystem, "Administratoren"))
                            .setPermissions(EnumSet.allOf(AclEntryPermission.class))
                            .setFlags(AclEntryFlag.INHERIT_ONLY, AclEntryFlag.FILE_INHERIT,
                                    AclEntryFlag.DIRECTORY_INHERIT).build(),
                    AclEntry.newBuilder().setType(AclEntryType.ALLOW)
                            .setPrincipal(principal(fileSystem, "Benutzer"))
                            .setPermissions(AclEntryPermission.READ_DATA,
                                    AclEntryPermission.EXECUTE).build()));
            Path temp = fileSystem.getPath("C:\\Temp");
            Files.setOwner(temp, principal(fileSystem, owner));
            Files.setOwner(temp.getRoot(), principal(fileSystem, rootOwner));
            for (String entry : entries == null ? new String[0] : entries.split(";")) {
                Path on = entry.startsWith("above:") ? temp.getRoot() : temp;
                String[] parts = entry.replace("above:", "").split("/");
                AclEntry.Builder builder = AclEntry.newBuilder()
                        .setType(parts.length > 2 && parts[2].equals("DENY") ? AclEntryType.DENY
                                : AclEntryType.ALLOW)
                        .setPrincipal(principal(fileSystem, parts[0]));
                EnumSet<AclEntryPermission> permissions =
                        EnumSet.noneOf(AclEntryPermission.class);
                for (String permission : parts[1].split(",")) {
                    permissions.add(AclEntryPermission.valueOf(permission));
                }
                builder.setPermissions(permissions);
                if (parts.length > 2 && !parts[2].equals("DENY")) {
                    builder.setFlags(AclEntryFlag.valueOf(parts[2]));
                }
                AclFileAttributeView view =
                        Files.getFileAttributeView(on, AclFileAttributeView.class);
                List<AclEntry> acl = new java.util.ArrayList<>(view.getAcl());
                acl.add(builder.build());
                view.setAcl(acl);
            }
            if (refusal == null) {
                assertEquals(temp, SafeFolders.check(temp, "alice", "C:\\Windows"));
            } else {
                SafeFolders.UnsafeFolder unsafe = assertThrows(SafeFolders.UnsafeFolder.class,
                        () -> SafeFolders.check(temp, "alice", "C:\\Windows"));
                assertTrue(unsafe.getMessage().startsWith(refusal), unsafe.getMessage());
                ExtractionFailure failure = assertThrows(ExtractionFailure.class,
                        () -> Extraction.extract(fileSystem, "C:\\Temp", "Velmora.dll", LIBRARY,
                                "alice", null, WHERE));
                assertTrue(failure.getMessage().startsWith("cannot extract " + WHERE
                        + " to C:\\Temp: " + refusal), failure.getMessage());
                assertEquals(List.of(), contents(temp));
            }
        }
    }

    /**
     * The cleanup of earlier runs' folders where no directory stream opens entries relative to
     * itself (Windows): links are neither entered nor followed, a lock that is not a regular
     * file is not opened, and only this user's old unused folders go.
     */
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "a link to a folder holding keep.txt   | link-to-folder | C:\\Outside\\keep.txt",
        "in-use.lock a link to an outside file | link-lock      | C:\\Outside\\keep.txt",
        "in-use.lock a folder                  | folder-lock    | C:\\Temp\\velmora-native-1\\in-use.lock",
        "another user's old folder             | other-owner    | C:\\Temp\\velmora-native-1\\Velmora.dll",
        "a folder younger than a minute        | young          | C:\\Temp\\velmora-native-1\\Velmora.dll",
        "control: this user's old unused one   | unused         |",
    })
    void onWindowsTheCleanupFollowsNoLink(String name, String kind, String survivor)
            throws Exception {
        try (FileSystem fileSystem = windows("basic", "owner", "acl")) {
            Path temp = fileSystem.getPath("C:\\Temp");
            Path own = Files.createDirectory(temp.resolve("velmora-native-0"));
            Path outside = Files.createDirectories(fileSystem.getPath("C:\\Outside"));
            Files.createFile(outside.resolve("keep.txt"));
            Path planted = temp.resolve("velmora-native-1");
            if (kind.equals("link-to-folder")) {
                Files.createSymbolicLink(planted, outside);
            } else {
                Files.createDirectory(planted);
                Files.createFile(planted.resolve("Velmora.dll"));
                switch (kind) {
                    case "link-lock" -> Files.createSymbolicLink(planted.resolve("in-use.lock"),
                            outside.resolve("keep.txt"));
                    case "folder-lock" -> Files.createDirectory(planted.resolve("in-use.lock"));
                    case "other-owner" -> Files.setOwner(planted, principal(fileSystem, "bob"));
                    default -> Files.createFile(planted.resolve("in-use.lock"));
                }
            }
            if (!kind.equals("young")) {
                Files.getFileAttributeView(planted, BasicFileAttributeView.class,
                        LinkOption.NOFOLLOW_LINKS).setTimes(FileTime.fromMillis(
                                System.currentTimeMillis() - 120_000), null, null);
            }
            Extraction.removeStaleBeside(own);
            assertTrue(Files.exists(own));
            if (survivor == null) {
                assertEquals(List.of(own), contents(temp));
            } else {
                assertTrue(Files.exists(fileSystem.getPath(survivor), LinkOption.NOFOLLOW_LINKS));
                assertTrue(Files.exists(planted, LinkOption.NOFOLLOW_LINKS));
            }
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
        Charset charset = LoadDiagnoses.loadPathCharset(osName.startsWith("Windows"), version,
                jnuEncoding);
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
