package io.velmora;

import java.nio.file.attribute.FileTime;
import java.time.Instant;

/**
 * The one rule of last-write times, as the native listing applies it to a FILETIME: a count of
 * 100 ns intervals since 1601-01-01 UTC from 0 to 0x7FFFFFFFFFFFFFFF (the last is
 * 30828-09-14T02:48:05.4775807Z), turned into whole milliseconds since 1970 by rounding down.
 * A time outside that range is the range's nearest end. The NIO listing applies it to NIO's
 * times, so a file has the same time whichever way its directory was listed.
 */
final class FileTimeRule {
    /** 1601-01-01T00:00:00Z, the first FILETIME. */
    static final long FIRST_MILLIS = -11_644_473_600_000L;
    /** 30828-09-14T02:48:05.477Z, the last FILETIME (0x7FFFFFFFFFFFFFFF) rounded down. */
    static final long LAST_MILLIS = Long.MAX_VALUE / 10_000 + FIRST_MILLIS;

    private FileTimeRule() {}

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
