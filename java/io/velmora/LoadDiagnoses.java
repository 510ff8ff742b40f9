package io.velmora;

import java.io.IOException;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Why a library could not be loaded, as far as can be told, and what to do about it: the words
 * the loader's errors end with. The JVM's own reasons ("cannot open shared object file",
 * "already loaded in another classloader", IllegalCallerException) name neither the cause nor
 * the way around it.
 */
final class LoadDiagnoses {
    /** How the user can load the library some other way, for the end of an error message. */
    static final String WAYS_AROUND = "extract it elsewhere with -D" + NativeLibrary.TMPDIR_PROPERTY
            + "=DIR (a folder that only this user or root can write, or a sticky one such as"
            + " /tmp, on a file system that allows executables), or name an installed library"
            + " with -D" + NativeLibrary.LIBRARY_PATH_PROPERTY + "=FILE (an absolute path), or"
            + " put its folder in -Djava.library.path with -D" + NativeLibrary.FALLBACK_PROPERTY
            + "=true";

    /** The option that lets code on the class path call System.load on JDK 22 and later. */
    static final String NATIVE_ACCESS_OPTION = "--enable-native-access=ALL-UNNAMED";

    private LoadDiagnoses() {}

    /**
     * The JVM refused native access (JDK 24 and later run with --illegal-native-access=deny, or a
     * later default): System.load throws IllegalCallerException, a class Java 8 does not have.
     *
     * @return the end of the error message, or null when the exception is another one
     */
    static String nativeAccessRefused(RuntimeException e) {
        if (!e.getClass().getName().equals("java.lang.IllegalCallerException")) {
            return null;
        }
        return "this JVM refuses native access to code on the class path (" + e
                + "); run java with " + NATIVE_ACCESS_OPTION
                + " (java -jar velmora.jar has it from the jar's manifest)";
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
                + NativeLibrary.LIBRARY_PATH_PROPERTY + " and java.library.path unset so that"
                + " each class loader extracts and loads the jar's own copy, or load velmora.jar"
                + " once, in a class loader the others share";
    }

    /**
     * The charset in which this JVM hands System.load's path to the platform, when that cannot
     * represent every path: JDK 8 to 16 on Windows pass it to LoadLibrary through the ANSI code
     * page (sun.jnu.encoding); JDK 17 and later pass it as UTF-16, like every other platform.
     *
     * @param windows whether this is Windows
     * @param javaVersion the value of java.version ("1.8.0_392", "11.0.21", "17", ...)
     * @param jnuEncoding the value of sun.jnu.encoding
     * @return that charset, or null when any path can be handed over
     */
    static Charset loadPathCharset(boolean windows, String javaVersion, String jnuEncoding) {
        if (!windows || jnuEncoding == null) {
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
    static String likelyCause(Path folder) {
        if (!PlatformFacts.LINUX) {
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
}
