package io.velmora;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.channels.OverlappingFileLockException;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.charset.Charset;
import java.nio.file.FileStore;
import java.nio.file.FileSystem;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.AclEntry;
import java.nio.file.attribute.AclEntryFlag;
import java.nio.file.attribute.AclEntryPermission;
import java.nio.file.attribute.AclEntryType;
import java.nio.file.attribute.AclFileAttributeView;
import java.nio.file.attribute.PosixFilePermissions;
import java.nio.file.attribute.UserPrincipal;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.Arrays;
import java.util.Collections;
import java.util.EnumSet;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Finds and loads the native library Velmora. Class {@code Velmora} calls {@link #load()} when
 * it is initialised; applications need not call anything here.
 *
 * <p>The library is taken from the first of these that applies:
 *
 * <ol>
 *   <li>the file named by the system property {@value #LIBRARY_PATH_PROPERTY}, when it is set;
 *   <li>the library velmora.jar carries for this operating system and architecture (32- or
 *       64-bit Windows, Linux x86-64), at {@code io/velmora/native/PLATFORM/FILE} with its
 *       SHA-256 in {@code FILE.sha256} beside it. It is checked against that SHA-256, written
 *       into a new directory {@code velmora-native-*} that only the current user may read or
 *       write, under the folder named by the system property {@value #TMPDIR_PROPERTY} or else
 *       under {@code java.io.tmpdir}, and loaded from there by its absolute path. Where the
 *       platform allows, the file and its directory go as soon as it is loaded; on Windows,
 *       where a loaded library cannot be deleted, the next load removes the directories that
 *       earlier runs left and no longer use. When that copy cannot be written
 *       or loaded, {@code System.loadLibrary("Velmora")} is tried before giving up;
 *   <li>{@code System.loadLibrary("Velmora")}, which searches {@code java.library.path}, when
 *       the jar holds no library for this platform.
 * </ol>
 *
 * <p>Each failure is an {@link UnsatisfiedLinkError} naming the file tried and why it failed,
 * with the likely cause (a folder on a file system mounted {@code noexec}, a folder whose path
 * this JVM cannot hand to Windows, a file system without access lists) and the settings that get
 * around it. A library whose SHA-256 differs from the recorded one is never loaded. Once loading
 * has failed, every later attempt gives the same error.
 */
public final class NativeLibrary {
    /** The system property that names the library file to load instead of the embedded one. */
    public static final String LIBRARY_PATH_PROPERTY = "velmora.library.path";

    /**
     * The system property that names the folder the embedded library is extracted under,
     * instead of {@code java.io.tmpdir}.
     */
    public static final String TMPDIR_PROPERTY = "velmora.tmpdir";

    /** How the user can load the library some other way, for the end of an error message. */
    static final String WAYS_AROUND = "extract it elsewhere with -D" + TMPDIR_PROPERTY
            + "=DIR, or name an installed library with -D" + LIBRARY_PATH_PROPERTY
            + "=FILE or put its folder in -Djava.library.path";

    /** The start of the names of extraction directories, by which stale ones are recognised. */
    static final String DIRECTORY_PREFIX = "velmora-native-";

    /** Held locked for the JVM's life: a directory whose lock can be taken is not in use. */
    static final String LOCK_FILE = "in-use.lock";

    /** A directory younger than this may still be being set up by another JVM. */
    private static final long STALE_AFTER_MILLIS = TimeUnit.MINUTES.toMillis(1);

    private static String loadedFrom;
    /** The extraction whose library file could not be deleted after loading, kept locked. */
    private static Extraction inUse;
    private static volatile boolean loaded;
    /** The message of the first failure, which every later attempt repeats. */
    private static String failure;

    private NativeLibrary() {}

    /**
     * Loads the library once, in the order the class description gives; later calls do
     * nothing.
     *
     * @throws UnsatisfiedLinkError when the library cannot be loaded; the message names the file
     *     tried and the reason
     */
    public static void load() {
        if (!loaded) {
            loadOnce();
        }
    }

    private static synchronized void loadOnce() {
        if (loaded) {
            return;
        }
        if (failure != null) {
            throw new UnsatisfiedLinkError(failure);
        }
        try {
            find();
        } catch (UnsatisfiedLinkError e) {
            failure = e.getMessage();
            throw e;
        } catch (NativeAccessRefused e) {
            failure = e.getMessage();
            throw new UnsatisfiedLinkError(failure);
        }
        loaded = true;
    }

    private static void find() {
        String named = System.getProperty(LIBRARY_PATH_PROPERTY);
        if (named != null && !named.isEmpty()) {
            Path file;
            try {
                file = Paths.get(named).toAbsolutePath();
            } catch (InvalidPathException e) {
                throw new UnsatisfiedLinkError("cannot load " + named + ", named by -D"
                        + LIBRARY_PATH_PROPERTY + ": not a path: " + e.getReason());
            }
            if (!Files.isRegularFile(file)) {
                throw new UnsatisfiedLinkError("cannot load " + file + ", named by -D"
                        + LIBRARY_PATH_PROPERTY + ": no such file");
            }
            loadFile(file, "named by -D" + LIBRARY_PATH_PROPERTY);
            return;
        }
        boolean embedded;
        try {
            embedded = loadEmbedded();
        } catch (ExtractionFailure e) {
            // The jar's copy cannot be used here; an installed library may still be found.
            try {
                loadLibrary();
            } catch (UnsatisfiedLinkError fallback) {
                throw new UnsatisfiedLinkError(e.getMessage()
                        + ". Then System.loadLibrary(\"Velmora\") failed too: "
                        + fallback.getMessage());
            }
            return;
        }
        if (!embedded) {
            try {
                loadLibrary();
            } catch (UnsatisfiedLinkError e) {
                throw new UnsatisfiedLinkError("velmora.jar holds no library for "
                        + System.getProperty("os.name") + " on " + System.getProperty("os.arch")
                        + ", and " + System.mapLibraryName("Velmora")
                        + " cannot be loaded from java.library.path: " + e.getMessage());
            }
        }
    }

    /**
     * Where the library was loaded from.
     *
     * @return the absolute path of the file given to {@code System.load} (an extracted copy may
     *     be gone already), or null when the library is not loaded or was loaded by {@code
     *     System.loadLibrary}
     */
    public static synchronized String loadedFrom() {
        return loadedFrom;
    }

    /**
     * The folder of the jar's library for an operating system and architecture.
     *
     * @param osName the value of the system property os.name
     * @param osArch the value of the system property os.arch
     * @return windows-x86, windows-x64 or linux-x86_64; null for any other platform
     */
    static String platform(String osName, String osArch) {
        String arch = osArch.toLowerCase(Locale.ROOT);
        boolean x86 = arch.equals("x86") || arch.matches("i[3-6]86");
        boolean x64 = arch.equals("amd64") || arch.equals("x86_64");
        if (osName.startsWith("Windows")) {
            return x86 ? "windows-x86" : x64 ? "windows-x64" : null;
        }
        if (osName.equals("Linux") && x64) {
            return "linux-x86_64";
        }
        return null;
    }

    /**
     * The charset in which this JVM hands System.load's path to the platform, when that cannot
     * represent every path: JDK 8 to 16 on Windows pass it to LoadLibrary through the ANSI code
     * page (sun.jnu.encoding); JDK 17 and later pass it as UTF-16, like every other platform.
     *
     * @param osName the value of os.name
     * @param javaVersion the value of java.version ("1.8.0_392", "11.0.21", "17", ...)
     * @param jnuEncoding the value of sun.jnu.encoding
     * @return that charset, or null when any path can be handed over
     */
    static Charset loadPathCharset(String osName, String javaVersion, String jnuEncoding) {
        if (!osName.startsWith("Windows") || jnuEncoding == null) {
            return null;
        }
        int feature;
        try {
            // "1.8.0_392" is Java 8; from 9 on the first number is the release.
            String version = javaVersion.startsWith("1.") ? javaVersion.substring(2)
                    : javaVersion;
            Matcher first = Pattern.compile("^[0-9]+").matcher(version);
            if (!first.find()) {
                return null;
            }
            feature = Integer.parseInt(first.group());
        } catch (NumberFormatException e) {
            return null;
        }
        if (feature >= 17) {
            return null;
        }
        try {
            return Charset.forName(jnuEncoding);
        } catch (IllegalArgumentException e) {
            return null;
        }
    }

    /**
     * The mount point of the file system a folder lies on, when it is mounted noexec (no
     * library may be mapped from it), from the lines of /proc/self/mountinfo or /proc/mounts.
     *
     * @param folder an absolute path, with no symbolic links in it
     * @param mountTable the lines of the mount table
     * @return the mount point, or null when the folder's file system allows executables or is
     *     not in the table
     */
    static String noexecMountPoint(String folder, List<String> mountTable) {
        String best = null;
        boolean bestNoexec = false;
        for (String line : mountTable) {
            String[] fields = line.split(" ");
            String mountPoint;
            String options;
            if (line.contains(" - ") && fields.length > 5) {
                mountPoint = fields[4];  // mountinfo: id parent dev root MOUNT OPTIONS ...
                options = fields[5];
            } else if (fields.length > 3) {
                mountPoint = fields[1];  // mounts: source MOUNT type OPTIONS ...
                options = fields[3];
            } else {
                continue;
            }
            mountPoint = unescapeMountField(mountPoint);
            boolean under = folder.equals(mountPoint) || mountPoint.equals("/")
                    || folder.startsWith(mountPoint + "/");
            // Later lines mount over earlier ones at the same point.
            if (under && (best == null || mountPoint.length() >= best.length())) {
                best = mountPoint;
                bestNoexec = Arrays.asList(options.split(",")).contains("noexec");
            }
        }
        return bestNoexec ? best : null;
    }

    /** The kernel writes a space, tab, newline or backslash in a mount path as \ooo. */
    private static String unescapeMountField(String field) {
        StringBuilder out = new StringBuilder(field.length());
        for (int i = 0; i < field.length(); i++) {
            char c = field.charAt(i);
            if (c == '\\' && i + 3 < field.length() && field.substring(i + 1, i + 4)
                    .matches("[0-7]{3}")) {
                out.append((char) Integer.parseInt(field.substring(i + 1, i + 4), 8));
                i += 3;
            } else {
                out.append(c);
            }
        }
        return out.toString();
    }

    /** Why a library extracted into this folder may not load, as far as can be told. */
    private static String likelyCause(Path folder) {
        if (!System.getProperty("os.name", "").equals("Linux")) {
            return null;
        }
        String real;
        try {
            real = folder.toRealPath().toString();
        } catch (IOException e) {
            return null;
        }
        for (String table : new String[] {"/proc/self/mountinfo", "/proc/mounts"}) {
            try {
                String mountPoint = noexecMountPoint(real,
                        Files.readAllLines(Paths.get(table), StandardCharsets.UTF_8));
                return mountPoint == null ? null : folder + " is on a file system mounted noexec ("
                        + mountPoint + "), from which no library can be loaded";
            } catch (IOException e) {
                // Try the other table.
            }
        }
        return null;
    }

    private static void loadFile(Path file, String how) {
        try {
            System.load(file.toString());
        } catch (UnsatisfiedLinkError e) {
            String rule = anotherClassLoader(e.getMessage());
            throw new UnsatisfiedLinkError("cannot load " + file + ", " + how + ": "
                    + e.getMessage() + (rule == null ? "" : ". " + rule));
        } catch (RuntimeException e) {
            throw NativeAccessRefused.orRethrow("cannot load " + file + ", " + how, e);
        }
        loadedFrom = file.toString();
    }

    /**
     * The JVM loads a library file into one class loader only. A second class loader that loads
     * velmora.jar (two web applications, say) and names the same file gets the JVM's terse
     * "already loaded in another classloader".
     *
     * @param jvmMessage the message of the JVM's UnsatisfiedLinkError
     * @return the explanation to add, or null when the message is about something else
     */
    static String anotherClassLoader(String jvmMessage) {
        if (jvmMessage == null || !jvmMessage.contains("already loaded in another classloader")) {
            return null;
        }
        return "The JVM lets one class loader load a library file, and another class loader of"
                + " this JVM that loaded velmora.jar holds this one; leave -D"
                + LIBRARY_PATH_PROPERTY + " and java.library.path unset so that each class"
                + " loader extracts and loads the jar's own copy, or load velmora.jar once, in a"
                + " class loader the others share";
    }

    private static void loadLibrary() {
        try {
            System.loadLibrary("Velmora");
        } catch (UnsatisfiedLinkError e) {
            String rule = anotherClassLoader(e.getMessage());
            if (rule == null) {
                throw e;
            }
            throw new UnsatisfiedLinkError(e.getMessage() + ". " + rule);
        } catch (RuntimeException e) {
            throw NativeAccessRefused.orRethrow("cannot load " + System.mapLibraryName("Velmora")
                    + " from java.library.path", e);
        }
    }

    /**
     * The JVM refused native access (JDK 24 and later with --illegal-native-access=deny):
     * System.load throws IllegalCallerException, a class Java 8 does not have. No other way of
     * loading can succeed then, so none is tried.
     */
    static final class NativeAccessRefused extends RuntimeException {
        private static final long serialVersionUID = 1L;

        private NativeAccessRefused(String message) {
            super(message);
        }

        static NativeAccessRefused orRethrow(String what, RuntimeException e) {
            if (!e.getClass().getName().equals("java.lang.IllegalCallerException")) {
                throw e;
            }
            return new NativeAccessRefused(what + ": this JVM refuses native access to code on"
                    + " the class path (" + e + "); run java with"
                    + " --enable-native-access=ALL-UNNAMED (java -jar velmora.jar has it from"
                    + " the jar's manifest)");
        }
    }

    /**
     * False when the jar holds no library for this platform; ExtractionFailure when its copy
     * cannot be written or loaded here.
     */
    private static boolean loadEmbedded() throws ExtractionFailure {
        String platform = platform(System.getProperty("os.name"), System.getProperty("os.arch"));
        if (platform == null) {
            return false;
        }
        String fileName = platform.startsWith("windows") ? "Velmora.dll" : "libVelmora.so";
        String resource = "native/" + platform + "/" + fileName;
        String where = "io/velmora/" + resource + " in " + jarLocation();
        byte[] library;
        String recorded;
        try {
            library = readResource(resource);
            if (library == null) {
                return false;
            }
            byte[] hash = readResource(resource + ".sha256");
            if (hash == null) {
                throw new UnsatisfiedLinkError("refusing " + where
                        + ": the jar records no SHA-256 for it");
            }
            recorded = new String(hash, StandardCharsets.US_ASCII).trim();
        } catch (IOException e) {
            throw new UnsatisfiedLinkError("cannot read " + where + ": " + e);
        }
        String actual = sha256(library);
        if (!actual.equals(recorded)) {
            throw new UnsatisfiedLinkError("refusing " + where + ": its SHA-256 is " + actual
                    + " but the jar records " + recorded + "; the jar has been altered");
        }

        String setting = System.getProperty(TMPDIR_PROPERTY);
        String temporaryName = setting != null && !setting.isEmpty() ? setting
                : System.getProperty("java.io.tmpdir");
        Extraction extraction = Extraction.extract(FileSystems.getDefault(), temporaryName,
                fileName, library, System.getProperty("user.name"),
                loadPathCharset(System.getProperty("os.name", ""),
                        System.getProperty("java.version", ""),
                        System.getProperty("sun.jnu.encoding")),
                where);
        Path file = extraction.directory.resolve(fileName);
        try {
            loadFile(file, "extracted from " + where);
        } catch (NativeAccessRefused e) {
            extraction.remove();
            throw e;
        } catch (UnsatisfiedLinkError e) {
            String cause = likelyCause(extraction.directory);
            extraction.remove();
            throw new ExtractionFailure(e.getMessage() + (cause == null ? "" : ". " + cause)
                    + "; " + WAYS_AROUND);
        }
        // A loaded library needs no file on POSIX systems: the file and its directory go now,
        // so that nothing is left however the JVM ends, and nothing waits for the JVM's exit
        // holding this class loader. Windows keeps a loaded DLL's file: the directory stays,
        // locked, until a later load finds it unused.
        removeStaleExtractions(extraction.directory.getParent(), extraction);
        deleteQuietly(file);
        if (Files.notExists(file, LinkOption.NOFOLLOW_LINKS)) {
            extraction.remove();
        } else {
            inUse = extraction;
        }
        return true;
    }

    private static String jarLocation() {
        try {
            return NativeLibrary.class.getProtectionDomain().getCodeSource().getLocation()
                    .toString();
        } catch (RuntimeException e) {
            return "velmora.jar";
        }
    }

    private static byte[] readResource(String name) throws IOException {
        try (InputStream in = NativeLibrary.class.getResourceAsStream(name)) {
            if (in == null) {
                return null;
            }
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            byte[] buffer = new byte[64 * 1024];
            for (int n; (n = in.read(buffer)) > 0; ) {
                out.write(buffer, 0, n);
            }
            return out.toByteArray();
        }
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

    /**
     * Removes the extraction directories of earlier runs that no process holds any longer: those
     * of the same owner, older than a minute, whose lock can be taken or that have no lock.
     */
    static void removeStaleExtractions(Path temporary, Extraction own) {
        UserPrincipal owner;
        try {
            owner = Files.getOwner(own.directory);
        } catch (IOException | UnsupportedOperationException e) {
            return;
        }
        long before = System.currentTimeMillis() - STALE_AFTER_MILLIS;
        try (DirectoryStream<Path> candidates =
                Files.newDirectoryStream(temporary, DIRECTORY_PREFIX + "*")) {
            for (Path candidate : candidates) {
                try {
                    if (!candidate.equals(own.directory)
                            && Files.isDirectory(candidate, LinkOption.NOFOLLOW_LINKS)
                            && owner.equals(Files.getOwner(candidate))
                            && Files.getLastModifiedTime(candidate).toMillis() < before) {
                        Extraction.removeIfUnused(candidate);
                    }
                } catch (IOException | RuntimeException e) {
                    // Somebody else's, in use or half gone: leave it.
                }
            }
        } catch (IOException e) {
            // Cleaning up after earlier runs is a courtesy; the load has succeeded.
        }
    }

    private static void deleteQuietly(Path file) {
        try {
            Files.deleteIfExists(file);
        } catch (IOException e) {
            // In use (a loaded DLL on Windows): a later attempt removes it.
        }
    }

    /** Why the jar's library could not be put to use here; another way may still work. */
    static final class ExtractionFailure extends Exception {
        private static final long serialVersionUID = 1L;

        ExtractionFailure(String message) {
            super(message);
        }
    }

    /** A private extraction directory and the lock that marks it in use. */
    static final class Extraction {
        final Path directory;
        private final FileChannel lockChannel;
        private final FileLock lock;

        private Extraction(Path directory, FileChannel lockChannel, FileLock lock) {
            this.directory = directory;
            this.lockChannel = lockChannel;
            this.lock = lock;
        }

        /**
         * Writes the library into a new private directory under the folder named temporary of
         * the file system given, and returns that extraction, locked as in use. Nothing is
         * written where the library could not be loaded from or kept private.
         *
         * @param loadPathCharset the charset the path must be representable in (see {@link
         *     NativeLibrary#loadPathCharset}), or null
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
                        + ": not a path: " + e.getReason() + "; " + WAYS_AROUND);
            }
            // The directory's own name is ASCII, so the folder and file name decide.
            String probe = temporary.resolve(DIRECTORY_PREFIX + "0").resolve(fileName).toString();
            if (loadPathCharset != null && !loadPathCharset.newEncoder().canEncode(probe)) {
                throw new ExtractionFailure("cannot extract " + where + " to " + temporary
                        + ": this JVM hands the path of a library to Windows in " + loadPathCharset
                        + " (sun.jnu.encoding), which cannot represent this folder's name, so the"
                        + " copy could not be loaded; " + WAYS_AROUND);
            }
            Extraction extraction;
            try {
                extraction = create(temporary, userName);
            } catch (IOException e) {
                throw new ExtractionFailure("cannot extract " + where
                        + ": no private directory in " + temporary + ": " + e + "; "
                        + WAYS_AROUND);
            }
            Path file = extraction.directory.resolve(fileName);
            try {
                Files.write(file, library, StandardOpenOption.CREATE_NEW,
                        StandardOpenOption.WRITE);
            } catch (IOException e) {
                extraction.remove();
                throw new ExtractionFailure("cannot extract " + where + " to " + file + ": " + e
                        + "; " + WAYS_AROUND);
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
         * permissions rwx------ where the file system has POSIX permissions; elsewhere (Windows)
         * its access list is replaced, before anything is written into it, by one entry giving
         * the current user full access. That user is looked up by name: the owner of a new
         * directory can be the Administrators group rather than the user. A file system without
         * access lists (FAT, exFAT, some network drives) is refused, since any user could
         * replace the library there.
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
                        .setPrincipal(user)
                        .setPermissions(EnumSet.allOf(AclEntryPermission.class))
                        .setFlags(AclEntryFlag.FILE_INHERIT, AclEntryFlag.DIRECTORY_INHERIT)
                        .build();
                acl.setAcl(Collections.singletonList(userOnly));
                return directory;
            } catch (IOException | RuntimeException e) {
                deleteQuietly(directory);
                throw e;
            }
        }
    }
}
