package io.velmora;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.FileTime;
import java.time.Instant;
import java.util.function.UnaryOperator;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Two entries are equal exactly when the parts they answer from their own state are, the
 * last-access time aside (listing or reading an entry moves it): an entry a walk read the
 * attributes of answers NIO's times, the same file listed answers the listing's, and the two
 * differ where those times do.
 */
class DirectoryEntryEqualityTest {
    private static final Instant WRITTEN = Instant.parse("1999-12-31T23:59:59.987Z");
    private static final Instant CREATED = Instant.parse("1999-01-01T00:00:00.1234567Z");
    private static final Path PATH = Paths.get("/data/sized");

    /** A regular file as a native listing gives it, its times to the 100 ns of a FILETIME. */
    private static DirectoryEntry listed(long size) {
        return DirectoryEntry.ofListing(PATH.toString(), true, false, false,
                WRITTEN.toEpochMilli(), size, true, true, false, intervals(WRITTEN),
                intervals(WRITTEN), intervals(CREATED));
    }

    private static long intervals(Instant time) {
        return FileTimeRule.intervals(FileTime.from(time));
    }

    /** The listed entry as a walk that read these attributes hands it over. */
    private static DirectoryEntry walked(Instant access, Instant creation) {
        return listed(5).withAttributes(PATH, new Attributes(FileTime.from(WRITTEN),
                FileTime.from(access), FileTime.from(creation), 5));
    }

    static Stream<Arguments> cases() {
        return Stream.of(
                Arguments.of("the same parts", (UnaryOperator<DirectoryEntry>) e -> listed(5),
                        true),
                Arguments.of("another size", (UnaryOperator<DirectoryEntry>) e -> listed(6),
                        false),
                Arguments.of("walked, the same times",
                        (UnaryOperator<DirectoryEntry>) e -> walked(WRITTEN, CREATED), true),
                // The walk's creation time at the nanosecond, the listing's at 100 ns.
                Arguments.of("walked, another creation time",
                        (UnaryOperator<DirectoryEntry>) e -> walked(WRITTEN,
                                CREATED.plusNanos(50)),
                        false),
                Arguments.of("walked, read since",
                        (UnaryOperator<DirectoryEntry>) e -> walked(WRITTEN.plusSeconds(1),
                                CREATED),
                        true),
                Arguments.of("its own facts read again",
                        (UnaryOperator<DirectoryEntry>) e -> e.withFacts(new Attributes(
                                FileTime.from(WRITTEN), FileTime.from(WRITTEN),
                                FileTime.from(CREATED), 5)),
                        true));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("cases")
    void equalExactlyWhenEveryAnswerIs(String name, UnaryOperator<DirectoryEntry> other,
            boolean equal) {
        DirectoryEntry entry = listed(5);
        DirectoryEntry that = other.apply(entry);
        assertEquals(equal, entry.equals(that));
        assertEquals(equal, that.equals(entry));
        boolean sameAnswers = entry.lastModifiedTime().equals(that.lastModifiedTime())
                && entry.creationTime().equals(that.creationTime())
                && entry.size() == that.size() && entry.isDirectory() == that.isDirectory();
        assertEquals(equal, sameAnswers);
        if (equal) {
            assertEquals(entry.hashCode(), that.hashCode());
        } else {
            assertNotEquals(entry, that);
        }
    }

    /** A regular file's attributes as a walk or a read gives them. */
    private record Attributes(FileTime lastModifiedTime, FileTime lastAccessTime,
            FileTime creationTime, long size) implements BasicFileAttributes {
        @Override public boolean isRegularFile() { return true; }
        @Override public boolean isDirectory() { return false; }
        @Override public boolean isSymbolicLink() { return false; }
        @Override public boolean isOther() { return false; }
        @Override public Object fileKey() { return null; }
    }
}
