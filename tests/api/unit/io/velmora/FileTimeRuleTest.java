package io.velmora;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.nio.file.attribute.FileTime;
import java.time.Instant;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The time rule of the NIO route, on any file system: the native listing's milliseconds for the
 * same time (the stand-in's FILETIME, rounded down), clamped to FILETIME's range. The same
 * times through both routes on a real file system are in tests/java (DirectoryGivenTest).
 */
class FileTimeRuleTest {
    @ParameterizedTest(name = "{0}: {1}")
    @CsvSource(delimiter = '|', textBlock = """
        year 1500, half a second in    | 1500-01-01T00:00:00.5Z          | -11644473600000
        the first FILETIME             | 1601-01-01T00:00:00Z            | -11644473600000
        half a millisecond into 1601   | 1601-01-01T00:00:00.0005Z       | -11644473600000
        half a millisecond before 1970 | 1969-12-31T23:59:59.9995Z       | -1
        the epoch                      | 1970-01-01T00:00:00Z            | 0
        a second before the last       | +30828-09-14T02:48:04Z          | 910692730084000
        the last FILETIME              | +30828-09-14T02:48:05.4775807Z  | 910692730085477
        100 ns past the last FILETIME  | +30828-09-14T02:48:05.4775808Z  | 910692730085477
        a second after the last        | +30828-09-14T02:48:06Z          | 910692730085477
        year 33658                     | +33658-09-27T01:46:40Z          | 910692730085477
        """)
    void isTheNativeListingsMilliseconds(String what, String time, long millis) {
        assertEquals(millis, FileTimeRule.millis(FileTime.from(Instant.parse(time))));
    }

    @ParameterizedTest(name = "{0} days")
    @CsvSource({"-9223372036854775808", "9223372036854775807"})
    void timesBeyondInstantsRangeAreTheNearestEnd(long days) {
        long expected = days < 0 ? FileTimeRule.FIRST_MILLIS : FileTimeRule.LAST_MILLIS;
        assertEquals(expected, FileTimeRule.millis(FileTime.from(days, TimeUnit.DAYS)));
    }
}
