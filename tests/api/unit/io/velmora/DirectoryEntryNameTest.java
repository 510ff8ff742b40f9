package io.velmora;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** An entry's name, taken from its path by the separators of the platform it was listed on. */
class DirectoryEntryNameTest {
    @ParameterizedTest(name = "{0} on Windows: {1}")
    @CsvSource(delimiter = '|', value = {
        "'C:\\data\\a.txt' | a.txt     | 'C:\\data\\a.txt'",
        "'C:\\x'            | x         | 'C:\\x'",
        "'C:x'              | x         | 'C:x'",
        "'C:/data/sub'      | sub       | sub",
        "'sub\\inner.txt'   | inner.txt | 'sub\\inner.txt'",
        "'.\\.hid'          | .hid      | '.\\.hid'",
        "'/data/a\\b.txt'   | b.txt     | 'a\\b.txt'",
        "'./x:y'            | x:y       | x:y",
        "'bare'             | bare      | bare",
    })
    void theNameIsThePartAfterTheLastSeparator(String path, String onWindows, String onPosix) {
        assertEquals(onWindows, DirectoryEntry.nameOf(path, true));
        assertEquals(onPosix, DirectoryEntry.nameOf(path, false));
    }

    /** This JVM's own platform, as a listing makes an entry. */
    @ParameterizedTest(name = "{0}")
    @CsvSource({"/data/a.txt, a.txt", "sub/inner.txt, inner.txt", "./.hid, .hid", "plain, plain"})
    void anEntryOfThisPlatformKnowsItsName(String path, String name) {
        DirectoryEntry entry = DirectoryEntry.ofListing(path, true, false, false, 0, 0, true,
                true, false, DirectoryEntry.NO_TIMES, DirectoryEntry.NO_TIMES,
                DirectoryEntry.NO_TIMES);
        assertEquals(name, entry.name());
        assertEquals(name, entry.path().getFileName().toString());
    }
}
