package io.velmora;

import java.io.IOException;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.channels.OverlappingFileLockException;
import java.nio.charset.Charset;
import java.nio.file.DirectoryStream;
import java.nio.file.FileStore;
import java.nio.file.FileSystem;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.AclEntry;
import java.nio.file.attribute.AclEntryFlag;
import java.nio.file.attribute.AclEntryPermission;
import java.nio.file.attribute.AclEntryType;
import java.nio.file.attribute.AclFileAttributeView;
import java.nio.file.attribute.PosixFilePermissions;
import java.nio.file.attribute.UserPrincipal;
import java.util.Collections;
import java.util.EnumSet;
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
     * the library could not be loaded from or kept private.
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
        } catch (IOException e) {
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
     * that have no lock.
     */
    void removeStaleBeside() {
        UserPrincipal owner;
        try {
            owner = Files.getOwner(directory);
        } catch (IOException | UnsupportedOperationException e) {
            return;
        }
        long before = System.currentTimeMillis() - STALE_AFTER_MILLIS;
        try (DirectoryStream<Path> candidates =
                Files.newDirectoryStream(directory.getParent(), DIRECTORY_PREFIX + "*")) {
            for (Path candidate : candidates) {
                try {
                    if (!candidate.equals(directory)
                            && Files.isDirectory(candidate, LinkOption.NOFOLLOW_LINKS)
                            && owner.equals(Files.getOwner(candidate))
                            && Files.getLastModifiedTime(candidate).toMillis() < before) {
                        removeIfUnused(candidate);
                    }
                } catch (IOException | RuntimeException e) {
                    // Somebody else's, in use or half gone: leave it.
                }
            }
        } catch (IOException e) {
            // Cleaning up after earlier runs is a courtesy; the load has succeeded.
        }
    }

    static void removeIfUnused(Path directory) throws IOException {
        Path lockFile = directory.resolve(LOCK_FILE);
        if (Files.exists(lockFile, LinkOption.NOFOLLOW_LINKS)) {
            try (FileChannel channel = FileChannel.open(lockFile, StandardOpenOption.WRITE)) {
                FileLock lock;
                try {
                    lock = channel.tryLock();
                } catch (OverlappingFileLockException e) {
                    return;  // held by this JVM, for another class loader's copy
                }
                if (lock == null) {
                    return;  // held by a running process
                }
                lock.release();
            }
        }
        deleteContents(directory);
        Files.delete(directory);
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
     * A new directory that only the current user may read, write or enter: created with
     * permissions rwx------ where the file system has POSIX permissions; elsewhere (Windows) its
     * access list is replaced, before anything is written into it, by one entry giving the
     * current user full access. That user is looked up by name: the owner of a new directory can
     * be the Administrators group rather than the user. A file system without access lists
     * (FAT, exFAT, some network drives) is refused, since any user could replace the library
     * there.
     */
    private static Path createPrivateDirectory(Path temporary, String userName)
            throws IOException {
        FileSystem fileSystem = temporary.getFileSystem();
        if (fileSystem.supportedFileAttributeViews().contains("posix")) {
            return Files.createTempDirectory(temporary, DIRECTORY_PREFIX,
                    PosixFilePermissions.asFileAttribute(
                            PosixFilePermissions.fromString("rwx------")));
        }
        FileStore store = Files.getFileStore(temporary);
        if (!store.supportsFileAttributeView(AclFileAttributeView.class)) {
            throw new IOException(temporary + " is on a file system without access lists ("
                    + store.type() + "), where other users could replace the library");
        }
        UserPrincipal user =
                fileSystem.getUserPrincipalLookupService().lookupPrincipalByName(userName);
        Path directory = Files.createTempDirectory(temporary, DIRECTORY_PREFIX);
        try {
            AclFileAttributeView acl =
                    Files.getFileAttributeView(directory, AclFileAttributeView.class);
            if (acl == null) {
                throw new IOException("no way to make " + directory + " private");
            }
            AclEntry userOnly = AclEntry.newBuilder().setType(AclEntryType.ALLOW)
                    .setPrincipal(user).setPermissions(EnumSet.allOf(AclEntryPermission.class))
                    .setFlags(AclEntryFlag.FILE_INHERIT, AclEntryFlag.DIRECTORY_INHERIT).build();
            acl.setAcl(Collections.singletonList(userOnly));
            return directory;
        } catch (IOException | RuntimeException e) {
            deleteQuietly(directory);
            throw e;
        }
    }
}
