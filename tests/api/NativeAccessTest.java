import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;

/**
 * Loading a library is native access, which JDK 24 and later warn about by default and refuse
 * with --illegal-native-access=deny (the announced future default) unless the JVM grants it.
 * Registered only for the JDKs installed that are that recent; the children run on one of them.
 */
class NativeAccessTest extends ChildFolders {
    private static final String WARNING = "WARNING: A restricted method";
    private static final String DENY = "--illegal-native-access=deny";
    private static final String ENABLE = "--enable-native-access=ALL-UNNAMED";

    private Jvm.Result javaJar(String... options) throws Exception {
        List<String> command = new ArrayList<>(List.of(Jvm.JAVA, "-Xcheck:jni",
                "-Djava.io.tmpdir=" + tmp));
        command.addAll(List.of(options));
        command.addAll(List.of("-jar", Jvm.VELMORA_JAR.toString(), listed.toString()));
        return Jvm.run(command);
    }

    private Jvm.Result app(String command, String... options) throws Exception {
        return Jvm.app(Jvm.VELMORA_JAR, Stream.concat(Stream.of("-Djava.io.tmpdir=" + tmp),
                Stream.of(options)).toList(), command, listed.toString());
    }

    /** The manifest's Enable-Native-Access: java -jar is quiet, and works under deny too. */
    @Test
    void javaDashJarNeedsNoOption() throws Exception {
        for (String[] options : List.of(new String[0], new String[] {DENY})) {
            Jvm.Result result = javaJar(options);
            assertEquals(0, result.status(), result.output());
            assertTrue(result.output().endsWith("1 entry\n"), result.output());
            assertFalse(result.output().contains("WARNING"), result.output());
        }
    }

    /**
     * A class-path application: warned about without the option the README names, quiet with
     * it, and under deny it works with the option.
     */
    @Test
    void aClassPathApplicationAddsTheOption() throws Exception {
        Jvm.Result warned = app("where");
        assertEquals("1", warned.value("listed"), warned.output());
        assertTrue(warned.output().contains(WARNING) && warned.output().contains(
                "WARNING: Use " + ENABLE), warned.output());
        for (String[] options : List.of(new String[] {ENABLE}, new String[] {DENY, ENABLE})) {
            Jvm.Result result = app("where", options);
            assertEquals("1", result.value("listed"), result.output());
            assertFalse(result.output().contains("WARNING"), result.output());
        }
    }

    /**
     * Refused: every listing, through the API or class Velmora, gives the UnsatisfiedLinkError
     * that names the option, and the extracted copy is gone.
     */
    @Test
    void aRefusalNamesTheOptionEveryTime() throws Exception {
        Jvm.Result result = app("again", DENY);
        List<String> outcomes = result.lines().stream().filter(l -> l.startsWith("outcome "))
                .toList();
        assertEquals(4, outcomes.size(), result.output());
        String first = outcomes.get(0);
        assertTrue(first.startsWith("outcome java.lang.UnsatisfiedLinkError: cannot load " + tmp
                + "/velmora-native-"), first);
        assertTrue(first.contains(": this JVM refuses native access to code on the class path"
                + " (java.lang.IllegalCallerException: "), first);
        assertTrue(first.endsWith("); run java with " + ENABLE
                + " (java -jar velmora.jar has it from the jar's manifest)"), first);
        assertEquals(List.of(first, first, first, first), outcomes);
        try (Stream<Path> left = Files.list(tmp)) {
            assertEquals(List.of(), left.toList());
        }
    }
}
