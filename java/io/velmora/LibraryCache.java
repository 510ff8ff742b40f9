package io.velmora;

import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.channels.SeekableByteChannel;
import java.nio.charset.Charset;
import java.nio.file.DirectoryStream;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.FileSystem;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.OpenOption;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.FileAttribute;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.concurrent.ThreadLocalRandom;
import java.util.concurrent.TimeUnit;
import java.util.zip.CRC32;

/**
 * The per-user cache of the jar's library: one copy per library, FOLDER/SHA256/FILE, written
 * once and loaded by every later JVM of the user without extracting or hashing again.
 *
 * <p>Nothing in it is trusted by its name alone. The folder named by the SHA-256 must pass
 * {@link SafeFolders#check}, so that no other user can rename, replace or write anything in it
 * or on the way to it, and the copy must be a regular file of the user's that nobody else may
 * write, of the size and CRC-32 that the jar's own entry for the library records. The copy's
 * SHA-256 is computed when it is written, from the jar's bytes; a JVM that finds it checks the
 * size and CRC-32 instead, which cost a fraction of a millisecond where SHA-256 costs tens of
 * milliseconds in a JVM that has just started, and which only the user (or root) could forge,
 * who could as well change the JVM. Between that check and System.load nobody but the user can
 * change the file, since the folder is the user's alone; that is what the folder check is for.
 *
 * <p>A copy is written to a new temporary file beside the final name and moved onto it in one
 * step, so a JVM never sees a half-written copy, and JVMs that write at the same time each move a
 * whole copy of the same bytes. A JVM killed while writing leaves its temporary file, which a
 * later load removes once it is older than a minute. A copy that fails the check is replaced in
 * the same way; where that cannot be done the caller extracts a private copy as before.
 */
final class LibraryCache {
    /** The end of the names of copies being written; the name starts with the file's. */
    static final String TEMPORARY_SUFFIX = ".tmp";

    /** A temporary file younger than this may still be being written by another JVM. */
    private static final long STALE_AFTER_MILLIS = TimeUnit.MINUTES.toMillis(1);

    /** No library of ours is near this size; a larger file is not read to be checked. */
    private static final long LARGEST = 64L << 20;

    private final Path directory;
    private final String fileName;
    private final String userName;

    private LibraryCache(Path directory, String fileName, String userName) {
        this.directory = directory;
        this.fileName = fileName;
        this.userName = userName;
    }

    /**
     * The cache of this library for this user: under the folder {@link #folderName} gives, the
     * directory named by the library's SHA-256.
     *
     * @param sha256 the SHA-256 the jar records for the library
     * @param loadPathCharset the charset the path must be representable in (see {@link
     *     LoadDiagnoses#loadPathCharset}), or null
     * @return null when the cache is off, there is no such folder, the name is no SHA-256, or
     *     this JVM could not hand the copy's path to the platform
     */
    static LibraryCache of(FileSystem fileSystem, String folderName, String sha256,
            String fileName, String userName, Charset loadPathCharset) {
        if (folderName == null || !isSha256(sha256)) {
            return null;
        }
        try {
            Path folder = fileSystem.getPath(folderName);
            if (!folder.isAbsolute() || (loadPathCharset != null && !loadPathCharset.newEncoder()
                    .canEncode(folder.resolve(sha256).resolve(fileName).toString()))) {
                return null;
            }
            return new LibraryCache(folder.resolve(sha256), fileName, userName);
        } catch (InvalidPathException e) {
            return null;
        }
    }

    /** 64 lowercase hexadecimal digits: a directory's name, and no way out of the folder. */
    private static boolean isSha256(String name) {
        if (name.length() != 64) {
            return false;
        }
        for (int i = 0; i < name.length(); i++) {
            char c = name.charAt(i);
            if ((c < '0' || c > '9') && (c < 'a' || c > 'f')) {
                return false;
            }
        }
        return true;
    }

    /**
     * The cache folder: the one named by -Dvelmora.cachedir; else on Windows
     * %LOCALAPPDATA%\velmora; elsewhere $XDG_CACHE_HOME/velmora where that is an absolute path,
     * else ~/.cache/velmora. Null when -Dvelmora.library.cache=false or there is none of these.
     */
    static String folderName(boolean windows, String cacheSetting, String named,
            String xdgCacheHome, String localAppData, String userHome) {
        if (cacheSetting != null && cacheSetting.trim().equalsIgnoreCase("false")) {
            return null;
        }
        if (named != null && !named.isEmpty()) {
            return named;
        }
        if (windows) {
            return localAppData == null || localAppData.isEmpty() ? null
                    : localAppData + "\\velmora";
        }
        if (xdgCacheHome != null && xdgCacheHome.startsWith("/")) {
            return xdgCacheHome + "/velmora";
        }
        return userHome == null || !userHome.startsWith("/") ? null : userHome + "/.cache/velmora";
    }

    /** The folder of this JVM's settings and environment, or null. */
    static String folderName() {
        return folderName(PlatformFacts.WINDOWS,
                System.getProperty(NativeLibrary.CACHE_PROPERTY),
                System.getProperty(NativeLibrary.CACHEDIR_PROPERTY),
                System.getenv("XDG_CACHE_HOME"),
                System.getenv("LOCALAPPDATA"), System.getProperty("user.home"));
    }

    /**
     * The cached copy, when there is one that passes the check, and the directory's stale
     * temporary files removed.
     *
     * @param size the library's size, as the jar's entry records it, or -1
     * @param crc the library's CRC-32, as the jar's entry records it, or -1
     * @param sha256 the library's SHA-256, checked instead where the entry records no CRC-32
     * @return the file to load, or null
     */
    Path find(long size, long crc, String sha256) {
        Path real;
        try {
            real = SafeFolders.check(directory, userName);
        } catch (IOException | RuntimeException e) {
            return null;
        }
        removeStaleTemporaries(real);
        Path file = real.resolve(fileName);
        try {
            SafeFolders.checkOwnFile(file, userName);
            if (size >= 0 && crc >= 0) {
                return crc32(file, size) == crc ? file : null;
            }
            byte[] bytes = Writing.read(file);
            return bytes != null && EmbeddedLibrary.sha256(bytes).equals(sha256) ? file : null;
        } catch (IOException | RuntimeException e) {
            return null;
        }
    }

    /**
     * The file's CRC-32, or -1 when its size is not the one expected. Read in small pieces: one
     * read of the whole file costs a fresh JVM more than reading and summing it piece by piece
     * (the stream's native read takes a buffer as large as the request from the C heap).
     */
    private static long crc32(Path file, long size) throws IOException {
        if (Files.size(file) != size) {
            return -1;
        }
        CRC32 crc = new CRC32();
        byte[] buffer = new byte[16 * 1024];
        long total = 0;
        try (InputStream in = open(file)) {
            for (int n; (n = in.read(buffer)) > 0; ) {
                crc.update(buffer, 0, n);
                total += n;
                if (total > size) {
                    return -1;
                }
            }
        }
        return total == size ? crc.getValue() : -1;
    }

    /**
     * Writes the library's bytes, already checked against its SHA-256, as the cached copy: into
     * a new temporary file in the directory, then moved onto the copy's name in one step (a copy
     * that failed the check is replaced so). The folders are made where missing, the current
     * user's alone, and checked.
     *
     * @return the file to load, or null when the copy cannot be written here
     */
    Path store(byte[] library) {
        return Writing.store(this, library);
    }

    /**
     * A stream of the file. java.io's costs a fresh JVM no classes it has not loaded already;
     * that it would follow a link matters not, since the file was just found to be none and only
     * the user can change the folder (and System.load follows links in any case).
     */
    private static InputStream open(Path file) throws IOException {
        return file.getFileSystem() == FileSystems.getDefault()
                ? new FileInputStream(file.toFile()) : Files.newInputStream(file);
    }

    /**
     * Removes the temporary files that JVMs killed while writing left: this file's name, a
     * random part and the suffix, not a directory, older than a minute. Only the user can make
     * entries in this directory; deleting a link deletes the link.
     */
    private void removeStaleTemporaries(Path real) {
        long before = System.currentTimeMillis() - STALE_AFTER_MILLIS;
        // java.io's listing: a directory stream's classes cost a fresh JVM a millisecond.
        List<String> names = new ArrayList<>();
        try {
            if (real.getFileSystem() == FileSystems.getDefault()) {
                String[] listed = real.toFile().list();
                names.addAll(Arrays.asList(listed == null ? new String[0] : listed));
            } else {
                try (DirectoryStream<Path> entries = Files.newDirectoryStream(real)) {
                    for (Path entry : entries) {
                        names.add(entry.getFileName().toString());
                    }
                }
            }
        } catch (IOException | RuntimeException e) {
            return;
        }
        for (String name : names) {
            if (!name.startsWith(fileName + ".") || !name.endsWith(TEMPORARY_SUFFIX)) {
                continue;
            }
            Path entry = real.resolve(name);
            try {
                BasicFileAttributes attributes = Files.readAttributes(entry,
                        BasicFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
                if (!attributes.isDirectory()
                        && attributes.lastModifiedTime().toMillis() < before) {
                    Files.deleteIfExists(entry);
                }
            } catch (IOException | RuntimeException e) {
                // Gone already, or left for a later load.
            }
        }
    }

    /**
     * Writing a copy, and reading one whole: apart, so that a JVM that finds its copy checked by
     * size and CRC-32 never loads or verifies this code (a class's first use costs a JVM that has
     * just started in proportion to its size).
     */
    private static final class Writing {
        private Writing() {}

        static Path store(LibraryCache cache, byte[] library) {
            Path real;
            try {
                real = makeDirectory(cache);
            } catch (IOException | RuntimeException e) {
                return null;
            }
            cache.removeStaleTemporaries(real);
            Path temporary = null;
            try {
                temporary = writeTemporary(real, cache.fileName, library);
                Path file = real.resolve(cache.fileName);
                // (An atomic move replaces the file on POSIX systems and Windows alike; the second
                // option says so to providers that ask.)
                Files.move(temporary, file, StandardCopyOption.ATOMIC_MOVE,
                        StandardCopyOption.REPLACE_EXISTING);
                return file;
            } catch (IOException | RuntimeException e) {
                // Cannot be written or moved here (on Windows: the bad copy is loaded elsewhere).
                if (temporary != null) {
                    Extraction.deleteQuietly(temporary);
                }
                return null;
            }
        }

        /**
         * The directory, made with any folder missing on the way to it: each new one the user's
         * alone. The nearest folder that exists is checked before anything is made in it, and the
         * directory itself after.
         */
        private static Path makeDirectory(LibraryCache cache) throws IOException {
            List<Path> missing = new ArrayList<>();
            Path existing = cache.directory;
            while (existing != null && Files.notExists(existing, LinkOption.NOFOLLOW_LINKS)) {
                missing.add(0, existing);
                existing = existing.getParent();
            }
            if (existing == null) {
                throw new NoSuchFileException(cache.directory.toString());
            }
            Path made = SafeFolders.check(existing, cache.userName);
            for (Path folder : missing) {
                made = made.resolve(folder.getFileName().toString());
                try {
                    Files.createDirectory(made, Extraction.privateDirectory(made.getParent(),
                            cache.userName));
                } catch (FileAlreadyExistsException e) {
                    // Made by another JVM at the same time: checked below like any other.
                }
            }
            return SafeFolders.check(cache.directory, cache.userName);
        }

        private static Path writeTemporary(Path real, String fileName, byte[] library)
                throws IOException {
            FileAttribute<?>[] ownerOnly = real.getFileSystem().supportedFileAttributeViews()
                    .contains("posix") ? new FileAttribute<?>[] {PosixFilePermissions
                            .asFileAttribute(PosixFilePermissions.fromString("rw-------"))}
                    : new FileAttribute<?>[0];
            for (int attempt = 0; ; attempt++) {
                Path temporary = real.resolve(fileName + "." + Long.toHexString(ThreadLocalRandom
                        .current().nextLong() & Long.MAX_VALUE) + TEMPORARY_SUFFIX);
                SeekableByteChannel channel;
                try {
                    channel = Files.newByteChannel(temporary, new HashSet<OpenOption>(Arrays.asList(
                            StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE)), ownerOnly);
                } catch (FileAlreadyExistsException e) {
                    if (attempt < 10) {
                        continue;
                    }
                    throw e;
                }
                // Not forced to the disk: a copy a crash leaves damaged fails the check and is
                // written again.
                try (SeekableByteChannel out = channel) {
                    ByteBuffer bytes = ByteBuffer.wrap(library);
                    while (bytes.hasRemaining()) {
                        out.write(bytes);
                    }
                } catch (IOException | RuntimeException e) {
                    Extraction.deleteQuietly(temporary);
                    throw e;
                }
                return temporary;
            }
        }

        /** The file's bytes, or null when it is larger than any library of ours. */
        static byte[] read(Path file) throws IOException {
            long actual = Files.size(file);
            if (actual > LARGEST) {
                return null;
            }
            byte[] bytes = new byte[(int) actual];
            try (InputStream in = open(file)) {
                int n = 0;
                for (int read; n < bytes.length
                        && (read = in.read(bytes, n, bytes.length - n)) > 0; ) {
                    n += read;
                }
                return n == bytes.length && in.read() < 0 ? bytes : null;
            }
        }
    }
}
