package io.velmora;

import java.nio.file.attribute.FileTime;
import java.time.Instant;

/**
 * The one rule of file times, as the native listing applies it to a FILETIME: a count of
 * 100 ns intervals since 1601-01-01 UTC from 0 to 0x7FFFFFFFFFFFFFFF (the last is
 * 30828-09-14T02:48:05.4775807Z), turned into whole milliseconds since 1970 by rounding down.
 * A time outside that range is the range's nearest end. The NIO listing applies it to NIO's
 * times, so a file has the same time whichever way its directory was listed. The full times an
 * entry keeps are FILETIMEs too, {@link #intervals(FileTime) intervals}: NIO's time to the 100 ns
 * a FILETIME holds, within the same range.
 */
final class FileTimeRule {
    /** 1601-01-01T00:00:00Z, the first FILETIME. */
    static final long FIRST_MILLIS = -11_644_473_600_000L;
    /** 30828-09-14T02:48:05.477Z, the last FILETIME (0x7FFFFFFFFFFFFFFF) rounded down. */
    static final long LAST_MILLIS = Long.MAX_VALUE / 10_000 + FIRST_MILLIS;

    /** The seconds from 1601-01-01 to 1970-01-01. */
    private static final long EPOCH_SECONDS = -FIRST_MILLIS / 1000;
    private static final long INTERVALS_PER_SECOND = 10_000_000L;
    /** The last second a FILETIME reaches, counted from 1970. */
    private static final long LAST_SECOND = Long.MAX_VALUE / INTERVALS_PER_SECOND - EPOCH_SECONDS;

    private FileTimeRule() {}

    /** The FILETIME of a time: 100 ns intervals since 1601, rounded down, within the range. */
    static long intervals(FileTime time) {
        Instant instant = time.toInstant();
        long seconds = instant.getEpochSecond();
        if (seconds < -EPOCH_SECONDS) {
            return 0;
        }
        if (seconds > LAST_SECOND) {
            return Long.MAX_VALUE;
        }
        long intervals = (seconds + EPOCH_SECONDS) * INTERVALS_PER_SECOND;
        // Past the range's last whole second only the last FILETIME is left.
        return intervals + Math.min(instant.getNano() / 100, Long.MAX_VALUE - intervals);
    }

    /**
     * The FILETIME bits a listing gives, within the range: one past 0x7FFFFFFFFFFFFFFF (negative
     * as a long) is the range's end.
     */
    static long intervalsOfBits(long bits) {
        return bits < 0 ? Long.MAX_VALUE : bits;
    }

    /** A FILETIME of the range as the FileTime it stands for, to the 100 ns. */
    static FileTime fileTime(long intervals) {
        return FileTime.from(Instant.ofEpochSecond(intervals / INTERVALS_PER_SECOND - EPOCH_SECONDS,
                intervals % INTERVALS_PER_SECOND * 100));
    }

    /** The whole milliseconds since 1970 of a FILETIME of the range, rounded down. */
    static long millisOf(long intervals) {
        return intervals / 10_000 + FIRST_MILLIS;
    }

    /** The time in whole milliseconds since 1970, rounded down, within the FILETIME range. */
    static long millis(FileTime time) {
        Instant instant = time.toInstant();
        long seconds = instant.getEpochSecond();
        if (seconds < FIRST_MILLIS / 1000) {
            return FIRST_MILLIS;
        }
        if (seconds > LAST_MILLIS / 1000) {
            return LAST_MILLIS;
        }
        return Math.min(seconds * 1000 + instant.getNano() / 1_000_000, LAST_MILLIS);
    }
}
