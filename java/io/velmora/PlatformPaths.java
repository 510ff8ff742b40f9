package io.velmora;

import java.net.URI;
import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.nio.file.Paths;

/**
 * Paths and strings as the native library means them. On Linux the library names files by the
 * UTF-8 bytes of a string, while NIO names them by the bytes of sun.jnu.encoding, which follows
 * the locale (US-ASCII under LC_ALL=C): there a string such as {@code café} is no
 * {@link Paths#get} path at all, and a file name that is not valid in that encoding reads as
 * U+FFFD. The paths made here carry the library's bytes whatever the locale. On Windows both
 * sides take the string itself.
 */
final class PlatformPaths {
    /** Whether NIO's strings are the library's: its encoding is UTF-8, or this is Windows. */
    private static final boolean SAME_ENCODING = PlatformFacts.WINDOWS
            || StandardCharsets.UTF_8.equals(PlatformFacts.jvmPathCharset());

    private PlatformPaths() {}

    /**
     * The path the library would name with this string: its UTF-8 bytes on Linux.
     *
     * @throws InvalidPathException when no path has the string's bytes (a NUL character, an
     *     unpaired surrogate)
     */
    static Path pathOf(String string) {
        if (SAME_ENCODING || isAscii(string)) {
            return Paths.get(string);
        }
        if (string.indexOf('\0') >= 0) {
            throw new InvalidPathException(string, "Nul character not allowed");
        }
        byte[] bytes;
        try {
            ByteBuffer encoded = StandardCharsets.UTF_8.newEncoder()
                    .onMalformedInput(CodingErrorAction.REPORT)
                    .onUnmappableCharacter(CodingErrorAction.REPORT)
                    .encode(CharBuffer.wrap(string));
            bytes = new byte[encoded.remaining()];
            encoded.get(bytes);
        } catch (CharacterCodingException e) {
            throw new InvalidPathException(string, "Malformed input or input contains "
                    + "unmappable characters");
        }
        Path path = bytes.length > 0 && bytes[0] == '/' ? Paths.get("/") : null;
        int start = 0;
        for (int i = 0; i <= bytes.length; i++) {
            if (i == bytes.length || bytes[i] == '/') {
                if (i > start) {
                    Path name = nameOf(bytes, start, i);
                    path = path == null ? name : path.resolve(name);
                }
                start = i + 1;
            }
        }
        return path == null ? Paths.get("") : path;
    }

    /** A one-element relative path of the bytes [from, to), through a file URI's escapes. */
    private static Path nameOf(byte[] bytes, int from, int to) {
        StringBuilder uri = new StringBuilder("file:///");
        for (int i = from; i < to; i++) {
            int b = bytes[i] & 0xff;
            if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')
                    || b == '.' || b == '-' || b == '_') {
                uri.append((char) b);
            } else {
                uri.append('%').append(Character.forDigit(b >> 4, 16))
                        .append(Character.forDigit(b & 0xf, 16));
            }
        }
        return Paths.get(URI.create(uri.toString())).getFileName();
    }

    /**
     * The path as the library's strings spell it: on Linux the UTF-8 decoding of its bytes, each
     * invalid sequence U+FFFD.
     */
    static String stringOf(Path path) {
        String string = path.toString();
        if (SAME_ENCODING || isAscii(string)) {
            return string;
        }
        StringBuilder out = new StringBuilder(path.isAbsolute() ? "/" : "");
        for (int i = 0; i < path.getNameCount(); i++) {
            String element = path.getName(i).toString();
            out.append(i > 0 ? "/" : "").append(isAscii(element) ? element
                    : new String(bytesOfName(path.getName(i)), StandardCharsets.UTF_8));
        }
        return out.toString();
    }

    /** The bytes of a one-element path, read back from its file URI's escapes. */
    private static byte[] bytesOfName(Path name) {
        String raw = name.toAbsolutePath().toUri().getRawPath();
        int end = raw.endsWith("/") ? raw.length() - 1 : raw.length();
        int start = raw.lastIndexOf('/', end - 1) + 1;
        ByteBuffer bytes = ByteBuffer.allocate(end - start);
        for (int i = start; i < end; i++) {
            char c = raw.charAt(i);
            if (c == '%') {
                bytes.put((byte) Integer.parseInt(raw.substring(i + 1, i + 3), 16));
                i += 2;
            } else {
                bytes.put((byte) c);
            }
        }
        byte[] result = new byte[bytes.position()];
        bytes.flip();
        bytes.get(result);
        return result;
    }

    private static boolean isAscii(String string) {
        for (int i = 0; i < string.length(); i++) {
            if (string.charAt(i) >= 0x80) {
                return false;
            }
        }
        return true;
    }
}
