package io.velmora;

import java.io.IOException;
import java.nio.file.Path;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.FileTime;
import java.util.ArrayDeque;
import java.util.Comparator;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.PriorityBlockingQueue;
import java.util.concurrent.RejectedExecutionException;
import java.util.concurrent.ThreadPoolExecutor;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The read-ahead of one walk: threads of a pool shared by every walk of this class loader list
 * the directories the walk will reach next and read the attributes of their entries that are
 * not plain (links, pipes and the like), while the walk's own thread calls the visitor. At most
 * {@link #WINDOW} directories are queued, being read or read and not yet reached, and readers
 * start no more while those read hold {@link #MAX_ENTRIES_AHEAD} entries; the ones nearest in
 * the walk's order come first (the subdirectories of the deepest directory being walked, then
 * those of its parent, and so on). A walk keeps at most its number of readers at work in the
 * pool, and the pool has at most the number set for walks in all: walks beyond it share the
 * same threads, and a walk given up without being closed costs none once its queue is read. The
 * walk's thread takes a directory's listing when it reaches it, or lists it itself when no
 * reader has started on it yet; while a reader is still on it, the walk's thread reads the
 * directories that follow it in the same parent rather than wait idle.
 *
 * <p>Before it uses a listing read ahead it reads the directory's attributes again, and lists it
 * again unless it is the same directory (file key) unchanged since: on Linux and other Unix
 * systems by its change time ({@code unix:ctime}), which every entry added, removed or renamed
 * sets and no one can set back (a visitor that puts the last-write time back, as
 * {@code touch -r} or {@code cp -p} do, is seen); on Windows, where NIO reads no change time, by
 * its last-write time, so there a visitor that puts that time back within the walk is not seen.
 * A file system keeps these times to a clock tick, and a change made within the tick of the last
 * one leaves the time as it was: a listing is used only when that time lies more than
 * {@link #SETTLED_MILLIS} before the listing began, so that any change after it shows. The system
 * clock and the file system's are taken to agree that closely (a network file system whose
 * server's clock runs behind may not).
 *
 * <p>It knows the walk only as a {@link Lister} (its listing, its attribute reads and its depth)
 * and keeps its own record of the directories the walk is inside, which the walk keeps up to
 * date: it enters one ({@link #entered}), reaches a subdirectory ({@link #take}, which hands back
 * a listing read ahead or none, and the walk lists it), skips the rest of one
 * ({@link #skipRemaining}) and leaves it ({@link #left}).
 */
final class ReadAhead {
    /** The most threads a walk takes by default, whatever the cores. */
    static final int MAX_DEFAULT_THREADS = 4;
    /** The most directories read ahead at once: queued, being read, or read and not yet reached. */
    static final int WINDOW = 256;
    /**
     * The entries the listings read ahead may hold between them before readers stop starting
     * more: beyond it only the directories being read add theirs.
     */
    static final int MAX_ENTRIES_AHEAD = 100_000;
    /** How long a thread of the pool waits for work before it ends. */
    private static final long IDLE_SECONDS = 5;
    /**
     * How long before a listing began the directory must have last changed for the listing to
     * be used: more than the coarsest clock tick the kernel stamps file times with (10 ms).
     */
    static final long SETTLED_MILLIS = 50;

    /** The readers of every walk of this class loader: made when first needed. */
    private static ThreadPoolExecutor pool;
    private static final AtomicInteger READER_NUMBER = new AtomicInteger();

    /**
     * The pool, its bound the readers this walk takes: the number set for walks, read as each
     * walk starts, is the most threads there are in all. Threads above a lowered bound end when
     * their work is done.
     */
    private static synchronized ThreadPoolExecutor pool(int readers) {
        if (pool == null) {
            pool = new ThreadPoolExecutor(readers, readers, IDLE_SECONDS, TimeUnit.SECONDS,
                    new LinkedBlockingQueue<Runnable>(), ReadAhead::newReader);
            pool.allowCoreThreadTimeOut(true);
        } else if (readers > pool.getMaximumPoolSize()) {
            pool.setMaximumPoolSize(readers);
            pool.setCorePoolSize(readers);
        } else if (readers < pool.getMaximumPoolSize()) {
            pool.setCorePoolSize(readers);
            pool.setMaximumPoolSize(readers);
        }
        return pool;
    }

    private static Thread newReader(Runnable work) {
        Thread reader = new Thread(work, "velmora-walk-reader-" + READER_NUMBER.incrementAndGet());
        reader.setDaemon(true);
        // Made by whichever walk needed one first: it keeps none of that caller's loader.
        reader.setContextClassLoader(ReadAhead.class.getClassLoader());
        return reader;
    }

    private static final int QUEUED = 0;
    private static final int RUNNING = 1;
    private static final int DONE = 2;
    private static final int CANCELLED = 3;

    /** One directory to read ahead, and once read its listing. */
    static final class Pending {
        final Path directory;
        /** Where the walk reaches it: the depth of its parent's frame, and its index there. */
        final int depth;
        final int index;
        private int state = QUEUED;
        /** The directory's stamp just before it was listed; null when that failed. */
        private Stamp before;
        /** System.currentTimeMillis() as the reading began. */
        private long began;
        private List<DirectoryEntry> listed;
        private Object[] resolved;
        /** The entries it holds in heldEntries, until the walk takes it or leaves it. */
        private int held;
        private boolean released;
        private final AtomicInteger heldEntries;

        Pending(Path directory, int depth, int index, AtomicInteger heldEntries) {
            this.directory = directory;
            this.heldEntries = heldEntries;
            this.depth = depth;
            this.index = index;
        }

        /** Claims the work: false when someone else started it or it was cancelled. */
        synchronized boolean claim() {
            if (state != QUEUED) {
                return false;
            }
            state = RUNNING;
            return true;
        }

        synchronized boolean isRunning() {
            return state == RUNNING;
        }

        synchronized void finish(long began, Stamp before, List<DirectoryEntry> listed,
                Object[] resolved) {
            this.began = began;
            this.before = before;
            this.listed = listed;
            this.resolved = resolved;
            if (listed != null && !released) {
                held = listed.size();
                heldEntries.addAndGet(held);
            }
            state = DONE;
            notifyAll();
        }

        /** Waits until it is read; false when it was cancelled before anyone started it. */
        synchronized boolean await() {
            boolean interrupted = false;
            try {
                while (state == RUNNING) {
                    try {
                        wait();
                    } catch (InterruptedException e) {
                        interrupted = true;
                    }
                }
            } finally {
                if (interrupted) {
                    Thread.currentThread().interrupt();
                }
            }
            return state == DONE;
        }

        /** The walk took or left it: its entries no longer count as held ahead. */
        synchronized void release() {
            if (!released) {
                released = true;
                heldEntries.addAndGet(-held);
                held = 0;
            }
        }

        synchronized void cancel() {
            if (state == QUEUED) {
                state = CANCELLED;
            }
        }
    }

    /**
     * What tells a directory unchanged: its file key, and on Unix its change time, elsewhere its
     * last-write time.
     */
    static final class Stamp {
        final boolean directory;
        final Object key;
        final FileTime changed;

        Stamp(boolean directory, Object key, FileTime changed) {
            this.directory = directory;
            this.key = key;
            this.changed = changed;
        }

        /** Whether a listing that began at the given time, with this stamp before, is current. */
        boolean stillCurrent(Stamp now, long began) {
            return directory && now.directory && Objects.equals(key, now.key)
                    && changed.equals(now.changed)
                    && changed.toMillis() < began - SETTLED_MILLIS;
        }
    }

    /**
     * What the read-ahead asks of the walk it reads for: the walk's listing, and its reads of
     * attributes, which follow links or not as the walk does.
     */
    interface Lister {
        /** The directory's listing, as the walk would list it on reaching it. */
        List<DirectoryEntry> list(Path directory) throws IOException;

        /**
         * The entry the walk hands over for a listed one that is not plain, or the IOException
         * its attribute read gave.
         */
        Object resolve(DirectoryEntry listed, Path file);

        /** The attributes the walk reads of a file. */
        BasicFileAttributes attributes(Path file) throws IOException;

        /** Named attributes ("view:name,..."), read as the walk reads attributes. */
        Map<String, Object> attributes(Path file, String names) throws IOException;

        /** The most levels of directories the walk enters. */
        int maxDepth();
    }

    /**
     * A directory the walk is inside, as the read-ahead keeps it: the listing the walk goes
     * through, how far the walk has gone in it, and what is queued or read of its subdirectories.
     */
    private static final class Level {
        final Path directory;
        final List<DirectoryEntry> listed;
        final Object[] resolved;
        /**
         * The entries the walk has gone through: up to the last subdirectory it took, which is
         * where its place in this directory was last told (at each take, so before each refill).
         */
        int reached;
        boolean skipped;
        /** The subdirectories queued, by index in the listing; null until one is. */
        Pending[] ahead;
        /** The entries looked at for subdirectories to queue. */
        int scanned;

        Level(Path directory, List<DirectoryEntry> listed, Object[] resolved) {
            this.directory = directory;
            this.listed = listed;
            this.resolved = resolved;
        }
    }

    /** A directory's listing read ahead: its entries, and those not plain resolved or null. */
    static final class Read {
        final List<DirectoryEntry> listed;
        final Object[] resolved;

        Read(List<DirectoryEntry> listed, Object[] resolved) {
            this.listed = listed;
            this.resolved = resolved;
        }
    }

    private final Lister lister;
    /** The directories the walk is inside, the deepest first; read on the walk's thread. */
    private final ArrayDeque<Level> levels = new ArrayDeque<>();
    private final int threads;
    /** The bounds of this walk: WINDOW and MAX_ENTRIES_AHEAD, others only in tests. */
    private final int window;
    private final int maxEntriesAhead;
    private final ThreadPoolExecutor readers;
    /** The readers at work for this walk; guarded by this. */
    private int working;
    /**
     * The directories queued, the one the walk reaches first at the head: every one queued
     * belongs to a frame on the walk's stack, which is one path down the tree, so a deeper
     * frame's are reached before a shallower one's, and within a frame by their order.
     */
    private final PriorityBlockingQueue<Pending> queue;
    private final AtomicInteger heldEntries = new AtomicInteger();
    private int outstanding;
    private volatile boolean closed;

    ReadAhead(Lister lister, int threads, int window, int maxEntriesAhead) {
        this.lister = lister;
        this.threads = threads;
        this.window = window;
        this.maxEntriesAhead = maxEntriesAhead;
        this.queue = new PriorityBlockingQueue<>(window,
                Comparator.comparingInt((Pending p) -> -p.depth).thenComparingInt(p -> p.index));
        this.readers = pool(threads);
    }

    /** The directories read ahead and not yet reached or left; read on the walk's thread. */
    int outstanding() {
        return outstanding;
    }

    /** The entries the listings read ahead hold between them. */
    int heldEntries() {
        return heldEntries.get();
    }

    /**
     * The listing of the subdirectory the walk has reached at an index of the directory it is
     * in: the one read ahead when it is ready and still current, else null, and the walk lists
     * it now.
     */
    Read take(int index) {
        Level parent = levels.peek();
        parent.reached = index + 1;
        Pending pending = parent.ahead != null && index < parent.ahead.length
                ? parent.ahead[index] : null;
        if (pending == null) {
            return null;
        }
        parent.ahead[index] = null;
        outstanding--;
        pending.release();
        // No reader has started it: the walk lists it rather than wait.
        if (pending.claim()) {
            return null;
        }
        readWhileRunning(pending, parent, index);
        if (!pending.await()) {
            return null;
        }
        if (pending.listed == null || !stillCurrent(pending)) {
            return null;
        }
        return new Read(pending.listed, pending.resolved);
    }

    /**
     * The walk entered a directory with this listing (resolved as in {@link Read}, or null):
     * queues the directories it reaches next until the window is full.
     */
    void entered(Path directory, List<DirectoryEntry> listed, Object[] resolved) {
        levels.push(new Level(directory, listed, resolved));
        refill();
    }

    /** The walk will visit no more entries of the directory it is in, only leave it. */
    void skipRemaining() {
        Level top = levels.peek();
        if (top != null) {
            top.skipped = true;
        }
    }

    /** The walk left the directory it was in: what was read ahead for it is no longer wanted. */
    void left() {
        Level level = levels.pop();
        if (level.ahead == null) {
            return;
        }
        for (int i = 0; i < level.ahead.length; i++) {
            if (level.ahead[i] != null) {
                level.ahead[i].cancel();
                level.ahead[i].release();
                level.ahead[i] = null;
                outstanding--;
            }
        }
    }

    /**
     * While a reader is still on the directory the walk needs now, reads the ones the walk
     * needs after it in the same directory, as a reader would, rather than wait idle.
     */
    private void readWhileRunning(Pending pending, Level parent, int index) {
        int queued = Math.min(parent.scanned, parent.ahead.length);
        for (int i = index + 1; i < queued && !closed && pending.isRunning(); i++) {
            Pending later = parent.ahead[i];
            if (later != null && heldEntries.get() < maxEntriesAhead && later.claim()) {
                read(later);
            }
        }
    }

    private boolean stillCurrent(Pending pending) {
        try {
            return pending.before.stillCurrent(stamp(pending.directory), pending.began);
        } catch (IOException | UnsupportedOperationException e) {
            // Not read, or (a Unix without NIO's "unix" view) not readable: the walk lists it.
            return false;
        }
    }

    /** The directory's stamp, read as the walk reads its attributes (links followed or not). */
    private Stamp stamp(Path directory) throws IOException {
        if (PlatformFacts.WINDOWS) {
            BasicFileAttributes read = lister.attributes(directory);
            return new Stamp(read.isDirectory(), read.fileKey(), read.lastModifiedTime());
        }
        Map<String, Object> read = lister.attributes(directory, "unix:isDirectory,fileKey,ctime");
        return new Stamp((Boolean) read.get("isDirectory"), read.get("fileKey"),
                (FileTime) read.get("ctime"));
    }

    /**
     * Lists a directory and reads the attributes of each entry that is not plain, as the walk
     * would on reaching them.
     */
    private void read(Pending pending) {
        long began = System.currentTimeMillis();
        Stamp before = null;
        List<DirectoryEntry> listed = null;
        Object[] resolved = null;
        try {
            before = stamp(pending.directory);
            if (before.directory) {
                listed = lister.list(pending.directory);
                resolved = new Object[listed.size()];
                for (int i = 0; i < resolved.length && !closed; i++) {
                    DirectoryEntry entry = listed.get(i);
                    // A plain entry needs no read: the walk hands it over as listed.
                    if (!entry.isPlain()) {
                        resolved[i] = lister.resolve(entry, entry.pathIn(pending.directory));
                    }
                }
            }
        } catch (IOException | RuntimeException | Error e) {
            // The walk lists it again when it gets there, and meets the error itself.
            listed = null;
        }
        pending.finish(began, before, closed ? null : listed, resolved);
    }

    /** Queues the directories the walk reaches next until the window is full. */
    private void refill() {
        if (closed || outstanding >= window || heldEntries.get() >= maxEntriesAhead) {
            return;
        }
        int depth = levels.size();  // of the entries of the directory the walk is in
        for (Level level : levels) {
            if (depth < lister.maxDepth() && !level.skipped) {
                queueFrom(level, depth);
                if (outstanding >= window) {
                    return;
                }
            }
            depth--;
        }
    }

    private void queueFrom(Level level, int depth) {
        int size = level.listed.size();
        if (level.ahead == null) {
            level.ahead = new Pending[size];
        }
        int i = Math.max(level.scanned, level.reached);
        for (; i < size && outstanding < window; i++) {
            Object resolved = level.resolved != null ? level.resolved[i] : null;
            boolean directory = resolved != null
                    ? resolved instanceof DirectoryEntry && ((DirectoryEntry) resolved).isDirectory()
                    : level.listed.get(i).isDirectory();
            if (directory) {
                Pending pending = new Pending(level.listed.get(i).pathIn(level.directory), depth,
                        i, heldEntries);
                level.ahead[i] = pending;
                outstanding++;
                queue.add(pending);
                start();
            }
        }
        level.scanned = i;
    }

    /**
     * Puts readers of the pool to work on this walk's queue, up to its number: each reads until
     * the queue is empty, and none waits for more.
     */
    private void start() {
        synchronized (this) {
            if (working >= threads || closed) {
                return;
            }
            working++;
        }
        try {
            readers.execute(this::serve);
        } catch (RejectedExecutionException e) {
            // No thread to be had: the walk's thread lists what it reaches.
            done();
        }
    }

    private synchronized void done() {
        working--;
        notifyAll();
    }

    /**
     * Reads queued directories until the queue is empty or the walk closed. A directory queued
     * as a reader leaves is read by another started for it, or by the walk's thread.
     */
    private void serve() {
        try {
            while (!closed) {
                Pending pending = queue.poll();
                if (pending == null) {
                    return;
                }
                // Past the bound, a directory is left for the walk's thread to list.
                if (heldEntries.get() < maxEntriesAhead && pending.claim()) {
                    read(pending);
                }
            }
        } finally {
            done();
        }
    }

    /** Stops the walk's readers and waits until none is at work for it. */
    void close() {
        closed = true;
        levels.clear();
        for (Pending pending : queue) {
            pending.cancel();
        }
        queue.clear();
        awaitReaders();
    }

    /**
     * Waits until no reader is at work for this walk: each has read what the queue held, as far
     * as the bounds let it.
     */
    void awaitReaders() {
        boolean interrupted = false;
        synchronized (this) {
            while (working > 0) {
                try {
                    wait();
                } catch (InterruptedException e) {
                    interrupted = true;
                }
            }
        }
        if (interrupted) {
            Thread.currentThread().interrupt();
        }
    }
}
