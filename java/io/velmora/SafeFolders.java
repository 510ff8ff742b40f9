package io.velmora;

import java.io.IOException;
import java.nio.file.FileSystem;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.AclEntry;
import java.nio.file.attribute.AclEntryFlag;
import java.nio.file.attribute.AclEntryPermission;
import java.nio.file.attribute.AclEntryType;
import java.nio.file.attribute.AclFileAttributeView;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.PosixFileAttributes;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.nio.file.attribute.UserPrincipal;
import java.nio.file.attribute.UserPrincipalLookupService;
import java.util.ArrayList;
import java.util.Collections;
import java.util.EnumSet;
import java.util.List;
import java.util.Set;

/**
 * Whether a folder is safe to write a library into: no other user can rename, replace or write
 * anything in it or in any folder above it, so that the file loaded is the file written. Every
 * folder the loader writes into is checked here first.
 *
 * <p>With POSIX permissions: the folder and each folder above it on its real path belong to
 * root or the current user, and none can be written by group or others unless it is sticky
 * (where nobody renames another's entries). With access lists (Windows): the folder belongs to
 * the current user and its list lets nobody else write to it; each folder above belongs to the
 * user or the system and lets nobody else delete or rename what it holds, nor change its list.
 */
final class SafeFolders {
    /** S_ISVTX of unix:mode; PosixFilePermission has no sticky bit. */
    private static final int STICKY = 01000;

    /**
     * The Windows accounts that own the system's folders, trusted as root is on POSIX. Their
     * names are translated on some systems (Administratoren), so those who may take over the
     * Windows folder itself (WRITE_OWNER there) are trusted too.
     */
    private static final String[] WINDOWS_SYSTEM = {
        "SYSTEM", "Administrators", "NT SERVICE\\TrustedInstaller"};

    /**
     * The rights of access lists, apart so that a system without them (POSIX) never builds
     * these sets: an EnumSet's first use reads its enum by reflection, which costs a JVM that
     * has just started.
     */
    private static final class AccessRights {
        private AccessRights() {}

        /**
         * Rights that let another user change or replace what a folder holds (on a folder
         * WRITE_DATA is ADD_FILE and APPEND_DATA is ADD_SUBDIRECTORY).
         */
        static final Set<AclEntryPermission> WRITING = EnumSet.of(
                AclEntryPermission.WRITE_DATA, AclEntryPermission.APPEND_DATA,
                AclEntryPermission.DELETE_CHILD, AclEntryPermission.DELETE,
                AclEntryPermission.WRITE_ACL, AclEntryPermission.WRITE_OWNER);

        /**
         * Rights on a folder above that let another user swap the way down (creating a new entry
         * beside the others does not: Windows gives every user that on C:\).
         */
        static final Set<AclEntryPermission> REPLACING = EnumSet.of(
                AclEntryPermission.DELETE_CHILD, AclEntryPermission.DELETE,
                AclEntryPermission.WRITE_ACL, AclEntryPermission.WRITE_OWNER);
    }

    private SafeFolders() {}

    /** A folder that is not safe to write into, named with the reason. */
    static final class UnsafeFolder extends FileSystemException {
        private static final long serialVersionUID = 1L;

        UnsafeFolder(Path folder, String reason) {
            super(folder.toString(), null, reason);
        }

        @Override
        public String getMessage() {
            return getFile() + " " + getReason();
        }
    }

    /**
     * Checks the folder and returns its real path, which is where to write: a link on the way
     * could be changed later, the folders it led to are the ones checked.
     *
     * @param userName the current user, looked up by name (user.name)
     * @throws UnsafeFolder when the folder or one above it is not safe, naming it and why
     * @throws IOException when the folder cannot be found or its attributes read
     */
    static Path check(Path folder, String userName) throws IOException {
        return check(folder, userName, System.getenv("SystemRoot"));
    }

    /** As {@link #check(Path, String)}, with the Windows folder given (SystemRoot). */
    static Path check(Path folder, String userName, String systemRoot) throws IOException {
        Path real = folder.toRealPath();
        FileSystem fileSystem = real.getFileSystem();
        UserPrincipalLookupService lookup = fileSystem.getUserPrincipalLookupService();
        UserPrincipal user = lookup(lookup, userName);
        if (fileSystem.supportedFileAttributeViews().contains("posix")) {
            checkPosix(real, user, lookup, fileSystem.supportedFileAttributeViews()
                    .contains("unix"));
        } else if (fileSystem.supportedFileAttributeViews().contains("acl")) {
            AccessLists.checkFolders(real, user, userName, systemRoot);
        }
        // Elsewhere the file system cannot tell; the private directory's creation refuses it.
        return real;
    }

    private static void checkPosix(Path real, UserPrincipal user,
            UserPrincipalLookupService lookup, boolean unixView) throws IOException {
        // Root, as the system's own account database names it: principals are equal when their
        // uids are, and only root can change that database. (A read of unix:uid per folder
        // would cost a fresh JVM the dynamic attribute views, which most users would pay for
        // "/" and "/home".)
        UserPrincipal root = null;
        for (Path folder = real; folder != null; folder = folder.getParent()) {
            PosixFileAttributes attributes = Files.readAttributes(folder,
                    PosixFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
            if (!attributes.isDirectory()) {
                throw new UnsafeFolder(folder, "is not a directory");
            }
            UserPrincipal owner = attributes.owner();
            if (!owner.equals(user) && root == null) {
                root = lookup(lookup, "root");
            }
            if (!owner.equals(user) && !owner.equals(root)) {
                throw new UnsafeFolder(folder, "belongs to " + attributes.owner().getName()
                        + ", not to " + (user == null ? "this user" : user.getName())
                        + " or root, who could replace what is written there");
            }
            Set<PosixFilePermission> permissions = attributes.permissions();
            boolean groupWrites = permissions.contains(PosixFilePermission.GROUP_WRITE);
            boolean othersWrite = permissions.contains(PosixFilePermission.OTHERS_WRITE);
            if (!groupWrites && !othersWrite) {
                continue;
            }
            int mode = unixView ? (Integer) Files.getAttribute(folder, "unix:mode",
                    LinkOption.NOFOLLOW_LINKS) : 0;
            if ((mode & STICKY) == 0) {
                throw new UnsafeFolder(folder, "can be written by "
                        + (groupWrites && othersWrite ? "its group and others"
                                : groupWrites ? "its group" : "others")
                        + " and is not sticky (mode " + String.format("%04o", mode & 07777)
                        + "), so another user could rename what is written there");
            }
        }
    }

    /**
     * Checks a file in a folder that has passed {@link #check}: a regular file, not a link, of
     * the current user's, that nobody else may write (with POSIX permissions: neither its group
     * nor others; with access lists: nobody but the user and the system).
     *
     * @throws UnsafeFolder when it is not, naming the file and why
     * @throws IOException when its attributes cannot be read (NoSuchFileException: there is none)
     */
    static void checkOwnFile(Path file, String userName) throws IOException {
        checkOwnFile(file, userName, System.getenv("SystemRoot"));
    }

    /** As {@link #checkOwnFile(Path, String)}, with the Windows folder given (SystemRoot). */
    static void checkOwnFile(Path file, String userName, String systemRoot) throws IOException {
        FileSystem fileSystem = file.getFileSystem();
        UserPrincipal user = lookup(fileSystem.getUserPrincipalLookupService(), userName);
        boolean posix = fileSystem.supportedFileAttributeViews().contains("posix");
        // One read of the file's attributes where one read gives them all.
        BasicFileAttributes attributes = posix
                ? Files.readAttributes(file, PosixFileAttributes.class, LinkOption.NOFOLLOW_LINKS)
                : Files.readAttributes(file, BasicFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
        if (!attributes.isRegularFile()) {
            throw new UnsafeFolder(file, "is not a regular file");
        }
        UserPrincipal owner = posix ? ((PosixFileAttributes) attributes).owner()
                : Files.getOwner(file, LinkOption.NOFOLLOW_LINKS);
        if (!owner.equals(user)) {
            throw new UnsafeFolder(file, "belongs to " + owner.getName() + ", not to "
                    + (user == null ? "this user" : user.getName()));
        }
        if (posix) {
            Set<PosixFilePermission> permissions =
                    ((PosixFileAttributes) attributes).permissions();
            if (permissions.contains(PosixFilePermission.GROUP_WRITE)
                    || permissions.contains(PosixFilePermission.OTHERS_WRITE)) {
                throw new UnsafeFolder(file, "can be written by others ("
                        + PosixFilePermissions.toString(permissions) + ")");
            }
        } else if (fileSystem.supportedFileAttributeViews().contains("acl")) {
            AccessLists.checkFile(file, user, userName, systemRoot);
        }
    }

    /**
     * The checks of access lists (Windows), apart so that a system without them never loads or
     * verifies their code: a class's first use costs a JVM that has just started in proportion
     * to its size.
     */
    static final class AccessLists {
        private AccessLists() {}

        /** The system's accounts and the user: those whose rights on a folder do not matter. */
        static List<UserPrincipal> trusted(Path real, UserPrincipal user, String userName,
                String systemRoot) throws IOException {
            UserPrincipalLookupService lookup =
                    real.getFileSystem().getUserPrincipalLookupService();
            List<UserPrincipal> trusted = new ArrayList<>();
            for (String name : WINDOWS_SYSTEM) {
                UserPrincipal system = lookup(lookup, name);
                if (system != null) {
                    trusted.add(system);
                }
            }
            trusted.addAll(ownersOf(real.getFileSystem(), systemRoot));
            if (user == null) {
                throw new UnsafeFolder(real, "cannot be checked: no account named " + userName);
            }
            trusted.add(user);
            return trusted;
        }

        /** Nobody but the user and the system may write to the file. */
        static void checkFile(Path file, UserPrincipal user, String userName, String systemRoot)
                throws IOException {
            List<UserPrincipal> trusted = trusted(file, user, userName, systemRoot);
            AclFileAttributeView view = Files.getFileAttributeView(file,
                    AclFileAttributeView.class, LinkOption.NOFOLLOW_LINKS);
            for (AclEntry entry : view.getAcl()) {
                if (entry.type() == AclEntryType.ALLOW && !trusted.contains(entry.principal())
                        && !Collections.disjoint(entry.permissions(), AccessRights.WRITING)) {
                    throw new UnsafeFolder(file, "lets " + entry.principal().getName()
                            + " write to it");
                }
            }
        }

        static void checkFolders(Path real, UserPrincipal user, String userName,
                String systemRoot) throws IOException {
            List<UserPrincipal> trusted = trusted(real, user, userName, systemRoot);
            for (Path folder = real; folder != null; folder = folder.getParent()) {
                AclFileAttributeView view = Files.getFileAttributeView(folder,
                        AclFileAttributeView.class, LinkOption.NOFOLLOW_LINKS);
                UserPrincipal owner = view.getOwner();
                boolean extractedInto = folder.equals(real);
                if (extractedInto ? !owner.equals(user) : !trusted.contains(owner)) {
                    throw new UnsafeFolder(folder, "belongs to " + owner.getName() + ", not to "
                            + user.getName() + (extractedInto ? "" : " or the system")
                            + ", who could change who may write there");
                }
                for (AclEntry entry : view.getAcl()) {
                    // The folder's inheritable entries pass to the directory made in it; above, an
                    // entry for what lies below only does not count.
                    if (entry.type() != AclEntryType.ALLOW || trusted.contains(entry.principal())
                            || (!extractedInto
                                    && entry.flags().contains(AclEntryFlag.INHERIT_ONLY))) {
                        continue;
                    }
                    Set<AclEntryPermission> granted = EnumSet.noneOf(AclEntryPermission.class);
                    granted.addAll(entry.permissions());
                    granted.retainAll(extractedInto ? AccessRights.WRITING
                            : AccessRights.REPLACING);
                    if (!granted.isEmpty()) {
                        throw new UnsafeFolder(folder, "lets " + entry.principal().getName() + " "
                                + granted.toString().toLowerCase(java.util.Locale.ROOT)
                                + ", so another user could replace what is written there");
                    }
                }
            }
        }

        /** Those who may take over the Windows folder, whatever their names are here. */
        private static List<UserPrincipal> ownersOf(FileSystem fileSystem, String systemRoot) {
            List<UserPrincipal> owners = new ArrayList<>();
            if (systemRoot == null || systemRoot.isEmpty()) {
                return owners;
            }
            try {
                AclFileAttributeView view = Files.getFileAttributeView(
                        fileSystem.getPath(systemRoot), AclFileAttributeView.class);
                for (AclEntry entry : view == null ? new ArrayList<AclEntry>() : view.getAcl()) {
                    if (entry.type() == AclEntryType.ALLOW
                            && entry.permissions().contains(AclEntryPermission.WRITE_OWNER)) {
                        owners.add(entry.principal());
                    }
                }
            } catch (IOException | RuntimeException e) {
                // The named accounts remain.
            }
            return owners;
        }

    }

    private static UserPrincipal lookup(UserPrincipalLookupService lookup, String name) {
        try {
            return name == null ? null : lookup.lookupPrincipalByName(name);
        } catch (IOException | UnsupportedOperationException e) {
            return null;
        }
    }
}
