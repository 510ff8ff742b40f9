package io.velmora;

import java.nio.charset.Charset;

/**
 * What the listing and the loader need to know of the platform they run on, worked out here
 * alone and from the JVM's system properties alone: this class is loaded on the first listing
 * of a fresh JVM, so it touches no file system, attribute view or regular expression, and holds
 * nothing it could work out lazily. The loader's choices that tests make for other platforms
 * take these facts as arguments.
 */
final class PlatformFacts {
    /**
     * Whether this is Windows: the native library's Win32 build, the separator rule with
     * {@code \} and drive designators, the ANSI code page, DOS attributes, no change time.
     * Everywhere else the library is its POSIX build and NIO's provider a Unix one, with the
     * "unix" attribute view (Linux, macOS, AIX alike).
     */
    static final boolean WINDOWS = System.getProperty("os.name", "").startsWith("Windows");

    /** Whether this is Linux, whose mount table tells a folder mounted noexec. */
    static final boolean LINUX = System.getProperty("os.name", "").equals("Linux");

    private PlatformFacts() {}

    /**
     * The charset in which the JVM hands paths to the platform and reads them back
     * (sun.jnu.encoding): on Windows the ANSI code page, on Linux the locale's encoding
     * (US-ASCII under LC_ALL=C), whatever the default charset.
     *
     * @return that charset, or null when the JVM names none this JVM knows
     */
    static Charset jvmPathCharset() {
        String name = System.getProperty("sun.jnu.encoding");
        if (name == null) {
            return null;
        }
        try {
            return Charset.forName(name);
        } catch (IllegalArgumentException e) {
            return null;
        }
    }
}
