import java.io.IOException;
import java.io.RandomAccessFile;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Instant;
import java.time.ZoneOffset;
import java.time.format.DateTimeFormatter;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.Map;

/** Builds the directories the tests list, in a few lines each. */
final class Fixture {
    private final Path root;

    private Fixture(Path root) {
        this.root = root;
    }

    static Fixture in(Path root) {
        return new Fixture(root);
    }

    Path root() {
        return root;
    }

    Fixture file(String name, long size) throws IOException {
        try (RandomAccessFile file = new RandomAccessFile(root.resolve(name).toFile(), "rw")) {
            file.setLength(size);
        }
        return this;
    }

    Fixture file(String name) throws IOException {
        return file(name, 0);
    }

    Fixture dir(String name) throws IOException {
        Files.createDirectories(root.resolve(name));
        return this;
    }

    Fixture readOnly(String name) throws IOException {
        if (!root.resolve(name).toFile().setWritable(false, false)) {
            throw new IOException("cannot make " + name + " read-only");
        }
        return this;
    }

    /** Sets the last-write time to the nanosecond; touch, since Java cannot go before 1970. */
    Fixture modified(String name, Instant time) throws IOException, InterruptedException {
        String stamp = DateTimeFormatter.ofPattern("yyyy-MM-dd HH:mm:ss.nnnnnnnnn 'UTC'")
                .withZone(ZoneOffset.UTC).format(time);
        Process touch = new ProcessBuilder("touch", "-m", "-d", stamp, root.resolve(name).toString())
                .inheritIO().start();
        if (touch.waitFor() != 0) {
            throw new IOException("touch failed for " + stamp);
        }
        return this;
    }

    /** Files named prefix0000, prefix0001, ... */
    Fixture files(String prefix, int count) throws IOException {
        for (int i = 0; i < count; i++) {
            Files.createFile(root.resolve(String.format("%s%04d", prefix, i)));
        }
        return this;
    }

    /** The listing of the fixture's root, failing the test when it is null. */
    Velmora[] list() {
        Velmora[] entries = Velmora.listFiles_native(root.toString());
        if (entries == null) {
            throw new AssertionError("listing of " + root + " returned null");
        }
        return entries;
    }

    /** The listing keyed by each entry's name (the part of the path after the root). */
    Map<String, Velmora> listByName() {
        Map<String, Velmora> byName = new LinkedHashMap<>();
        String prefix = root.toString() + "/";
        for (Velmora entry : list()) {
            if (!entry.getPath().startsWith(prefix)) {
                throw new AssertionError(entry.getPath() + " is not below " + prefix);
            }
            byName.put(entry.getPath().substring(prefix.length()), entry);
        }
        return byName;
    }

    static String[] paths(Velmora[] entries) {
        return Arrays.stream(entries).map(Velmora::getPath).toArray(String[]::new);
    }
}
