package io.velmora;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.DataInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.BitSet;
import java.util.Enumeration;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.TreeSet;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The layers of package io.velmora, read from the class files of velmora.jar: a class may use
 * the classes of its own layer and of the layers its row names, nothing above them. Every class
 * of the package (a nested class counts as its outer class) must have a row, so a new class is
 * placed on purpose. A use is any mention in a class file's constant pool (a class, a member's
 * owner or type, a signature), string literals left out; a constant javac copied into the class
 * leaves none.
 */
class LayersTest {
    /** | layer | its classes | the layers below it that it may use |. */
    private static final String[][] LAYERS = {
        {"facade", "VelmoraFiles", "walk listing entry platform"},
        {"walk", "Walker", "read-ahead listing entry platform"},
        {"read-ahead", "ReadAhead", "entry platform"},
        {"listing", "Listing FailureExplanation NioListing VelmoraClass",
            "entry loader platform"},
        {"entry", "DirectoryEntry FileTimeRule PlatformPaths", "platform"},
        {"loader", "NativeLibrary EmbeddedLibrary LibraryCache Extraction ExtractionFailure"
            + " SafeFolders LoadDiagnoses", "platform"},
        {"platform", "PlatformFacts", ""},
    };

    private static final Map<String, String> LAYER_OF = new TreeMap<>();
    private static final Map<String, Set<String>> MAY_USE = new TreeMap<>();

    static {
        for (String[] row : LAYERS) {
            for (String name : row[1].split(" ")) {
                LAYER_OF.put(name, row[0]);
            }
            Set<String> below = new TreeSet<>(List.of(row[2].split(" ")));
            below.remove("");
            below.add(row[0]);
            MAY_USE.put(row[0], below);
        }
    }

    /** The uses against the table, each as "user (layer) -> used (layer)". */
    static List<String> breaches(Map<String, Set<String>> uses) {
        List<String> breaches = new ArrayList<>();
        uses.forEach((user, used) -> {
            String layer = LAYER_OF.get(user);
            if (layer == null) {
                breaches.add(user + " is in no layer");
                return;
            }
            for (String name : used) {
                String usedLayer = LAYER_OF.get(name);
                if (usedLayer != null && !MAY_USE.get(layer).contains(usedLayer)) {
                    breaches.add(user + " (" + layer + ") -> " + name + " (" + usedLayer + ")");
                }
            }
        });
        return breaches;
    }

    @Test
    void thePackageKeepsItsLayers() throws IOException {
        Map<String, Set<String>> uses = usesInJar();
        assertEquals(List.of(), breaches(uses));
        // The reading found the uses there are: an empty reading would pass the check above.
        assertTrue(uses.get("VelmoraFiles").containsAll(List.of("Listing", "Walker")), "" + uses);
        assertTrue(uses.get("Walker").containsAll(List.of("ReadAhead", "Listing")), "" + uses);
        assertTrue(uses.get("FailureExplanation").contains("Listing"), "" + uses);
        assertTrue(uses.get("DirectoryEntry").contains("PlatformFacts"), "" + uses);
    }

    /** Uses the check must refuse, and some it must let through. */
    @ParameterizedTest(name = "{0} -> {1}: {2}")
    @CsvSource({
        "Listing, VelmoraFiles, 'Listing (listing) -> VelmoraFiles (facade)'",
        "FailureExplanation, VelmoraFiles, "
            + "'FailureExplanation (listing) -> VelmoraFiles (facade)'",
        "ReadAhead, Walker, 'ReadAhead (read-ahead) -> Walker (walk)'",
        "ReadAhead, Listing, 'ReadAhead (read-ahead) -> Listing (listing)'",
        "NioListing, Walker, 'NioListing (listing) -> Walker (walk)'",
        "DirectoryEntry, Listing, 'DirectoryEntry (entry) -> Listing (listing)'",
        "PlatformFacts, NativeLibrary, 'PlatformFacts (platform) -> NativeLibrary (loader)'",
        "NativeLibrary, Listing, 'NativeLibrary (loader) -> Listing (listing)'",
        "Cache, PlatformFacts, 'Cache is in no layer'",
        "Walker, ReadAhead, allowed",
        "Listing, FailureExplanation, allowed",
        "FailureExplanation, Listing, allowed",
        "EmbeddedLibrary, PlatformFacts, allowed",
    })
    void aUseAgainstTheTableIsNamed(String user, String used, String breach) {
        List<String> expected = breach.equals("allowed") ? List.of() : List.of(breach);
        assertEquals(expected, breaches(Map.of(user, Set.of(used))));
    }

    /** Each class of the package in velmora.jar, by simple name, with the package's it uses. */
    private static Map<String, Set<String>> usesInJar() throws IOException {
        Path jar;
        try {
            jar = Path.of(VelmoraFiles.class.getProtectionDomain().getCodeSource().getLocation()
                    .toURI());
        } catch (java.net.URISyntaxException e) {
            throw new IOException(e);
        }
        Map<String, Set<String>> uses = new TreeMap<>();
        Pattern named = Pattern.compile("io/velmora/([A-Za-z0-9_]+)");
        try (JarFile file = new JarFile(jar.toFile())) {
            for (Enumeration<JarEntry> e = file.entries(); e.hasMoreElements(); ) {
                JarEntry entry = e.nextElement();
                Matcher own = Pattern.compile("io/velmora/([A-Za-z0-9_]+)[^/]*\\.class")
                        .matcher(entry.getName());
                if (!own.matches()) {
                    continue;
                }
                String user = own.group(1);
                Set<String> used = uses.computeIfAbsent(user, k -> new TreeSet<>());
                try (InputStream in = file.getInputStream(entry)) {
                    for (String text : names(in)) {
                        Matcher mention = named.matcher(text);
                        while (mention.find()) {
                            used.add(mention.group(1));
                        }
                    }
                }
                used.remove(user);
            }
        }
        return uses;
    }

    /** The UTF-8 entries of a class file's constant pool that are not string literals. */
    private static List<String> names(InputStream classFile) throws IOException {
        DataInputStream in = new DataInputStream(classFile);
        if (in.readInt() != 0xCAFEBABE) {
            throw new IOException("not a class file");
        }
        in.readUnsignedShort();  // minor and major version
        in.readUnsignedShort();
        int count = in.readUnsignedShort();
        String[] utf8 = new String[count];
        BitSet literals = new BitSet(count);
        for (int i = 1; i < count; i++) {
            int tag = in.readUnsignedByte();
            switch (tag) {
                case 1:
                    utf8[i] = in.readUTF();
                    break;
                case 8:
                    literals.set(in.readUnsignedShort());
                    break;
                case 7: case 16: case 19: case 20:
                    in.readUnsignedShort();
                    break;
                case 15:
                    in.readUnsignedByte();
                    in.readUnsignedShort();
                    break;
                case 3: case 4: case 9: case 10: case 11: case 12: case 17: case 18:
                    in.readInt();
                    break;
                case 5: case 6:
                    in.readLong();
                    i++;  // takes two entries
                    break;
                default:
                    throw new IOException("constant pool tag " + tag);
            }
        }
        List<String> names = new ArrayList<>();
        for (int i = 1; i < count; i++) {
            if (utf8[i] != null && !literals.get(i)) {
                names.add(utf8[i]);
            }
        }
        return names;
    }
}
