import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * An application that is a named module: velmora.jar goes on the class path (on the module path
 * class Velmora's unnamed package stops the JVM), and the module reads the unnamed module with
 * --add-reads at compile and run time, as docs/java-api.md says.
 */
class ModulePathTest {
    private static final String MODULE = "org.example.panel";
    private static final String READS = MODULE + "=ALL-UNNAMED";

    @TempDir
    Path dir;

    @Test
    void aNamedModuleListsThroughTheJarOnTheClassPath() throws Exception {
        Path source = dir.resolve("src");
        Path classes = dir.resolve("classes");
        Path listed = Files.createDirectories(dir.resolve("listed"));
        Files.createDirectory(listed.resolve("sub"));
        Files.writeString(listed.resolve("a.txt"), "hello");
        Files.createDirectories(source.resolve("org/example/panel"));
        Files.writeString(source.resolve("module-info.java"), "module " + MODULE + " {}\n");
        Files.writeString(source.resolve("org/example/panel/Panel.java"), """
                package org.example.panel;

                import io.velmora.DirectoryEntry;
                import io.velmora.VelmoraFiles;
                import java.nio.file.Paths;
                import java.util.Comparator;
                import java.util.List;

                public final class Panel {
                    public static void main(String[] args) throws Exception {
                        List<DirectoryEntry> entries =
                                new java.util.ArrayList<>(VelmoraFiles.list(Paths.get(args[0])));
                        entries.sort(Comparator.comparing(DirectoryEntry::name));
                        for (DirectoryEntry e : entries) {
                            System.out.println("entry " + e.name() + " " + e.size());
                        }
                        System.out.println("module " + Panel.class.getModule().getName());
                    }
                }
                """);
        Jvm.Result compiled = Jvm.run(List.of(Jvm.tool("javac"), "-Xlint:all", "-Werror",
                "--add-reads", READS, "-cp", Jvm.VELMORA_JAR.toString(), "-d",
                classes.toString(), source.resolve("module-info.java").toString(),
                source.resolve("org/example/panel/Panel.java").toString()));
        assertEquals(0, compiled.status(), compiled.output());

        List<String> run = new ArrayList<>(List.of(Jvm.JAVA, "-Xcheck:jni"));
        run.addAll(Jvm.CHILD_OPTIONS);
        run.addAll(List.of("--add-reads", READS, "-cp", Jvm.VELMORA_JAR.toString(), "-p",
                classes.toString(), "-m", MODULE + "/" + MODULE + ".Panel", listed.toString()));
        Jvm.Result result = Jvm.run(run);
        assertEquals(0, result.status(), result.output());
        assertEquals(List.of("entry a.txt 5", "entry sub 0", "module " + MODULE),
                result.lines().stream().filter(l -> l.startsWith("entry ")
                        || l.startsWith("module ")).toList());

        // The jar itself on the module path: the JVM does not start.
        Jvm.Result onModulePath = Jvm.run(List.of(Jvm.tool("java"), "-p",
                Jvm.VELMORA_JAR + ":" + classes, "-m", MODULE + "/" + MODULE + ".Panel",
                listed.toString()));
        assertNotEquals(0, onModulePath.status());
        assertTrue(onModulePath.output().contains("unnamed package not allowed in module"),
                onModulePath.output());
    }
}
