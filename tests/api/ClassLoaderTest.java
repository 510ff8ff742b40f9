import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;

/**
 * velmora.jar loaded by one class loader after another in the same JVM, as an application
 * server loads web applications: each loader extracts and loads its own copy of the library,
 * and lets go of everything once it is dropped. The loaders run in a child JVM whose class
 * path does not hold velmora.jar.
 */
class ClassLoaderTest extends ChildFolders {
    private static final long LOADERS = 200;

    private Jvm.Result churn(String command, String... options) throws Exception {
        List<String> all = Stream.concat(Stream.of("-Djava.io.tmpdir=" + tmp),
                Stream.of(options)).toList();
        return Jvm.run(Jvm.java(all, List.of(Jvm.APP_JAR), Jvm.CHURN, command,
                Jvm.VELMORA_JAR.toString(), listed.toString(), String.valueOf(LOADERS)), 300);
    }

    private static long[] pair(Jvm.Result result, String name) {
        String[] values = result.value(name).split(" ");
        return new long[] {Long.parseLong(values[0]), Long.parseLong(values[1])};
    }

    /**
     * Every loader is collected with its copy of the library unloaded; the open descriptors are
     * as many as before and resident memory near where it was (200 loaders that stayed kept
     * about 90 MB and a descriptor each). Nothing is left in the temporary folder.
     */
    @Test
    void droppedClassLoadersAreCollected() throws Exception {
        // A heap of fixed size, touched at start, so that resident memory shows what stays.
        Jvm.Result result = churn("churn", "-Xms64m", "-Xmx64m", "-XX:+AlwaysPreTouch");
        assertEquals(0, result.status(), result.output());
        assertEquals("" + LOADERS + " of " + LOADERS, result.value("collected"), result.output());
        assertEquals("0", result.value("mapped"), result.output());
        long[] descriptors = pair(result, "descriptors");
        assertTrue(descriptors[1] <= descriptors[0] + 2, result.output());
        long[] residentKb = pair(result, "resident-kb");
        assertTrue(residentKb[1] - residentKb[0] < 24 * 1024, result.output());
        try (Stream<Path> left = Files.list(tmp)) {
            assertEquals(List.of(), left.toList());
        }
    }

    /**
     * The JVM loads one library file into one class loader: a second loader that names the same
     * file gets an error that says so and how to get around it.
     */
    @Test
    void aSecondLoaderOfANamedLibraryIsToldTheOneLoaderRule() throws Exception {
        Jvm.Result result = churn("twice", "-Dvelmora.library.path=" + Jvm.LIBRARY);
        assertEquals("listed 1", result.value("first"), result.output());
        String second = result.value("second");
        assertTrue(second.startsWith("java.lang.UnsatisfiedLinkError: cannot load " + Jvm.LIBRARY
                + ", named by -Dvelmora.library.path: "), second);
        assertTrue(second.contains("already loaded in another classloader. The JVM lets one"
                + " class loader load a library file"), second);
        assertTrue(second.contains("leave -Dvelmora.library.path and java.library.path unset so"
                + " that each class loader extracts and loads the jar's own copy"), second);
    }
}
