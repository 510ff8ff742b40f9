package io.velmora;

import java.io.Closeable;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.AccessDeniedException;
import java.nio.file.DirectoryIteratorException;
import java.nio.file.DirectoryStream;
import java.nio.file.FileSystemLoopException;
import java.nio.file.FileSystems;
import java.nio.file.FileVisitOption;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.ProviderMismatchException;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.FileTime;
import java.nio.file.FileVisitResult;
import java.nio.file.FileVisitor;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collection;
import java.util.Iterator;
import java.util.List;
import java.util.Map;
import java.util.NoSuchElementException;
import java.util.Objects;
import java.util.Spliterator;
import java.util.Spliterators;
import java.util.function.BiPredicate;
import java.util.stream.Stream;
import java.util.stream.StreamSupport;

/**
 * The walk of a file tree as a sequence of events, in the order and with the outcomes of the
 * JDK's own walk: each directory is listed by the native library in one call. A regular file or
 * directory (a plain entry) is handed over with its listed facts, which are the ones NIO's walk
 * reads; any other entry's attributes are read as NIO's walk reads them (one call, a link not
 * followed unless the walk follows links). With a {@link ReadAhead}, directories the walk will
 * reach next are listed, and the attributes of their entries that are not plain read, on other
 * threads; the events stay the same.
 */
final class Walker implements Closeable, ReadAhead.Lister {
    enum Kind { ENTRY, START_DIRECTORY, END_DIRECTORY }

    /** One event: a file or a directory's start with its entry, or an error, or a directory's end. */
    static final class Event {
        final Kind kind;
        final Path file;
        final DirectoryEntry entry;
        final IOException error;

        Event(Kind kind, Path file, DirectoryEntry entry, IOException error) {
            this.kind = kind;
            this.file = file;
            this.entry = entry;
            this.error = error;
        }
    }

    /** A directory being walked: its listing, and the next entry to visit. */
    static final class Frame {
        final Path directory;
        final Object key;
        final List<DirectoryEntry> listed;
        /** The entries with their attributes when read ahead (an IOException where that failed). */
        final Object[] resolved;
        int next;
        boolean skipped;

        Frame(Path directory, Object key, List<DirectoryEntry> listed, Object[] resolved) {
            this.directory = directory;
            this.key = key;
            this.listed = listed;
            this.resolved = resolved;
        }
    }

    private final boolean followLinks;
    private final LinkOption[] linkOptions;
    private final int maxDepth;
    private final ArrayDeque<Frame> stack = new ArrayDeque<>();
    private final ReadAhead readAhead;
    private boolean closed;

    Walker(Collection<FileVisitOption> options, int maxDepth, int threads) {
        this(options, maxDepth, threads, ReadAhead.WINDOW, ReadAhead.MAX_ENTRIES_AHEAD);
    }

    /** A walk whose read-ahead keeps to other bounds than ReadAhead's own, for tests. */
    Walker(Collection<FileVisitOption> options, int maxDepth, int threads, int window,
            int maxEntriesAhead) {
        boolean follow = false;
        for (FileVisitOption option : options) {
            if (option == FileVisitOption.FOLLOW_LINKS) {
                follow = true;
            } else if (option == null) {
                throw new NullPointerException("option");
            }
        }
        if (maxDepth < 0) {
            throw new IllegalArgumentException("'maxDepth' is negative");
        }
        this.followLinks = follow;
        this.linkOptions = follow ? new LinkOption[0] : new LinkOption[] {LinkOption.NOFOLLOW_LINKS};
        this.maxDepth = maxDepth;
        this.readAhead = threads > 1
                ? new ReadAhead(this, threads - 1, window, maxEntriesAhead) : null;
    }

    /** The walk's read-ahead; null when it lists on its own thread alone. */
    ReadAhead readAhead() {
        return readAhead;
    }

    /** The number of threads a walk lists on: velmora.walk.threads, else the cores, at most 4. */
    static int threadsSetting() {
        String setting = System.getProperty("velmora.walk.threads");
        if (setting != null) {
            try {
                return Math.max(1, Integer.parseInt(setting.trim()));
            } catch (NumberFormatException e) {
                // An unreadable setting: the default.
            }
        }
        return Math.min(Runtime.getRuntime().availableProcessors(), ReadAhead.MAX_DEFAULT_THREADS);
    }

    @Override
    public int maxDepth() {
        return maxDepth;
    }

    @Override
    public List<DirectoryEntry> list(Path directory) throws IOException {
        return Listing.listing(directory);
    }

    /**
     * The attributes NIO's walk reads: the file's own, or with links followed its target's, and
     * a link's own when its target cannot be read.
     */
    @Override
    public BasicFileAttributes attributes(Path file) throws IOException {
        try {
            return Files.readAttributes(file, BasicFileAttributes.class, linkOptions);
        } catch (IOException e) {
            if (!followLinks) {
                throw e;
            }
            return Files.readAttributes(file, BasicFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
        }
    }

    /** Named attributes, read as {@link #attributes(Path)} reads them. */
    @Override
    public Map<String, Object> attributes(Path file, String names) throws IOException {
        try {
            return Files.readAttributes(file, names, linkOptions);
        } catch (IOException e) {
            if (!followLinks) {
                throw e;
            }
            return Files.readAttributes(file, names, LinkOption.NOFOLLOW_LINKS);
        }
    }

    /** The first event: the start file, a directory started or an entry. */
    Event walk(Path start) {
        if (closed) {
            throw new IllegalStateException("closed");
        }
        if (start.getFileSystem() != FileSystems.getDefault()) {
            throw new ProviderMismatchException("not a path of the default file system: " + start);
        }
        BasicFileAttributes read;
        try {
            read = startAttributes(start);
        } catch (IOException e) {
            return new Event(Kind.ENTRY, start, null, e);
        }
        return visit(start, DirectoryEntry.ofStart(start, read), null, -1);
    }

    /** The start's attributes, the POSIX or DOS ones where there are, for its flags. */
    private BasicFileAttributes startAttributes(Path start) throws IOException {
        Class<? extends BasicFileAttributes> type = Listing.FLAG_ATTRIBUTES;
        try {
            return Files.readAttributes(start, type, linkOptions);
        } catch (IOException e) {
            if (!followLinks) {
                throw e;
            }
            return Files.readAttributes(start, type, LinkOption.NOFOLLOW_LINKS);
        }
    }

    /**
     * The event for a file whose attributes are known: an entry, or the start of a directory
     * once it is listed (index is its place in the parent frame, -1 for the start).
     */
    private Event visit(Path file, DirectoryEntry entry, Frame parent, int index) {
        if (stack.size() >= maxDepth || !entry.isDirectory()) {
            return new Event(Kind.ENTRY, file, entry, null);
        }
        // Only a walk that follows links can meet a directory twice, and needs the key to tell.
        Object key = followLinks ? entry.fileKey() : null;
        if (followLinks && wouldLoop(file, key)) {
            return new Event(Kind.ENTRY, file, null, new FileSystemLoopException(file.toString()));
        }
        ReadAhead.Read read = readAhead != null && parent != null ? readAhead.take(index) : null;
        Frame frame;
        try {
            frame = read != null ? new Frame(file, key, read.listed, read.resolved)
                                 : listNow(file, key);
        } catch (IOException e) {
            return new Event(Kind.ENTRY, file, null, e);
        }
        stack.push(frame);
        if (readAhead != null) {
            readAhead.entered(file, frame.listed, frame.resolved);
        }
        return new Event(Kind.START_DIRECTORY, file, entry, null);
    }

    private Frame listNow(Path directory, Object key) throws IOException {
        List<DirectoryEntry> listed;
        try {
            listed = Listing.listing(directory);
        } catch (AccessDeniedException denied) {
            return namesOnly(directory, key, denied);
        }
        return new Frame(directory, key, listed, null);
    }

    /**
     * A directory the listing may not read the entries' facts of, though its names may be read
     * (read but not search permission), as NIO's walk meets it: each name is an entry whose
     * attributes are read as the walk reads them, which fails for each (a visitFileFailed), and
     * the directory is started and ended around them. When not even the names can be read, the
     * listing's exception stands.
     */
    private Frame namesOnly(Path directory, Object key, AccessDeniedException denied)
            throws IOException {
        List<DirectoryEntry> listed = new ArrayList<>();
        List<Object> resolved = new ArrayList<>();
        // "directory/." cannot be looked up without search permission: the directory itself is
        // opened, as NIO's walk opens it, once its attributes say it is still one.
        try {
            if (!attributes(directory).isDirectory()) {
                throw denied;
            }
        } catch (IOException e) {
            throw denied;
        }
        try (DirectoryStream<Path> names = Files.newDirectoryStream(directory)) {
            for (Path name : names) {
                Path file = directory.resolve(name.getFileName());
                FileTime unknown = FileTime.fromMillis(0);
                DirectoryEntry entry = DirectoryEntry.ofNio(file.toString(), file, true, false,
                        name.getFileName().toString().startsWith("."), unknown, unknown, unknown,
                        0, null, null);
                listed.add(entry);
                resolved.add(resolve(entry, file));
            }
        } catch (IOException | DirectoryIteratorException e) {
            throw denied;
        }
        return new Frame(directory, key, listed, resolved.toArray());
    }

    /** As NIO tells a cycle: the same file key as a directory being walked, else the same file. */
    private boolean wouldLoop(Path directory, Object key) {
        for (Frame ancestor : stack) {
            if (key != null && ancestor.key != null) {
                if (key.equals(ancestor.key)) {
                    return true;
                }
            } else {
                try {
                    if (Files.isSameFile(directory, ancestor.directory)) {
                        return true;
                    }
                } catch (IOException | SecurityException e) {
                    // Not known to be the same.
                }
            }
        }
        return false;
    }

    /** The next event, or null when the walk is over. */
    Event next() {
        Frame top = stack.peek();
        if (top == null) {
            return null;
        }
        if (top.skipped || top.next >= top.listed.size()) {
            pop();
            return new Event(Kind.END_DIRECTORY, top.directory, null, null);
        }
        int index = top.next++;
        DirectoryEntry listed = top.listed.get(index);
        Path file = listed.pathIn(top.directory);
        Object resolved = top.resolved != null ? top.resolved[index] : null;
        if (resolved == null) {
            resolved = resolve(listed, file);
        }
        if (resolved instanceof IOException) {
            return new Event(Kind.ENTRY, file, null, (IOException) resolved);
        }
        return visit(file, (DirectoryEntry) resolved, top, index);
    }

    /**
     * The entry handed over for a listed one: a regular file or directory as listed, anything
     * else with the attributes NIO's walk reads (an IOException where that read fails).
     */
    @Override
    public Object resolve(DirectoryEntry listed, Path file) {
        if (listed.isPlain()) {
            return listed.inWalk(file);
        }
        try {
            return listed.withAttributes(file, attributes(file));
        } catch (IOException e) {
            return e;
        }
    }

    /** Leaves the directory at the top without its end event (its subtree skipped). */
    void pop() {
        stack.pop();
        if (readAhead != null) {
            readAhead.left();
        }
    }

    void skipRemainingSiblings() {
        Frame top = stack.peek();
        if (top != null) {
            top.skipped = true;
            if (readAhead != null) {
                readAhead.skipRemaining();
            }
        }
    }

    /** Stops the walk: every reader thread has ended when this returns. */
    @Override
    public void close() {
        if (!closed) {
            closed = true;
            stack.clear();
            if (readAhead != null) {
                readAhead.close();
            }
        }
    }

    /** Files.walkFileTree's loop over the events, with this walk's events. */
    static void walkFileTree(Path start, Collection<FileVisitOption> options, int maxDepth,
            FileVisitor<? super Path> visitor) throws IOException {
        try (Walker walker = new Walker(options, maxDepth, threadsSetting())) {
            Event event = walker.walk(start);
            do {
                FileVisitResult result;
                switch (event.kind) {
                    case ENTRY:
                        result = event.error == null ? visitor.visitFile(event.file, event.entry)
                                                     : visitor.visitFileFailed(event.file, event.error);
                        break;
                    case START_DIRECTORY:
                        result = visitor.preVisitDirectory(event.file, event.entry);
                        // Nothing more of this directory: neither its entries nor its end.
                        if (result == FileVisitResult.SKIP_SUBTREE
                                || result == FileVisitResult.SKIP_SIBLINGS) {
                            walker.pop();
                        }
                        break;
                    default:
                        result = visitor.postVisitDirectory(event.file, event.error);
                        if (result == FileVisitResult.SKIP_SIBLINGS) {
                            result = FileVisitResult.CONTINUE;  // the directory's own are done
                        }
                        break;
                }
                if (Objects.requireNonNull(result) == FileVisitResult.TERMINATE) {
                    break;
                }
                if (result == FileVisitResult.SKIP_SIBLINGS) {
                    walker.skipRemainingSiblings();
                }
                event = walker.next();
            } while (event != null);
        }
    }

    /** Files.walk's stream, of this walk's entries. */
    static Stream<DirectoryEntry> stream(Path start, int maxDepth, FileVisitOption... options)
            throws IOException {
        Walker walker = new Walker(Arrays.asList(options), maxDepth, threadsSetting());
        try {
            Event first = walker.walk(start);
            if (first.error != null) {
                throw first.error;
            }
            Iterator<DirectoryEntry> entries = new Iterator<DirectoryEntry>() {
                private Event next = first;

                @Override
                public boolean hasNext() {
                    if (walker.closed) {
                        throw new IllegalStateException("the stream is closed");
                    }
                    if (next == null) {
                        Event event = walker.next();
                        while (event != null) {
                            if (event.error != null) {
                                throw new UncheckedIOException(event.error);
                            }
                            if (event.kind != Kind.END_DIRECTORY) {
                                next = event;
                                break;
                            }
                            event = walker.next();
                        }
                    }
                    return next != null;
                }

                @Override
                public DirectoryEntry next() {
                    if (!hasNext()) {
                        throw new NoSuchElementException();
                    }
                    DirectoryEntry entry = next.entry;
                    next = null;
                    return entry;
                }
            };
            return StreamSupport.stream(Spliterators.spliteratorUnknownSize(entries,
                    Spliterator.DISTINCT | Spliterator.NONNULL), false).onClose(walker::close);
        } catch (IOException | RuntimeException | Error e) {
            walker.close();
            throw e;
        }
    }

    /** Files.find's stream: the paths of this walk's entries the matcher accepts. */
    static Stream<Path> find(Path start, int maxDepth,
            BiPredicate<Path, BasicFileAttributes> matcher, FileVisitOption... options)
            throws IOException {
        return stream(start, maxDepth, options).filter(e -> matcher.test(e.path(), e))
                .map(DirectoryEntry::path);
    }
}
