package io.velmora;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.net.JarURLConnection;
import java.net.URISyntaxException;
import java.net.URL;
import java.net.URLConnection;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.Arrays;
import java.util.Locale;
import java.util.jar.JarEntry;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

/**
 * The copy of the library velmora.jar carries for this platform: loaded from the user's {@link
 * LibraryCache} when a copy there passes its check; else found, checked against the SHA-256 the
 * jar records beside it and written into that cache, or, where the cache is off or cannot be
 * used, into a private {@link Extraction} and loaded from there. The private copy and its
 * directory go as soon as the library is loaded where the platform allows, so that nothing is
 * left however the JVM ends and nothing waits for its exit holding this class loader.
 */
final class EmbeddedLibrary {
    /** The extraction whose file could not be deleted once loaded (Windows), kept locked. */
    private static Extraction inUse;

    private EmbeddedLibrary() {}

    /**
     * The folder of the jar's library for this operating system and an architecture.
     *
     * @param osArch the value of the system property os.arch
     * @return windows-x86, windows-x64 or linux-x86_64; null for any other platform
     */
    static String platform(String osArch) {
        String arch = osArch.toLowerCase(Locale.ROOT);
        // i386 to i686; no regular expression, whose first use costs a fresh JVM milliseconds.
        boolean x86 = arch.equals("x86") || (arch.length() == 4 && arch.charAt(0) == 'i'
                && arch.charAt(1) >= '3' && arch.charAt(1) <= '6' && arch.endsWith("86"));
        boolean x64 = arch.equals("amd64") || arch.equals("x86_64");
        if (PlatformFacts.WINDOWS) {
            return x86 ? "windows-x86" : x64 ? "windows-x64" : null;
        }
        if (PlatformFacts.LINUX && x64) {
            return "linux-x86_64";
        }
        return null;
    }

    /**
     * Loads the jar's copy.
     *
     * @return false when the jar holds no library for this platform
     * @throws ExtractionFailure when the copy cannot be written or loaded here
     * @throws UnsatisfiedLinkError when the jar's copy is missing its SHA-256 or does not match
     */
    static boolean load() throws ExtractionFailure {
        String platform = platform(System.getProperty("os.arch"));
        if (platform == null) {
            return false;
        }
        String fileName = platform.startsWith("windows") ? "Velmora.dll" : "libVelmora.so";
        String resource = "native/" + platform + "/" + fileName;
        // With the cache on, what it needs is read from the jar file itself where that is one:
        // through the class loader's resource URLs it costs a fresh JVM several milliseconds.
        String folderName = LibraryCache.folderName();
        JarFacts facts = folderName == null ? null : JarFacts.read(resource);
        URL url = null;
        if (facts == null) {
            url = EmbeddedLibrary.class.getResource(resource);
            if (url == null) {
                return false;
            }
        } else if (!facts.holdsLibrary) {
            return false;
        }
        String recorded;
        try {
            byte[] hash = facts != null ? facts.recordedHash
                    : FirstLoad.readResource(resource + ".sha256");
            if (hash == null) {
                throw new UnsatisfiedLinkError("refusing " + where(resource)
                        + ": the jar records no SHA-256 for it");
            }
            recorded = new String(hash, StandardCharsets.US_ASCII).trim();
        } catch (IOException e) {
            throw new UnsatisfiedLinkError("cannot read " + where(resource) + ": " + e);
        }

        String userName = System.getProperty("user.name");
        // (Elsewhere none: loading LoadDiagnoses would cost a fresh JVM a millisecond or two.)
        Charset loadPathCharset = !PlatformFacts.WINDOWS ? null
                : LoadDiagnoses.loadPathCharset(true, System.getProperty("java.version", ""),
                        System.getProperty("sun.jnu.encoding"));
        LibraryCache cache = LibraryCache.of(FileSystems.getDefault(), folderName, recorded,
                fileName, userName, loadPathCharset);
        // A copy found but not loadable here is not written again.
        boolean cached = false;
        if (cache != null) {
            long[] entry = facts != null ? new long[] {facts.size, facts.crc}
                    : FirstLoad.entrySizeAndCrc(url);
            Path copy = cache.find(entry[0], entry[1], recorded);
            if (copy != null) {
                if (loadCached(copy, resource)) {
                    return true;
                }
                cached = true;
            }
        }

        // The rest is the first load of this library by this user (or one with the cache off),
        // paid once: apart, so that a load from the cache never loads or verifies its code.
        return FirstLoad.load(resource, fileName, recorded, cached ? null : cache, userName,
                loadPathCharset);
    }

    /**
     * Loads the cached copy; false when the JVM cannot load it (another class loader of this
     * JVM has loaded that file, or the cache lies on a file system mounted noexec), and a
     * private copy is to be extracted instead.
     */
    private static boolean loadCached(Path file, String resource) {
        try {
            System.load(file.toString());
            return true;
        } catch (UnsatisfiedLinkError e) {
            return false;
        } catch (RuntimeException e) {
            throw NativeLibrary.NativeAccessRefused.orRethrow("cannot load " + file
                    + ", cached from " + where(resource), e);
        }
    }

    /**
     * What the jar file that holds this class records about the library: read with a ZipFile
     * of its own, whose central directory the JDK shares with the class loader's.
     */
    private static final class JarFacts {
        final boolean holdsLibrary;
        final byte[] recordedHash;
        final long size;
        final long crc;

        private JarFacts(boolean holdsLibrary, byte[] recordedHash, long size, long crc) {
            this.holdsLibrary = holdsLibrary;
            this.recordedHash = recordedHash;
            this.size = size;
            this.crc = crc;
        }

        /** Null where this class does not come from a local jar file that can be read so. */
        static JarFacts read(String resource) {
            try {
                URL location = EmbeddedLibrary.class.getProtectionDomain().getCodeSource()
                        .getLocation();
                if (location == null || !location.getProtocol().equals("file")) {
                    return null;
                }
                File jar = new File(location.toURI());
                if (!jar.isFile()) {
                    return null;
                }
                String name = "io/velmora/" + resource;
                try (ZipFile zip = new ZipFile(jar)) {
                    ZipEntry library = zip.getEntry(name);
                    if (library == null) {
                        return new JarFacts(false, null, -1, -1);
                    }
                    ZipEntry hash = zip.getEntry(name + ".sha256");
                    byte[] recorded = null;
                    if (hash != null) {
                        try (InputStream in = zip.getInputStream(hash)) {
                            recorded = readSmall(in);
                        }
                    }
                    return new JarFacts(true, recorded, library.getSize(), library.getCrc());
                }
            } catch (IOException | URISyntaxException | RuntimeException e) {
                return null;
            }
        }

        /** A small entry's bytes (a SHA-256 in hexadecimal and a line end): at most 128. */
        private static byte[] readSmall(InputStream in) throws IOException {
            byte[] bytes = new byte[128];
            int n = 0;
            for (int read; n < bytes.length && (read = in.read(bytes, n, bytes.length - n)) > 0; ) {
                n += read;
            }
            return Arrays.copyOf(bytes, n);
        }
    }

    /** The resource and the jar that holds it, as messages name them. */
    private static String where(String resource) {
        String jar;
        try {
            jar = EmbeddedLibrary.class.getProtectionDomain().getCodeSource().getLocation()
                    .toString();
        } catch (RuntimeException e) {
            jar = "velmora.jar";
        }
        return "io/velmora/" + resource + " in " + jar;
    }

    /** The SHA-256 of the bytes, as 64 lowercase hexadecimal digits. */
    static String sha256(byte[] bytes) {
        return FirstLoad.sha256(bytes);
    }

    /**
     * The first load of the jar's library by this user: read from the jar, checked against its
     * SHA-256, written into the cache or a private extraction, and loaded.
     */
    private static final class FirstLoad {
        private FirstLoad() {}

        /**
         * Loads the jar's copy, written into the cache (null: none, or one whose copy was found
         * but cannot be loaded here) or else into a private extraction.
         */
        static boolean load(String resource, String fileName, String recorded,
                LibraryCache cache, String userName, Charset loadPathCharset)
                throws ExtractionFailure {
            String where = where(resource);
            byte[] library;
            try {
                library = readResource(resource);
                if (library == null) {
                    return false;
                }
            } catch (IOException e) {
                throw new UnsatisfiedLinkError("cannot read " + where + ": " + e);
            }
            String actual = sha256(library);
            if (!actual.equals(recorded)) {
                throw new UnsatisfiedLinkError("refusing " + where + ": its SHA-256 is " + actual
                        + " but the jar records " + recorded + "; the jar has been altered");
            }
            if (cache != null) {
                Path cached = cache.store(library);
                if (cached != null && loadCached(cached, resource)) {
                    return true;
                }
            }

            String setting = System.getProperty(NativeLibrary.TMPDIR_PROPERTY);
            String temporaryName = setting != null && !setting.isEmpty() ? setting
                    : System.getProperty("java.io.tmpdir");
            Extraction extraction = Extraction.extract(FileSystems.getDefault(),
                    temporaryName, fileName, library, userName, loadPathCharset, where);
            Path file = extraction.directory.resolve(fileName);
            try {
                NativeLibrary.loadFile(file, "extracted from " + where);
            } catch (NativeLibrary.NativeAccessRefused e) {
                extraction.remove();
                throw e;
            } catch (UnsatisfiedLinkError e) {
                String cause = LoadDiagnoses.likelyCause(extraction.directory);
                extraction.remove();
                throw new ExtractionFailure(e.getMessage()
                        + (cause == null ? "" : ". " + cause) + "; " + LoadDiagnoses.WAYS_AROUND);
            }
            // A loaded library needs no file on POSIX systems. Windows keeps a loaded DLL's
            // file: its directory stays, locked, until a later load finds it unused.
            extraction.removeStaleBeside();
            Extraction.deleteQuietly(file);
            if (Files.notExists(file, LinkOption.NOFOLLOW_LINKS)) {
                extraction.remove();
            } else {
                EmbeddedLibrary.inUse = extraction;
            }
            return true;
        }

        /**
         * The size and CRC-32 the jar's entry records for a resource, read from the jar's
         * directory without inflating the entry; -1 each where the resource is not in a jar that
         * says.
         */
        static long[] entrySizeAndCrc(URL resource) {
            try {
                URLConnection connection = resource.openConnection();
                if (connection instanceof JarURLConnection) {
                    // The same cached jar file as the class loader's own resource reads use.
                    JarEntry entry = ((JarURLConnection) connection).getJarEntry();
                    if (entry != null) {
                        return new long[] {entry.getSize(), entry.getCrc()};
                    }
                }
            } catch (IOException | RuntimeException e) {
                // Checked by SHA-256 instead.
            }
            return new long[] {-1, -1};
        }

        static byte[] readResource(String name) throws IOException {
            try (InputStream in = EmbeddedLibrary.class.getResourceAsStream(name)) {
                return in == null ? null : readAll(in, 64 * 1024);
            }
        }

        private static byte[] readAll(InputStream in, int bufferBytes) throws IOException {
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            byte[] buffer = new byte[bufferBytes];
            for (int n; (n = in.read(buffer)) > 0; ) {
                out.write(buffer, 0, n);
            }
            return out.toByteArray();
        }

        static String sha256(byte[] bytes) {
            try {
                byte[] digest = MessageDigest.getInstance("SHA-256").digest(bytes);
                StringBuilder hex = new StringBuilder(2 * digest.length);
                for (byte b : digest) {
                    hex.append(Character.forDigit((b >> 4) & 0xf, 16))
                            .append(Character.forDigit(b & 0xf, 16));
                }
                return hex.toString();
            } catch (NoSuchAlgorithmException e) {
                throw new UnsatisfiedLinkError("no SHA-256 to check the library with: " + e);
            }
        }
    }
}
