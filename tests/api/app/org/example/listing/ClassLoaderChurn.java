package org.example.listing;

import java.io.IOException;
import java.lang.ref.WeakReference;
import java.lang.reflect.InvocationTargetException;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;

/**
 * Loads velmora.jar in class loaders of its own, as a server loads one web application after
 * another; velmora.jar is not on this program's class path. Commands:
 *
 * <pre>
 * churn JAR DIR N   N loaders, each lists DIR once and is dropped; then how many were
 *                   collected, and the open descriptors, resident memory and mapped copies of
 *                   the library before and after
 * twice JAR DIR     two loaders kept side by side, each listing DIR: "first ..." and
 *                   "second ...", each "listed N" or the error's message
 * </pre>
 */
public final class ClassLoaderChurn {
    private ClassLoaderChurn() {}

    public static void main(String[] args) throws Exception {
        URL jar = Paths.get(args[1]).toUri().toURL();
        String directory = args[2];
        if (args[0].equals("twice")) {
            URLClassLoader first = new URLClassLoader(new URL[] {jar}, null);
            URLClassLoader second = new URLClassLoader(new URL[] {jar}, null);
            System.out.println("first " + outcome(first, directory));
            System.out.println("second " + outcome(second, directory));
            return;
        }
        // A first round lets the JIT, the class data and the heap settle before counting.
        churn(jar, directory, 20);
        long fdsBefore = openDescriptors();
        long rssBefore = residentKilobytes();
        int count = Integer.parseInt(args[3]);
        int collected = churn(jar, directory, count);
        System.out.println("collected " + collected + " of " + count);
        System.out.println("descriptors " + fdsBefore + " " + openDescriptors());
        System.out.println("resident-kb " + rssBefore + " " + residentKilobytes());
        System.out.println("mapped " + mappedCopies());
    }

    /** Runs n loaders one after the other; returns how many of them were collected. */
    private static int churn(URL jar, String directory, int n) throws Exception {
        List<WeakReference<ClassLoader>> loaders = new ArrayList<>();
        for (int i = 0; i < n; i++) {
            URLClassLoader loader = new URLClassLoader(new URL[] {jar}, null);
            String outcome = outcome(loader, directory);
            if (!outcome.startsWith("listed ")) {
                throw new AssertionError("loader " + i + ": " + outcome);
            }
            loaders.add(new WeakReference<ClassLoader>(loader));
            loader.close();
        }
        // Collection is up to the JVM: ask until every loader is gone, and the JVM's cleaner
        // has unloaded their libraries, or a generous number of rounds has passed.
        int collected = 0;
        for (int round = 0; round < 100; round++) {
            System.gc();
            collected = 0;
            for (WeakReference<ClassLoader> loader : loaders) {
                collected += loader.get() == null ? 1 : 0;
            }
            if (collected == n && mappedCopies() == 0) {
                break;
            }
            Thread.sleep(100);
        }
        return collected;
    }

    private static String outcome(ClassLoader loader, String directory) throws Exception {
        try {
            Object entries = Class.forName("io.velmora.VelmoraFiles", true, loader)
                    .getMethod("list", String.class).invoke(null, directory);
            return "listed " + ((List<?>) entries).size();
        } catch (InvocationTargetException e) {
            return e.getCause().toString();
        }
    }

    private static long openDescriptors() throws IOException {
        long n = 0;
        try (DirectoryStream<java.nio.file.Path> fds =
                Files.newDirectoryStream(Paths.get("/proc/self/fd"))) {
            for (java.nio.file.Path fd : fds) {
                n++;
            }
        }
        return n;
    }

    private static long residentKilobytes() throws IOException {
        for (String line : Files.readAllLines(Paths.get("/proc/self/status"),
                StandardCharsets.ISO_8859_1)) {
            if (line.startsWith("VmRSS:")) {
                return Long.parseLong(line.replaceAll("[^0-9]", ""));
            }
        }
        throw new IOException("no VmRSS in /proc/self/status");
    }

    /** Mappings of extracted copies of the library: each loader that still holds one has one. */
    private static long mappedCopies() throws IOException {
        long n = 0;
        for (String line : Files.readAllLines(Paths.get("/proc/self/maps"),
                StandardCharsets.ISO_8859_1)) {
            n += line.contains("/velmora-native-") ? 1 : 0;
        }
        return n;
    }
}
