import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * One directory of a million entries (the count comes from the system property
 * velmora.hugeEntries), generated in a temporary folder, listed once, and removed. Skipped, with
 * the reason, when the file system lacks the inodes or the space for them.
 */
class HugeDirectoryTest {
    /** Room for the directory's own blocks: an entry of a short name takes well under this. */
    static final long SPACE_PER_ENTRY = 256;
    /** Inodes and space left over for everything else on the file system. */
    static final long SPARE_INODES = 10_000;
    static final long SPARE_BYTES = 64L << 20;

    @TempDir
    Path dir;

    @Test
    void everyEntryOfAHugeDirectoryIsListedOnce() throws IOException {
        int count = Integer.getInteger("velmora.hugeEntries", 1_000_000);
        long inodes = NativeProbe.freeInodes(dir.toString().getBytes(StandardCharsets.UTF_8));
        long space = Files.getFileStore(dir).getUsableSpace();
        // A file system without an inode table (btrfs, say) reports 0 free; it makes them as needed.
        assumeTrue(inodes < 0 || (inodes == 0 && space > 0) || inodes >= count + SPARE_INODES,
                "only " + inodes + " free inodes in " + dir + " for " + count + " files");
        assumeTrue(space >= count * SPACE_PER_ENTRY + SPARE_BYTES,
                "only " + space + " bytes free in " + dir + " for a directory of " + count
                        + " entries");
        long started = System.nanoTime();
        for (int i = 0; i < count; i++) {
            Files.createFile(dir.resolve(String.format("f%07d", i)));
        }
        long generated = System.nanoTime();

        Velmora[] entries = Velmora.listFiles_native(dir.toString());
        long listed = System.nanoTime();

        assertNotNull(entries);
        assertEquals(count, entries.length);
        boolean[] seen = new boolean[count];
        String prefix = dir + "/f";
        for (Velmora entry : entries) {
            assertTrue(entry.getPath().startsWith(prefix) && entry.isFile(), entry.toString());
            int index = Integer.parseInt(entry.getPath().substring(prefix.length()));
            assertFalse(seen[index], "listed twice: " + entry.getPath());
            seen[index] = true;
        }
        assertEquals(0, HeapFaults.heapBlocksInUse(), "heap blocks left behind");
        System.out.printf("%d entries: generated in %.1f s, listed in %.1f s%n", count,
                (generated - started) / 1e9, (listed - generated) / 1e9);
    }
}
