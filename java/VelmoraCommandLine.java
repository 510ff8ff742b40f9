import io.velmora.DirectoryEntry;
import io.velmora.VelmoraFiles;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.AccessDeniedException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.NotDirectoryException;
import java.nio.file.Paths;
import java.time.Instant;
import java.util.List;

/**
 * The program of velmora.jar: {@code java -jar velmora.jar DIRECTORY} prints the directory's
 * listing, one entry a line. A class of its own, apart from {@link Velmora}, whose initialiser
 * loads the native library: {@code --help} and {@code --version} need no library, and a library
 * that cannot be loaded is one line of error, not a stack trace.
 */
final class VelmoraCommandLine {
    private static final String USAGE = "usage: java -jar velmora.jar [--] DIRECTORY\n"
            + "       java -jar velmora.jar --help | --version\n";

    private static final String HELP = USAGE + "\n"
            + "Lists DIRECTORY in one native call, one entry a line, then the count:\n"
            + "  -w- 12 2024-05-01T10:00:00Z /data/a.txt\n"
            + "  dw- 0 2024-05-01T09:58:12.345Z /data/sub\n"
            + "  2 entries\n"
            + "The columns: three letters, the size in bytes (0 for a directory), the last-write\n"
            + "time in UTC, the path (DIRECTORY, a separator where needed, the name).\n"
            + "The letters: d a directory, - anything else; w writable, r read-only;\n"
            + "h hidden, - not hidden.\n"
            + "A control character in a path (U+0000 to U+001F, U+007F to U+009F) is shown as\n"
            + "\\u and its four hexadecimal digits, a line feed as \\u000a: one entry, one line.\n"
            + "Use -- before a DIRECTORY whose name begins with a dash.\n"
            + "\n"
            + "Exit status: 0 listed; 1 the directory could not be listed, the native library\n"
            + "could not be loaded, memory ran out or the output could not be written (the\n"
            + "reason goes to standard error); 2 wrong usage; 141, with no message, when the\n"
            + "output is a pipe whose reader has gone (as a shell reports ls ended by SIGPIPE).\n"
            + "\n"
            + "Java settings, given before -jar: -Dvelmora.library.path=FILE loads that library\n"
            + "file; -Dvelmora.tmpdir=DIR extracts the jar's library under DIR instead of\n"
            + "java.io.tmpdir; -Dvelmora.library.cache=false keeps it out of the user's cache\n"
            + "(~/.cache/velmora, %LOCALAPPDATA%\\velmora); -Dvelmora.cachedir=DIR moves that.\n";

    /** 128 and SIGPIPE's number: the status a shell gives a program that signal ended. */
    private static final int STATUS_CLOSED_PIPE = 141;

    private VelmoraCommandLine() {}

    /**
     * Prints the listing of the directory named on the command line, one entry a line;
     * {@code --help} says what the columns mean, {@code --version} prints the version. Ends
     * with status 0 when the directory was listed, 1 when it could not be, the library could
     * not be loaded, memory ran out or standard output could not be written (the reason on
     * standard error), 2 on wrong usage, and 141 without a message when standard output is a
     * pipe whose reader has gone.
     *
     * @param args the directory, or an option
     */
    public static void main(String[] args) {
        String directory = null;
        if (args.length == 1 && (args[0].equals("--help") || args[0].equals("-h"))) {
            System.out.print(HELP);
            exitAfterOutput();
            return;
        }
        if (args.length == 1 && args[0].equals("--version")) {
            String version = VelmoraFiles.class.getPackage().getImplementationVersion();
            System.out.println("velmora " + (version == null ? "(version unknown)" : version));
            exitAfterOutput();
            return;
        }
        if (args.length == 2 && args[0].equals("--")) {
            directory = args[1];
        } else if (args.length == 1 && !(args[0].startsWith("-") && args[0].length() > 1)) {
            directory = args[0];
        }
        if (directory == null) {
            System.err.print((args.length == 0 ? "velmora: no directory given\n"
                    : args.length == 1 ? "velmora: unknown option " + escaped(args[0]) + "\n"
                            : "velmora: one directory at a time\n") + USAGE
                    + "Try java -jar velmora.jar --help\n");
            System.exit(2);
        }
        try {
            printListing(directory);
        } catch (IOException e) {
            fail("cannot list " + escaped(directory) + ": " + escaped(reason(e)));
        } catch (UnsatisfiedLinkError e) {
            fail(escaped(String.valueOf(e.getMessage())));
        } catch (OutOfMemoryError e) {
            // What the listing held is garbage by now: there is room for the message.
            fail("cannot list " + escaped(directory) + ": out of memory"
                    + (e.getMessage() == null ? "" : " (" + escaped(e.getMessage()) + ")"));
        }
        exitAfterOutput();
    }

    private static void printListing(String directory) throws IOException {
        List<DirectoryEntry> entries = VelmoraFiles.list(directory);
        PrintStream out = System.out;
        StringBuilder lines = new StringBuilder();
        for (DirectoryEntry e : entries) {
            lines.append(line(e.isDirectory(), e.isWritable(), e.isHidden(), e.size(),
                    e.lastModifiedMillis(), escaped(e.pathString()))).append('\n');
        }
        out.print(lines);
        out.println(entries.size() + (entries.size() == 1 ? " entry" : " entries"));
    }

    /** Kind, read-only, hidden, size, time and path on one line, as Velmora.toString gives it. */
    static String line(boolean directory, boolean writable, boolean hidden, long length,
            long lastModified, String path) {
        return (directory ? "d" : "-") + (writable ? "w" : "r") + (hidden ? "h" : "-") + " "
                + length + " " + Instant.ofEpochMilli(lastModified) + " " + path;
    }

    /** The text with each control character written as backslash, u and four hex digits. */
    static String escaped(String text) {
        StringBuilder out = null;
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (Character.isISOControl(c)) {
                if (out == null) {
                    out = new StringBuilder(text.length() + 8).append(text, 0, i);
                }
                out.append(String.format("\\u%04x", (int) c));
            } else if (out != null) {
                out.append(c);
            }
        }
        return out == null ? text : out.toString();
    }

    /**
     * Status 1 with a message when standard output could not be written (a full device); when
     * it is a pipe or socket whose reader has gone (a pager quit, head has read enough), no
     * message and status 141, as a shell reports ls killed by SIGPIPE, which the JVM ignores.
     */
    private static void exitAfterOutput() {
        if (System.out.checkError()) {
            if (standardOutputIsAPipe()) {
                System.exit(STATUS_CLOSED_PIPE);
            }
            fail("cannot write to standard output");
        }
    }

    /**
     * Whether standard output is a pipe or a socket, where the only write error is a reader
     * gone. Told on Linux from the file type of descriptor 1; elsewhere false.
     */
    private static boolean standardOutputIsAPipe() {
        try {
            int type = (Integer) Files.getAttribute(Paths.get("/proc/self/fd/1"), "unix:mode")
                    & 0170000;
            return type == 0010000 || type == 0140000;
        } catch (IOException | RuntimeException e) {
            return false;
        }
    }

    private static void fail(String message) {
        System.err.println("velmora: " + message);
        System.exit(1);
    }

    private static String reason(IOException e) {
        if (e instanceof NoSuchFileException) {
            return "no such directory";
        }
        if (e instanceof NotDirectoryException) {
            return "not a directory";
        }
        if (e instanceof AccessDeniedException) {
            return "access denied";
        }
        if (e instanceof FileSystemException && ((FileSystemException) e).getReason() != null) {
            return ((FileSystemException) e).getReason();
        }
        return e.toString();
    }
}
