package io.velmora;

import java.io.IOException;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.channels.OverlappingFileLockException;
import java.nio.channels.SeekableByteChannel;
import java.nio.charset.Charset;
import java.nio.file.DirectoryStream;
import java.nio.file.FileStore;
import java.nio.file.FileSystem;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.OpenOption;
import java.nio.file.Path;
import java.nio.file.SecureDirectoryStream;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.AclEntry;
import java.nio.file.attribute.AclEntryFlag;
import java.nio.file.attribute.AclEntryPermission;
import java.nio.file.attribute.AclEntryType;
import java.nio.file.attribute.AclFileAttributeView;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.FileAttribute;
import java.nio.file.attribute.PosixFileAttributeView;
import java.nio.file.attribute.PosixFileAttributes;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.nio.file.attribute.UserPrincipal;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.EnumSet;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.TimeUnit;

/**
 * A private directory the jar's library is written into, and the lock on a file in it that
 * marks it in use while the library is loaded from it. On Linux it is gone again as soon as the
 * library is loaded; on Windows, where a loaded DLL cannot be deleted, it stays locked, and a
 * later load removes it once no JVM holds the lock.
 */
final class Extraction {
    /** The start of the names of extraction directories, by which stale ones are recognised. */
    static final String DIRECTORY_PREFIX = "velmora-native-";

    /** Held locked while in use: a directory whose lock can be taken is not in use. */
    static final String LOCK_FILE = "in-use.lock";

    /** A directory younger than this may still be being set up by another JVM. */
    private static final long STALE_AFTER_MILLIS = TimeUnit.MINUTES.toMillis(1);

    final Path directory;
    private final FileChannel lockChannel;
    private final FileLock lock;

    private Extraction(Path directory, FileChannel lockChannel, FileLock lock) {
        this.directory = directory;
        this.lockChannel = lockChannel;
        this.lock = lock;
    }

    /**
     * Writes the library into a new private directory under the folder named temporary of the
     * file system given, and returns that extraction, locked as in use. Nothing is written where
     * the library could not be loaded from or kept private: the folder must pass {@link
     * SafeFolders#check}, and the directory is made under its real path.
     *
     * @param loadPathCharset the charset the path must be representable in (see {@link
     *     LoadDiagnoses#loadPathCharset}), or null
     * @param where the library's place in the jar, for messages
     */
    static Extraction extract(FileSystem fileSystem, String temporaryName, String fileName,
            byte[] library, String userName, Charset loadPathCharset, String where)
            throws ExtractionFailure {
        Path temporary;
        try {
            temporary = fileSystem.getPath(temporaryName).toAbsolutePath();
        } catch (InvalidPathException e) {
            throw new ExtractionFailure("cannot extract " + where + " to " + temporaryName
                    + ": not a path: " + e.getReason() + "; " + LoadDiagnoses.WAYS_AROUND);
        }
        try {
            temporary = SafeFolders.check(temporary, userName);
        } catch (SafeFolders.UnsafeFolder e) {
            throw new ExtractionFailure("cannot extract " + where + " to " + temporary
                    + ": " + e.getMessage() + "; " + LoadDiagnoses.WAYS_AROUND);
        } catch (IOException | RuntimeException e) {
            throw new ExtractionFailure("cannot extract " + where + ": no private directory in "
                    + temporary + ": " + e + "; " + LoadDiagnoses.WAYS_AROUND);
        }
        // The directory's own name is ASCII, so the folder and file name decide.
        String probe = temporary.resolve(DIRECTORY_PREFIX + "0").resolve(fileName).toString();
        if (loadPathCharset != null && !loadPathCharset.newEncoder().canEncode(probe)) {
            throw new ExtractionFailure("cannot extract " + where + " to " + temporary
                    + ": this JVM hands the path of a library to Windows in " + loadPathCharset
                    + " (sun.jnu.encoding), which cannot represent this folder's name, so the"
                    + " copy could not be loaded; " + LoadDiagnoses.WAYS_AROUND);
        }
        Extraction extraction;
        try {
            extraction = create(temporary, userName);
        } catch (IOException | UnsupportedOperationException e) {
            // (A file system that cannot give a new directory its access list at once.)
            throw new ExtractionFailure("cannot extract " + where + ": no private directory in "
                    + temporary + ": " + e + "; " + LoadDiagnoses.WAYS_AROUND);
        }
        Path file = extraction.directory.resolve(fileName);
        try {
            Files.write(file, library, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE);
        } catch (IOException e) {
            extraction.remove();
            throw new ExtractionFailure("cannot extract " + where + " to " + file + ": " + e
                    + "; " + LoadDiagnoses.WAYS_AROUND);
        }
        return extraction;
    }

    static Extraction create(Path temporary, String userName) throws IOException {
        Path directory = createPrivateDirectory(temporary, userName);
        Path lockFile = directory.resolve(LOCK_FILE);
        FileChannel channel = null;
        try {
            channel = FileChannel.open(lockFile, StandardOpenOption.CREATE_NEW,
                    StandardOpenOption.WRITE);
            return new Extraction(directory, channel, channel.lock());
        } catch (IOException | RuntimeException e) {
            if (channel != null) {
                channel.close();
            }
            deleteQuietly(lockFile);
            deleteQuietly(directory);
            throw e;
        }
    }

    /** Unlocks and deletes what it can; what is still in use stays for a later run. */
    synchronized void remove() {
        try {
            lock.release();
            lockChannel.close();
        } catch (IOException e) {
            // Closing the channel releases the lock in any case.
        }
        deleteContents(directory);
        deleteQuietly(directory);
    }

    /**
     * Removes the extraction directories of earlier runs that no process holds any longer: those
     * of the same owner as this extraction's, older than a minute, whose lock can be taken or
     * that have no lock. Nothing is followed: a link, a junction or anything but a directory of
     * this owner is left alone, and so is a lock that is not a regular file (a FIFO would block
     * the open). The folder has passed {@link SafeFolders#check}, so no other user can replace
     * an entry of this owner between its check and its use.
     */
    void removeStaleBeside() {
        removeStaleBeside(directory);
    }

    /** As {@link #removeStaleBeside()}, beside any directory of this user's. */
    static void removeStaleBeside(Path directory) {
        UserPrincipal owner;
        try {
            owner = Files.getOwner(directory, LinkOption.NOFOLLOW_LINKS);
        } catch (IOException | UnsupportedOperationException e) {
            return;
        }
        long before = System.currentTimeMillis() - STALE_AFTER_MILLIS;
        Path parent = directory.getParent();
        try (DirectoryStream<Path> entries = Files.newDirectoryStream(parent)) {
            if (entries instanceof SecureDirectoryStream && parent.getFileSystem()
                    .supportedFileAttributeViews().contains("posix")) {
                removeStale((SecureDirectoryStream<Path>) entries, directory, owner, before);
            } else {
                removeStale(entries, directory, owner, before);
            }
        } catch (IOException | RuntimeException e) {
            // Cleaning up after earlier runs is a courtesy; the load has succeeded.
        }
    }

    /**
     * Through a directory stream that opens entries relative to itself (Linux): each candidate
     * is opened without following a link, and what was opened decides.
     */
    private static void removeStale(SecureDirectoryStream<Path> entries, Path directory,
            UserPrincipal owner, long before) {
        for (Path name : staleNames(entries, directory)) {
            try {
                PosixFileAttributes seen = entries.getFileAttributeView(name,
                        PosixFileAttributeView.class, LinkOption.NOFOLLOW_LINKS).readAttributes();
                if (!isPrivateDirectory(seen, owner, before)) {
                    continue;
                }
                try (SecureDirectoryStream<Path> candidate =
                        entries.newDirectoryStream(name, LinkOption.NOFOLLOW_LINKS)) {
                    PosixFileAttributes opened = candidate
                            .getFileAttributeView(PosixFileAttributeView.class).readAttributes();
                    if (!isPrivateDirectory(opened, owner, before) || (opened.fileKey() != null
                            && !opened.fileKey().equals(seen.fileKey()))
                            || !isUnused(candidate, directory, owner)) {
                        continue;
                    }
                    for (Path file : staleNames(candidate, "")) {
                        try {
                            candidate.deleteFile(file);
                        } catch (IOException e) {
                            // Left for a later run.
                        }
                    }
                }
                entries.deleteDirectory(name);
            } catch (IOException | RuntimeException e) {
                // Somebody else's, in use or half gone: leave it.
            }
        }
    }

    private static boolean isPrivateDirectory(PosixFileAttributes attributes,
            UserPrincipal owner, long before) {
        Set<PosixFilePermission> permissions = attributes.permissions();
        return attributes.isDirectory() && owner.equals(attributes.owner())
                && !permissions.contains(PosixFilePermission.GROUP_WRITE)
                && !permissions.contains(PosixFilePermission.OTHERS_WRITE)
                && attributes.lastModifiedTime().toMillis() < before;
    }

    /** Whether the lock in the opened directory can be taken, or there is none. */
    private static boolean isUnused(SecureDirectoryStream<Path> candidate, Path directory,
            UserPrincipal owner) throws IOException {
        Path lockName = directory.getFileSystem().getPath(LOCK_FILE);
        PosixFileAttributes lockFile;
        try {
            lockFile = candidate.getFileAttributeView(lockName,
                    PosixFileAttributeView.class, LinkOption.NOFOLLOW_LINKS).readAttributes();
        } catch (NoSuchFileException e) {
            return true;
        }
        if (!lockFile.isRegularFile() || !owner.equals(lockFile.owner())) {
            return false;
        }
        try (SeekableByteChannel channel = candidate.newByteChannel(lockName,
                new HashSet<OpenOption>(Arrays.asList(StandardOpenOption.WRITE,
                        LinkOption.NOFOLLOW_LINKS)))) {
            return channel instanceof FileChannel && isUnlocked((FileChannel) channel);
        }
    }

    /**
     * By path, where no such stream is given (Windows): a junction or a link is neither entered
     * nor followed, and only what it is itself is read.
     */
    private static void removeStale(DirectoryStream<Path> entries, Path directory,
            UserPrincipal owner, long before) {
        for (Path name : staleNames(entries, directory)) {
            Path candidate = directory.getParent().resolve(name);
            try {
                BasicFileAttributes attributes = Files.readAttributes(candidate,
                        BasicFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
                // A junction is a directory that is also "other": a reparse point.
                if (!attributes.isDirectory() || attributes.isOther()
                        || attributes.isSymbolicLink()
                        || !owner.equals(Files.getOwner(candidate, LinkOption.NOFOLLOW_LINKS))
                        || attributes.lastModifiedTime().toMillis() >= before) {
                    continue;
                }
                Path lockFile = candidate.resolve(LOCK_FILE);
                BasicFileAttributes lock = lockAttributes(lockFile);
                if (lock != null) {
                    if (!lock.isRegularFile()) {
                        continue;
                    }
                    try (FileChannel channel = FileChannel.open(lockFile,
                            StandardOpenOption.WRITE, LinkOption.NOFOLLOW_LINKS)) {
                        if (!isUnlocked(channel)) {
                            continue;
                        }
                    }
                }
                // Deleting a link or a junction deletes it, not what it leads to.
                deleteContents(candidate);
                Files.delete(candidate);
            } catch (IOException | RuntimeException e) {
                // Somebody else's, in use or half gone: leave it.
            }
        }
    }

    private static BasicFileAttributes lockAttributes(Path lockFile) throws IOException {
        try {
            return Files.readAttributes(lockFile, BasicFileAttributes.class,
                    LinkOption.NOFOLLOW_LINKS);
        } catch (NoSuchFileException e) {
            return null;
        }
    }

    /** The names beside this extraction's that start with the prefix, read before any goes. */
    private static List<Path> staleNames(DirectoryStream<Path> entries, Path directory) {
        List<Path> names = staleNames(entries, DIRECTORY_PREFIX);
        names.remove(directory.getFileName());
        return names;
    }

    private static List<Path> staleNames(DirectoryStream<Path> entries, String prefix) {
        List<Path> names = new ArrayList<>();
        for (Path entry : entries) {
            Path name = entry.getFileName();
            if (name != null && name.toString().startsWith(prefix)) {
                names.add(name);
            }
        }
        return names;
    }

    private static boolean isUnlocked(FileChannel channel) throws IOException {
        FileLock lock;
        try {
            lock = channel.tryLock();
        } catch (OverlappingFileLockException e) {
            return false;  // held by this JVM, for another class loader's copy
        }
        if (lock == null) {
            return false;  // held by a running process
        }
        lock.release();
        return true;
    }

    static void deleteQuietly(Path file) {
        try {
            Files.deleteIfExists(file);
        } catch (IOException e) {
            // In use (a loaded DLL on Windows): a later attempt removes it.
        }
    }

    private static void deleteContents(Path directory) {
        try (DirectoryStream<Path> files = Files.newDirectoryStream(directory)) {
            for (Path file : files) {
                deleteQuietly(file);
            }
        } catch (IOException e) {
            // Nothing more to delete here.
        }
    }

    /**
     * A new directory that only the current user may read, write or enter, created so: with
     * permissions rwx------ where the file system has POSIX permissions; elsewhere (Windows)
     * with an access list of one entry giving the current user full access, so that it is never
     * open to others, not even for a moment. That user is looked up by name: the owner of a new
     * directory can be the Administrators group rather than the user. A file system without
     * access lists (FAT, exFAT, some network drives) is refused, since any user could replace
     * the library there.
     */
    private static Path createPrivateDirectory(Path temporary, String userName)
            throws IOException {
        return Files.createTempDirectory(temporary, DIRECTORY_PREFIX,
                privateDirectory(temporary, userName));
    }

    /**
     * The attribute that makes a new directory in the folder given the current user's alone from
     * its creation (see {@link #createPrivateDirectory}).
     *
     * @throws IOException when the folder's file system has neither POSIX permissions nor access
     *     lists
     */
    static FileAttribute<?> privateDirectory(Path folder, String userName) throws IOException {
        FileSystem fileSystem = folder.getFileSystem();
        if (fileSystem.supportedFileAttributeViews().contains("posix")) {
            return PosixFilePermissions.asFileAttribute(
                    PosixFilePermissions.fromString("rwx------"));
        }
        FileStore store = Files.getFileStore(folder);
        if (!store.supportsFileAttributeView(AclFileAttributeView.class)) {
            throw new IOException(folder + " is on a file system without access lists ("
                    + store.type() + "), where other users could replace the library");
        }
        final List<AclEntry> userOnly = userOnly(
                fileSystem.getUserPrincipalLookupService().lookupPrincipalByName(userName));
        return new FileAttribute<List<AclEntry>>() {
            @Override
            public String name() {
                return "acl:acl";
            }

            @Override
            public List<AclEntry> value() {
                return userOnly;
            }
        };
    }

    /** The access list of a private directory: the user, full access, passed on to its files. */
    static List<AclEntry> userOnly(UserPrincipal user) {
        return Collections.singletonList(AclEntry.newBuilder().setType(AclEntryType.ALLOW)
                .setPrincipal(user).setPermissions(EnumSet.allOf(AclEntryPermission.class))
                .setFlags(AclEntryFlag.FILE_INHERIT, AclEntryFlag.DIRECTORY_INHERIT).build());
    }
}
