package io.velmora;

import java.io.IOException;
import java.nio.charset.Charset;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.nio.file.attribute.BasicFileAttributes;
import java.util.List;

/**
 * The explanation of a directory the native library did not list: the library says only that
 * it could not, and this works out what a listing gives instead. The reasons that lie in the string itself come first. Then the directory is read through NIO
 * as the library reads it (see {@link NioListing#list}: nothing but a directory is opened),
 * which tells missing, not a directory, not readable and an I/O error apart. When NIO reads it
 * whole, the library lists it again: a directory made, removed or replaced between the calls
 * is then listed, or accounted for afresh.
 *
 * <p>The library says nothing of why a call failed, and a path can be missing or name a file for
 * a moment between two readings of it (a link made again, a directory swapped with a file),
 * which no reading before and after the call sees. So a failure is taken for the directory's own
 * only when it holds round after round: in each the library fails while the same directory
 * stands at the path before and after its call and NIO reads it whole. Then it is "could not
 * be read to its end". A round in which the path changed ends the doubt the other way: the
 * directory is not failing to be read, it is being replaced, and NIO's whole listing of one
 * directory, read in that round, is the listing.
 */
final class FailureExplanation {
    /**
     * Rounds in which the library must fail on the same directory NIO reads whole before that
     * is its answer. A path that is missing or a file for a moment (a link made again in a
     * loop, a directory swapped with a file) passes a round only when the library's call falls
     * on such a moment and the three readings around it do not; a failure of the directory's
     * own fails in every round, at once.
     */
    private static final int ROUNDS = 16;

    private FailureExplanation() {}

    /**
     * The listing of a directory the native library failed to list once: the entries, when a
     * second native call or NIO lists it, else the exception that says why not.
     *
     * @param path the path given to the listing, or null when the string names it
     */
    static List<DirectoryEntry> explain(String directory, Path path) throws IOException {
        if (directory.indexOf('\0') >= 0) {
            throw new FileSystemException(directory, null, "the path holds a NUL character");
        }
        Charset charset = Listing.platformCharset();
        boolean encodable = charset.newEncoder().canEncode(directory);
        Path named = path;
        if (named == null) {
            try {
                named = PlatformPaths.pathOf(directory);
            } catch (InvalidPathException e) {
                // The library takes no string with a character its code page cannot hold
                // exactly (an unpaired surrogate in any): a '?' in its place would be a
                // wildcard of the search.
                throw new FileSystemException(directory, null, encodable
                        ? "the path cannot be named on this platform: " + e.getReason()
                        : "the path holds characters that " + charset
                                + ", the platform's encoding, cannot represent");
            }
        }
        if (!encodable) {
            // A name outside the ANSI code page on Windows, where NIO's paths are UTF-16.
            return NioListing.list(directory, named);
        }
        int bytes = directory.getBytes(charset).length;
        if (bytes > Listing.MAX_DIRECTORY_BYTES) {
            throw new FileSystemException(directory, null, "the path is too long: " + bytes
                    + " bytes, the listing takes at most " + Listing.MAX_DIRECTORY_BYTES);
        }
        for (int round = 0; round < ROUNDS; round++) {
            BasicFileAttributes before = identity(named);
            List<DirectoryEntry> nio = NioListing.list(directory, named);  // NIO's account
            Object[] raw = VelmoraClass.listFilesNative(directory);
            if (raw != null) {
                return Listing.entries(directory, path, raw);
            }
            BasicFileAttributes after = identity(named);
            if (before == null || after == null || !sameDirectory(before, after)) {
                return nio;
            }
        }
        throw new FileSystemException(directory, null,
                "the directory could not be read to its end");
    }

    /** The directory's attributes, or null when they cannot be read now. */
    private static BasicFileAttributes identity(Path path) {
        try {
            return Files.readAttributes(path, BasicFileAttributes.class);
        } catch (IOException e) {
            return null;
        }
    }

    /**
     * Whether two readings of a path's attributes are of the same directory: the same file key
     * (device and inode; Windows has none) and creation time. A directory removed and made again
     * differs in one of them.
     */
    private static boolean sameDirectory(BasicFileAttributes a, BasicFileAttributes b) {
        Object key = a.fileKey();
        return a.isDirectory() && b.isDirectory() && (key == null || key.equals(b.fileKey()))
                && a.creationTime().equals(b.creationTime());
    }
}
