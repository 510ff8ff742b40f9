import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.lang.reflect.Modifier;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.util.ArrayList;
import java.util.HexFormat;
import java.util.List;
import java.util.Map;
import java.util.Properties;
import java.util.function.Function;
import java.util.jar.Attributes;
import java.util.jar.JarFile;
import java.util.stream.Stream;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** What velmora.jar and the jars beside it hold. */
class JarContentsTest {
    /** Java 8 reads class files up to version 52; a later one fails it before any code runs. */
    @Test
    void everyClassIsJava8Bytecode() throws IOException {
        try (ZipFile jar = new ZipFile(Jvm.VELMORA_JAR.toFile())) {
            List<String> classes = entryNames(jar).stream().filter(n -> n.endsWith(".class"))
                    .toList();
            assertTrue(classes.contains("Velmora.class") && classes.size() > 3, classes.toString());
            assertAll(classes.stream().map(name -> () -> {
                ByteBuffer header = ByteBuffer.wrap(jar.getInputStream(jar.getEntry(name))
                        .readNBytes(8));
                assertEquals(0xCAFEBABE, header.getInt(), name);
                assertEquals(0, header.getShort(), name + " minor version");
                assertEquals(52, header.getShort(), name + " major version");
            }));
        }
    }

    @Test
    void theManifestNamesTheProgramAndTheVersion() throws IOException {
        Map<String, String> expected = Map.of("Main-Class", "VelmoraCommandLine",
                "Enable-Native-Access", "ALL-UNNAMED", "Implementation-Title", "Velmora",
                "Implementation-Version", System.getProperty("velmora.version"));
        try (JarFile jar = new JarFile(Jvm.VELMORA_JAR.toFile())) {
            Attributes attributes = jar.getManifest().getMainAttributes();
            assertAll(expected.entrySet().stream().map(e -> () -> assertEquals(e.getValue(),
                    attributes.getValue(e.getKey()), e.getKey())));
        }
    }

    /** The Maven coordinates, where jars built by Maven carry them. */
    @Test
    void theJarCarriesItsMavenCoordinates() throws IOException {
        String folder = "META-INF/maven/io.velmora/velmora/";
        String version = System.getProperty("velmora.version");
        try (ZipFile jar = new ZipFile(Jvm.VELMORA_JAR.toFile())) {
            Properties properties = new Properties();
            properties.load(jar.getInputStream(jar.getEntry(folder + "pom.properties")));
            assertEquals(Map.of("groupId", "io.velmora", "artifactId", "velmora", "version",
                    version), Map.copyOf(properties));
            String pom = new String(jar.getInputStream(jar.getEntry(folder + "pom.xml"))
                    .readAllBytes(), StandardCharsets.UTF_8).replaceAll("\\s+", " ");
            assertAll(Stream.of("<modelVersion>4.0.0</modelVersion> <groupId>io.velmora"
                    + "</groupId> <artifactId>velmora</artifactId> <version>" + version
                    + "</version> <packaging>jar</packaging> <name>Velmora</name>",
                    "<license> <name>Apache License 2.0</name> <url>"
                    + "https://www.apache.org/licenses/LICENSE-2.0.txt</url>", "<description>")
                    .map(part -> () -> assertTrue(pom.contains(part), part + " in " + pom)));
            assertFalse(pom.contains("<dependencies>"), pom);
        }
    }

    /** The licence's text, where jars carry it: a copy of the jar alone still has it. */
    @Test
    void theJarCarriesTheLicence() throws IOException {
        Path licence = Path.of(System.getProperty("velmora.licence"));
        try (ZipFile jar = new ZipFile(Jvm.VELMORA_JAR.toFile())) {
            ZipEntry entry = jar.getEntry("META-INF/LICENSE");
            assertTrue(entry != null, "META-INF/LICENSE in " + entryNames(jar));
            String text = new String(jar.getInputStream(entry).readAllBytes(),
                    StandardCharsets.UTF_8);
            assertEquals(Files.readString(licence), text);
            assertTrue(text.contains("Apache License"), text);
        }
    }

    /** Each library sits in its platform's folder with its SHA-256 beside it, and nothing else. */
    @Test
    void everyNativeLibraryHasItsSha256Beside() throws Exception {
        try (ZipFile jar = new ZipFile(Jvm.VELMORA_JAR.toFile())) {
            List<String> natives = entryNames(jar).stream()
                    .filter(n -> n.startsWith("io/velmora/native/")).toList();
            assertTrue(natives.contains(Jvm.EMBEDDED), natives.toString());
            for (String name : natives) {
                if (name.endsWith(".sha256")) {
                    assertTrue(natives.contains(name.substring(0, name.length() - 7)), name);
                    continue;
                }
                assertTrue(name.matches("io/velmora/native/(windows-x86/Velmora\\.dll"
                        + "|windows-x64/Velmora\\.dll|linux-x86_64/libVelmora\\.so)"), name);
                byte[] library = jar.getInputStream(jar.getEntry(name)).readAllBytes();
                String recorded = new String(jar.getInputStream(jar.getEntry(name + ".sha256"))
                        .readAllBytes(), StandardCharsets.US_ASCII);
                String actual = HexFormat.of().formatHex(
                        MessageDigest.getInstance("SHA-256").digest(library));
                assertEquals(actual + "\n", recorded, name);
            }
        }
    }

    /**
     * The API is what is public: class Velmora of the unnamed package and, in io.velmora, what
     * applications use; the loader and the bridge to class Velmora are not.
     */
    @Test
    void onlyTheApiIsPublic() throws IOException {
        try (ZipFile jar = new ZipFile(Jvm.VELMORA_JAR.toFile())) {
            List<String> publicClasses = entryNames(jar).stream()
                    .filter(n -> n.endsWith(".class") && isPublic(n)).sorted().toList();
            assertEquals(List.of("Velmora.class", "io/velmora/DirectoryEntry.class",
                    "io/velmora/VelmoraFiles.class"), publicClasses);
        }
    }

    /** Sorted entries: the same inputs give the same jar. */
    @Test
    void entriesComeInNameOrderAfterTheManifest() throws IOException {
        try (ZipFile jar = new ZipFile(Jvm.VELMORA_JAR.toFile())) {
            List<String> names = new ArrayList<>(entryNames(jar));
            names.removeIf(n -> n.startsWith("META-INF/"));
            assertEquals(names.stream().sorted().toList(), names);
        }
    }

    /** Every public class of the jar has its source and its page in the jars beside it. */
    @ParameterizedTest(name = "{0}")
    @CsvSource({"velmora-sources.jar, .java", "velmora-javadoc.jar, .html"})
    void theSourcesAndJavadocJarsCoverEveryPublicClass(String jarName, String suffix)
            throws IOException {
        Path beside = Jvm.VELMORA_JAR.resolveSibling(jarName);
        Function<String, String> expected = cls -> cls.replace(".class", suffix);
        try (ZipFile jar = new ZipFile(Jvm.VELMORA_JAR.toFile());
                ZipFile other = new ZipFile(beside.toFile())) {
            List<String> classes = entryNames(jar).stream()
                    .filter(n -> n.endsWith(".class") && !n.contains("$") && isPublic(n))
                    .toList();
            List<String> names = entryNames(other);
            assertAll(classes.stream().map(cls -> () -> assertTrue(
                    names.contains(expected.apply(cls)), expected.apply(cls) + " in " + jarName)));
            assertFalse(names.isEmpty());
        }
    }

    /**
     * The javadoc pages carry no date: two builds of one commit on different days must give the
     * same jar (javadoc writes the day of the build into every page unless told not to).
     */
    @Test
    void theJavadocPagesCarryNoBuildDate() throws IOException {
        Path javadoc = Jvm.VELMORA_JAR.resolveSibling("velmora-javadoc.jar");
        try (ZipFile jar = new ZipFile(javadoc.toFile())) {
            List<String> dated = new ArrayList<>();
            for (String name : entryNames(jar)) {
                String page = new String(jar.getInputStream(jar.getEntry(name)).readAllBytes(),
                        StandardCharsets.UTF_8);
                if (page.contains("dc.created")
                        || page.matches("(?s).*Generated by javadoc [^>]* on .*")) {
                    dated.add(name);
                }
            }
            assertEquals(List.of(), dated, "pages with the build's date");
        }
    }

    private static List<String> entryNames(ZipFile jar) {
        return jar.stream().map(ZipEntry::getName).filter(n -> !n.endsWith("/")).toList();
    }

    /** Whether the jar's class file declares a public class (javadoc documents no other). */
    private static boolean isPublic(String classFile) {
        try (URLClassLoader loader = new URLClassLoader(
                new URL[] {Jvm.VELMORA_JAR.toUri().toURL()}, null)) {
            String name = classFile.substring(0, classFile.length() - ".class".length())
                    .replace('/', '.');
            return Modifier.isPublic(Class.forName(name, false, loader).getModifiers());
        } catch (IOException | ClassNotFoundException e) {
            throw new AssertionError(classFile, e);
        }
    }
}
