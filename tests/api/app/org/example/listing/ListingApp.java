package org.example.listing;

import io.velmora.DirectoryEntry;
import io.velmora.VelmoraFiles;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.List;

/**
 * An application in a named package that knows velmora.jar only through its API; the API tests
 * run it in JVMs of their own. Commands:
 *
 * <pre>
 * list DIR          each entry as path|kind|writable|hidden|millis|size, then whether the list
 *                   can be changed
 * fail STRING...    what listing each string gives: "listed N" or the exception's class,
 *                   file and reason; \0 and \\uXXXX in a string stand for those characters
 * where DIR         lists DIR, then says how long that first listing took with the load
 *                   (load-millis), which file named libVelmora or Velmora.dll the process has
 *                   mapped (loaded-from) and its inode (loaded-inode), and all such files
 *                   (mapped)
 * interrupted DIR   lists DIR twice on a thread whose interrupt flag is set, each time saying
 *                   "listed N" or the error, and whether the flag is still set
 * again DIR         lists DIR four times, through the API, the API, class Velmora and the API,
 *                   and prints each outcome as "outcome CLASS: MESSAGE"
 * </pre>
 */
public final class ListingApp {
    public static void main(String[] args) throws Exception {
        switch (args[0]) {
            case "list":
                list(Paths.get(args[1]));
                break;
            case "fail":
                for (int i = 1; i < args.length; i++) {
                    System.out.println(outcome(decode(args[i])));
                }
                break;
            case "where":
                where(args[1]);
                break;
            case "again":
                again(args[1]);
                break;
            case "interrupted":
                interrupted(args[1]);
                break;
            default:
                throw new IllegalArgumentException(args[0]);
        }
    }

    private static void list(Path directory) throws IOException {
        List<DirectoryEntry> entries = VelmoraFiles.list(directory);
        for (DirectoryEntry e : entries) {
            System.out.println(e.path().getFileName() + "|" + (e.isDirectory() ? "dir" : "")
                    + (e.isRegularFile() ? "file" : "") + "|" + (e.isWritable() ? "rw" : "ro") + "|"
                    + (e.isHidden() ? "hidden" : "visible") + "|" + e.lastModifiedMillis() + "|"
                    + e.size() + "|" + e.lastModifiedTime().toMillis() + "|"
                    + e.pathString().equals(e.path().toString()));
        }
        try {
            entries.clear();
            System.out.println("modifiable");
        } catch (UnsupportedOperationException e) {
            System.out.println("unmodifiable");
        }
    }

    private static String outcome(String directory) {
        try {
            return "listed " + VelmoraFiles.list(directory).size();
        } catch (FileSystemException e) {
            return e.getClass().getName() + " file=" + e.getFile() + " reason=" + e.getReason();
        } catch (IOException e) {
            return e.getClass().getName() + " " + e.getMessage();
        }
    }

    private static String decode(String argument) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < argument.length(); i++) {
            char c = argument.charAt(i);
            if (c == '\\' && argument.startsWith("\\0", i)) {
                out.append('\0');
                i += 1;
            } else if (c == '\\' && argument.startsWith("\\u", i)) {
                out.append((char) Integer.parseInt(argument.substring(i + 2, i + 6), 16));
                i += 5;
            } else {
                out.append(c);
            }
        }
        return out.toString();
    }

    private static void again(String directory) {
        for (int attempt = 0; attempt < 4; attempt++) {
            try {
                if (attempt == 2) {
                    // As code in the unnamed package would: the class's first use runs its
                    // initialiser, which loads the library.
                    Class<?> velmora = Class.forName("Velmora", true,
                            ListingApp.class.getClassLoader());
                    Object entries = velmora.getMethod("listFiles_native", String.class)
                            .invoke(null, directory);
                    System.out.println("outcome listed " + java.lang.reflect.Array.getLength(
                            entries));
                } else {
                    System.out.println("outcome listed " + VelmoraFiles.list(directory).size());
                }
            } catch (java.lang.reflect.InvocationTargetException e) {
                System.out.println("outcome " + e.getCause());
            } catch (Exception | Error e) {
                System.out.println("outcome " + e);
            }
        }
    }

    private static void interrupted(String directory) {
        Thread.currentThread().interrupt();
        for (int attempt = 0; attempt < 2; attempt++) {
            try {
                System.out.println("listed " + VelmoraFiles.list(directory).size());
            } catch (Exception | Error e) {
                System.out.println("failed " + e);
            }
            System.out.println("interrupted " + Thread.currentThread().isInterrupted());
        }
    }

    private static void where(String directory) throws IOException {
        try {
            long start = System.nanoTime();
            int listed = VelmoraFiles.list(directory).size();
            System.out.println("load-millis " + (System.nanoTime() - start) / 1_000_000);
            System.out.println("listed " + listed);
            String from = loadedFrom();
            System.out.println("loaded-from " + from);
            System.out.println("loaded-inode " + mappedInode(from));
            if (from != null && from.contains("/velmora-native-")) {
                Path folder = Paths.get(from).getParent();
                System.out.println("folder " + (Files.exists(folder) ? PosixFilePermissions
                        .toString(Files.getPosixFilePermissions(folder)) : "gone"));
            }
        } catch (UnsatisfiedLinkError e) {
            System.out.println("UnsatisfiedLinkError: " + e.getMessage());
        }
        for (String file : mapped()) {
            System.out.println("mapped " + file);
        }
    }

    /** The files named libVelmora or Velmora.dll this process has mapped. */
    private static java.util.Set<String> mapped() throws IOException {
        java.util.Set<String> files = new java.util.TreeSet<>();
        for (String line : Files.readAllLines(Paths.get("/proc/self/maps"),
                StandardCharsets.ISO_8859_1)) {
            int slash = line.indexOf('/');
            if (slash >= 0 && (line.contains("libVelmora") || line.contains("Velmora.dll"))) {
                files.add(line.substring(slash));
            }
        }
        return files;
    }

    /** The inode of the file mapped from that path, as /proc/self/maps gives it, or null. */
    private static String mappedInode(String file) throws IOException {
        for (String line : Files.readAllLines(Paths.get("/proc/self/maps"),
                StandardCharsets.ISO_8859_1)) {
            int slash = line.indexOf('/');
            if (file != null && slash >= 0 && line.substring(slash).replace(" (deleted)", "")
                    .equals(file)) {
                return line.substring(0, slash).trim().split(" +")[4];
            }
        }
        return null;
    }

    /**
     * The file the library was loaded from as the process maps it, without the " (deleted)"
     * of an extracted copy, or "several" or null.
     */
    private static String loadedFrom() throws IOException {
        java.util.Set<String> files = mapped();
        if (files.size() > 1) {
            return "several";
        }
        return files.isEmpty() ? null : files.iterator().next().replace(" (deleted)", "");
    }
}
