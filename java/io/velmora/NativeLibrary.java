package io.velmora;

import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.nio.file.Paths;

/**
 * Which library is loaded, in which order, and the one error every listing gives once loading
 * has failed (the order is described in the package's documentation). Class {@code Velmora}
 * runs {@link #load()} when it is initialised, and {@link VelmoraFiles} before its first
 * listing.
 */
final class NativeLibrary {
    /** The system property that names the library file to load instead of the embedded one. */
    static final String LIBRARY_PATH_PROPERTY = "velmora.library.path";

    /** The system property that names the folder the embedded library is extracted under. */
    static final String TMPDIR_PROPERTY = "velmora.tmpdir";

    /**
     * The system property that, set to false, keeps the jar's library out of the per-user cache
     * ({@link LibraryCache}): each JVM then extracts a private copy.
     */
    static final String CACHE_PROPERTY = "velmora.library.cache";

    /** The system property that names the per-user cache folder instead of the default one. */
    static final String CACHEDIR_PROPERTY = "velmora.cachedir";

    /**
     * The system property that, set to true, lets System.loadLibrary search java.library.path
     * when the jar's copy cannot be extracted or loaded. The file it finds there is not checked,
     * and that search can include the current folder (an empty element of LD_LIBRARY_PATH), so
     * it is taken only when asked for.
     */
    static final String FALLBACK_PROPERTY = "velmora.library.fallback";

    /** How many times a load is tried while interrupts keep failing it. */
    private static final int INTERRUPTED_ATTEMPTS = 3;

    private static volatile boolean loaded;
    /** The message of the first failure, which every later attempt repeats. */
    private static String failure;

    private NativeLibrary() {}

    /**
     * Loads the library once; later calls do nothing.
     *
     * @throws UnsatisfiedLinkError when the library cannot be loaded, the same every time; the
     *     message names the file tried, why it failed and the way around it
     */
    static void load() {
        if (!loaded) {
            loadOnce();
        }
    }

    /**
     * The first load runs with the thread's interrupt flag cleared and set again afterwards: the
     * channels that write and lock the extracted copy close when their thread is interrupted,
     * and a pool thread after Future.cancel(true) must not break the library for the whole
     * class loader. An attempt that fails while an interrupt comes in is made again, a few
     * times, and such a failure is not remembered, since a later attempt may well succeed.
     */
    private static synchronized void loadOnce() {
        if (loaded) {
            return;
        }
        if (failure != null) {
            throw new UnsatisfiedLinkError(failure);
        }
        boolean interrupted = Thread.interrupted();
        try {
            for (int attempt = 1; ; attempt++) {
                try {
                    find();
                    break;
                } catch (UnsatisfiedLinkError | NativeAccessRefused e) {
                    boolean interruptedNow = Thread.interrupted();
                    interrupted |= interruptedNow;
                    if (interruptedNow && attempt < INTERRUPTED_ATTEMPTS) {
                        continue;
                    }
                    if (!interruptedNow) {
                        failure = e.getMessage();
                    }
                    throw e instanceof UnsatisfiedLinkError ? (UnsatisfiedLinkError) e
                            : new UnsatisfiedLinkError(e.getMessage());
                }
            }
        } finally {
            if (Thread.interrupted() || interrupted) {
                Thread.currentThread().interrupt();
            }
        }
        loaded = true;
    }

    private static void find() {
        String named = System.getProperty(LIBRARY_PATH_PROPERTY);
        if (named != null && !named.isEmpty()) {
            Path file;
            try {
                file = Paths.get(named);
            } catch (InvalidPathException e) {
                throw new UnsatisfiedLinkError("cannot load " + named + ", named by -D"
                        + LIBRARY_PATH_PROPERTY + ": not a path: " + e.getReason());
            }
            if (!file.isAbsolute()) {
                // Resolved against the current folder, which another user may control.
                throw new UnsatisfiedLinkError("cannot load " + named + ", named by -D"
                        + LIBRARY_PATH_PROPERTY + ": not an absolute path; name the file"
                        + " from the root (" + file.toAbsolutePath() + ")");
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
            embedded = EmbeddedLibrary.load();
        } catch (ExtractionFailure e) {
            // The jar's copy cannot be used here; an installed library may still be found, where
            // the caller allows an unchecked one.
            if (!Boolean.getBoolean(FALLBACK_PROPERTY)) {
                throw new UnsatisfiedLinkError(e.getMessage() + ". System.loadLibrary(\"Velmora\")"
                        + " was not tried, since -D" + FALLBACK_PROPERTY + "=true is not set");
            }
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

    /** System.load of a file, its failure told with how the file was chosen. */
    static void loadFile(Path file, String how) {
        try {
            System.load(file.toString());
        } catch (UnsatisfiedLinkError e) {
            String rule = LoadDiagnoses.anotherClassLoader(e.getMessage());
            throw new UnsatisfiedLinkError("cannot load " + file + ", " + how + ": "
                    + e.getMessage() + (rule == null ? "" : ". " + rule));
        } catch (RuntimeException e) {
            throw NativeAccessRefused.orRethrow("cannot load " + file + ", " + how, e);
        }
    }

    private static void loadLibrary() {
        try {
            System.loadLibrary("Velmora");
        } catch (UnsatisfiedLinkError e) {
            String rule = LoadDiagnoses.anotherClassLoader(e.getMessage());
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
     * The JVM refused native access: no other way of loading can succeed then, so none is
     * tried.
     */
    static final class NativeAccessRefused extends RuntimeException {
        private static final long serialVersionUID = 1L;

        private NativeAccessRefused(String message) {
            super(message);
        }

        /** Rethrows e unless it is the JVM's refusal of native access. */
        static NativeAccessRefused orRethrow(String what, RuntimeException e) {
            String refusal = LoadDiagnoses.nativeAccessRefused(e);
            if (refusal == null) {
                throw e;
            }
            return new NativeAccessRefused(what + ": " + refusal);
        }
    }
}
