import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.function.BiFunction;
import java.util.zip.ZipEntry;
import java.util.zip.ZipInputStream;
import java.util.zip.ZipOutputStream;

/** Child JVMs running the test application against velmora.jar, and altered copies of the jar. */
final class Jvm {
    static final Path VELMORA_JAR = Path.of(System.getProperty("velmora.jar"));
    static final Path APP_JAR = Path.of(System.getProperty("velmora.appJar"));
    /** This build's libVelmora.so. */
    static final Path LIBRARY = Path.of(System.getProperty("velmora.library"));
    static final String APP = "org.example.listing.ListingApp";
    static final String CHURN = "org.example.listing.ClassLoaderChurn";
    static final String EMBEDDED = "io/velmora/native/linux-x86_64/libVelmora.so";

    /** The exit status and the output; error is the standard error when kept apart, else "". */
    record Result(int status, String output, String error) {
        List<String> lines() {
            return output.lines().toList();
        }

        /** The text after "prefix " on the first line that starts with it, or null. */
        String value(String prefix) {
            return output.lines().filter(l -> l.startsWith(prefix + " ")).findFirst()
                    .map(l -> l.substring(prefix.length() + 1)).orElse(null);
        }
    }

    /**
     * The JDK the child JVMs run on: the one named by -Dvelmora.childJavaHome (the tests of each
     * further JDK installed), else this JVM's own.
     */
    static final Path JAVA_HOME = Path.of(System.getProperty("velmora.childJavaHome",
            System.getProperty("java.home")));
    static final String JAVA = tool("java");
    /**
     * Options every child JVM that runs the test application gets, from -Dvelmora.childOptions
     * (words apart by spaces): on JDK 22 and later --enable-native-access=ALL-UNNAMED, as the
     * README tells class-path applications.
     */
    static final List<String> CHILD_OPTIONS = Arrays.stream(
            System.getProperty("velmora.childOptions", "").split(" "))
            .filter(o -> !o.isEmpty()).toList();

    private Jvm() {}

    /** A program of the children's JDK. */
    static String tool(String name) {
        return JAVA_HOME.resolve("bin").resolve(name).toString();
    }

    /**
     * The java command with -Xcheck:jni, the options, the class path and the words. The loader's
     * per-user cache is off unless the options turn it on (a later -D wins): no test writes into
     * the cache of the user running the tests, and the tests of the private extraction see it.
     */
    static List<String> java(List<String> options, List<Path> classPath, String... words) {
        List<String> command = new ArrayList<>(List.of(JAVA, "-Xcheck:jni", "-XX:-UsePerfData",
                "-Dvelmora.library.cache=false"));
        command.addAll(CHILD_OPTIONS);
        command.addAll(options);
        command.add("-cp");
        command.add(String.join(":", classPath.stream().map(Path::toString).toList()));
        command.addAll(Arrays.asList(words));
        return command;
    }

    /** The test application with velmora.jar (or a copy of it) and its own jar only. */
    static Result app(Path velmoraJar, List<String> options, String... words) throws Exception {
        List<String> arguments = new ArrayList<>(List.of(APP));
        arguments.addAll(Arrays.asList(words));
        return run(java(options, List.of(velmoraJar, APP_JAR), arguments.toArray(new String[0])));
    }

    /**
     * Runs the command with its output going to a file, so that the time limit holds even for
     * a child that hangs with its output open; such a child is killed and the test fails.
     */
    static Result run(List<String> command) throws Exception {
        return run(command, 60, false);
    }

    /** As run(command), with the standard error in Result.error instead of the output. */
    static Result runApart(List<String> command) throws Exception {
        return run(command, 60, true);
    }

    static Result run(List<String> command, long limitSeconds) throws Exception {
        return run(command, limitSeconds, false, Map.of());
    }

    /** As run(command), with these variables set in the child's environment too. */
    static Result run(List<String> command, Map<String, String> environment) throws Exception {
        return run(command, 120, false, environment);
    }

    private static Result run(List<String> command, long limitSeconds, boolean apart)
            throws Exception {
        return run(command, limitSeconds, apart, Map.of());
    }

    /**
     * Every child's XDG_CACHE_HOME is a folder in the test's working directory unless the
     * environment given names another, so that a child with the loader's cache on (java -jar,
     * hand-made commands) never writes into the cache of the user running the tests.
     */
    private static Result run(List<String> command, long limitSeconds, boolean apart,
            Map<String, String> environment) throws Exception {
        Path log = Files.createTempFile("velmora-child-", ".log");
        Path errors = Files.createTempFile("velmora-child-", ".err");
        try {
            ProcessBuilder builder = new ProcessBuilder(command).redirectOutput(log.toFile());
            builder.environment().put("XDG_CACHE_HOME",
                    Path.of("xdg-cache").toAbsolutePath().toString());
            builder.environment().putAll(environment);
            if (apart) {
                builder.redirectError(errors.toFile());
            } else {
                builder.redirectErrorStream(true);
            }
            Process child = builder.start();
            child.getOutputStream().close();
            boolean ended = child.waitFor(limitSeconds, TimeUnit.SECONDS);
            if (!ended) {
                child.destroyForcibly().waitFor();
            }
            String output = new String(Files.readAllBytes(log), StandardCharsets.UTF_8);
            String error = new String(Files.readAllBytes(errors), StandardCharsets.UTF_8);
            System.out.print(output + error);  // a JNI warning of the child fails the test
            assertTrue(ended, "child still running after " + limitSeconds + " s, killed: "
                    + command);
            return new Result(child.exitValue(), output, error);
        } finally {
            Files.deleteIfExists(log);
            Files.deleteIfExists(errors);
        }
    }

    /**
     * A copy of velmora.jar in which change(name, bytes) gives each entry's new bytes, null to
     * leave the entry out.
     */
    static Path alteredJar(Path target, BiFunction<String, byte[], byte[]> change)
            throws IOException {
        try (ZipInputStream in = new ZipInputStream(Files.newInputStream(VELMORA_JAR));
                ZipOutputStream out = new ZipOutputStream(Files.newOutputStream(target))) {
            for (ZipEntry entry; (entry = in.getNextEntry()) != null; ) {
                byte[] bytes = change.apply(entry.getName(), in.readAllBytes());
                if (bytes != null) {
                    out.putNextEntry(new ZipEntry(entry.getName()));
                    out.write(bytes);
                    out.closeEntry();
                }
            }
        }
        return target;
    }


    static boolean runningAsRoot() throws IOException {
        return (int) Files.getAttribute(Path.of("/proc/self"), "unix:uid") == 0;
    }
}
