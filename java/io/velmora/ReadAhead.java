package io.velmora;

import java.io.IOException;
import java.nio.file.Path;
import java.nio.file.attribute.BasicFileAttributes;
import java.util.ArrayDeque;
import java.util.List;
import java.util.Objects;
import java.util.Comparator;
import java.util.concurrent.PriorityBlockingQueue;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The read-ahead of one walk: a few daemon threads list the directories the walk will reach
 * next and read the attributes of their entries that are not plain (links, pipes and the like),
 * while the walk's own thread calls the visitor. At most {@link #WINDOW} directories are queued,
 * being read or read and not yet reached, and readers start no more while those read hold
 * {@link #MAX_ENTRIES_AHEAD} entries; the ones nearest in the walk's order come first (the
 * subdirectories of the deepest directory being walked, then those of its parent, and so on).
 * The walk's thread takes a directory's listing when it reaches it, or lists it itself when no
 * reader has started on it yet; while a reader is still on it, the walk's thread reads the
 * directories that follow it in the same parent rather than wait idle. Before it uses a listing
 * read ahead it reads the directory's attributes again: when its last-write time or file key
 * changed since (an entry added or removed meanwhile, by the visitor say), it lists the
 * directory again, so a walk that changes the tree sees what a walk without read-ahead sees, up
 * to the precision of the file system's times. Closing it stops every reader and waits for each
 * to end.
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
    /** How long a reader waits for work before it ends. */
    private static final long IDLE_SECONDS = 5;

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
        /** The directory's attributes just before it was listed; null when that failed. */
        private BasicFileAttributes before;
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

        synchronized void finish(BasicFileAttributes before, List<DirectoryEntry> listed,
                Object[] resolved) {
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

    private final Walker walker;
    private final int threads;
    /**
     * The directories queued, the one the walk reaches first at the head: every one queued
     * belongs to a frame on the walk's stack, which is one path down the tree, so a deeper
     * frame's are reached before a shallower one's, and within a frame by their order.
     */
    private final PriorityBlockingQueue<Pending> queue = new PriorityBlockingQueue<>(WINDOW,
            Comparator.comparingInt((Pending p) -> -p.depth).thenComparingInt(p -> p.index));
    private final AtomicInteger heldEntries = new AtomicInteger();
    private Thread[] readers;
    private int outstanding;
    private volatile boolean closed;

    ReadAhead(Walker walker, int threads) {
        this.walker = walker;
        this.threads = threads;
    }

    /**
     * The frame of a directory the walk has reached: its listing read ahead when one is ready
     * and still current, else listed now.
     */
    Walker.Frame take(Walker.Frame parent, int index, Path directory, Object key)
            throws IOException {
        Pending pending = parent.ahead != null && index < parent.ahead.length
                ? parent.ahead[index] : null;
        if (pending == null) {
            return walker.listNow(directory, key);
        }
        parent.ahead[index] = null;
        outstanding--;
        pending.release();
        // No reader has started it: list it here rather than wait.
        if (pending.claim()) {
            return walker.listNow(directory, key);
        }
        readWhileRunning(pending, parent, index);
        if (!pending.await()) {
            return walker.listNow(directory, key);
        }
        if (pending.listed == null || !stillCurrent(pending)) {
            return walker.listNow(directory, key);
        }
        return new Walker.Frame(directory, key, pending.listed, pending.resolved);
    }

    /**
     * While a reader is still on the directory the walk needs now, reads the ones the walk
     * needs after it in the same directory, as a reader would, rather than wait idle.
     */
    private void readWhileRunning(Pending pending, Walker.Frame parent, int index) {
        int queued = Math.min(parent.scanned, parent.ahead.length);
        for (int i = index + 1; i < queued && !closed && pending.isRunning(); i++) {
            Pending later = parent.ahead[i];
            if (later != null && heldEntries.get() < MAX_ENTRIES_AHEAD && later.claim()) {
                read(later);
            }
        }
    }

    private boolean stillCurrent(Pending pending) {
        BasicFileAttributes now;
        try {
            now = walker.attributes(pending.directory);
        } catch (IOException e) {
            return false;
        }
        return now.isDirectory() && now.lastModifiedTime().equals(pending.before.lastModifiedTime())
                && Objects.equals(now.fileKey(), pending.before.fileKey());
    }

    /**
     * Lists a directory and reads the attributes of each entry that is not plain, as the walk
     * would on reaching them.
     */
    private void read(Pending pending) {
        BasicFileAttributes before = null;
        List<DirectoryEntry> listed = null;
        Object[] resolved = null;
        try {
            before = walker.attributes(pending.directory);
            if (before.isDirectory()) {
                listed = VelmoraFiles.list(pending.directory);
                resolved = new Object[listed.size()];
                for (int i = 0; i < resolved.length && !closed; i++) {
                    DirectoryEntry entry = listed.get(i);
                    // A plain entry needs no read: the walk hands it over as listed.
                    if (!entry.isPlain()) {
                        resolved[i] = walker.resolve(entry, entry.pathIn(pending.directory));
                    }
                }
            }
        } catch (IOException | RuntimeException | Error e) {
            // The walk lists it again when it gets there, and meets the error itself.
            listed = null;
        }
        pending.finish(before, closed ? null : listed, resolved);
    }

    /** Queues the directories the walk reaches next until the window is full. */
    void refill(ArrayDeque<Walker.Frame> stack) {
        if (closed || outstanding >= WINDOW || heldEntries.get() >= MAX_ENTRIES_AHEAD) {
            return;
        }
        int depth = stack.size();  // of the entries of the frame at the top
        for (Walker.Frame frame : stack) {
            if (depth < walker.maxDepth() && !frame.skipped) {
                queueFrom(frame, depth);
                if (outstanding >= WINDOW) {
                    return;
                }
            }
            depth--;
        }
    }

    private void queueFrom(Walker.Frame frame, int depth) {
        int size = frame.listed.size();
        if (frame.ahead == null) {
            frame.ahead = new Pending[size];
        }
        int i = Math.max(frame.scanned, frame.next);
        for (; i < size && outstanding < WINDOW; i++) {
            Object resolved = frame.resolved != null ? frame.resolved[i] : null;
            boolean directory = resolved != null
                    ? resolved instanceof DirectoryEntry && ((DirectoryEntry) resolved).isDirectory()
                    : frame.listed.get(i).isDirectory();
            if (directory) {
                Pending pending = new Pending(frame.listed.get(i).pathIn(frame.directory), depth,
                        i, heldEntries);
                frame.ahead[i] = pending;
                outstanding++;
                queue.add(pending);
                start();
            }
        }
        frame.scanned = i;
    }

    /** A frame left: what was read ahead for it is no longer wanted. */
    void dropped(Walker.Frame frame) {
        if (frame.ahead == null) {
            return;
        }
        for (int i = 0; i < frame.ahead.length; i++) {
            if (frame.ahead[i] != null) {
                frame.ahead[i].cancel();
                frame.ahead[i].release();
                frame.ahead[i] = null;
                outstanding--;
            }
        }
    }

    /**
     * Starts the readers not running: at the first directory queued, and again after readers
     * left idle (a stream given up without being closed leaves no thread behind for long).
     */
    private void start() {
        if (readers == null) {
            readers = new Thread[threads];
        }
        for (int i = 0; i < threads; i++) {
            if (readers[i] == null || !readers[i].isAlive()) {
                Thread reader = new Thread(this::serve, "velmora-walk-reader-" + (i + 1));
                reader.setDaemon(true);
                readers[i] = reader;
                reader.start();
            }
        }
    }

    /**
     * Reads queued directories until closed, or until none has come for IDLE_SECONDS. A
     * directory queued as a reader leaves is read by the walk's thread when it gets there.
     */
    private void serve() {
        try {
            while (!closed) {
                Pending pending = queue.poll(IDLE_SECONDS, TimeUnit.SECONDS);
                if (pending == null) {
                    return;
                }
                // Past the bound, a directory is left for the walk's thread to list.
                if (heldEntries.get() < MAX_ENTRIES_AHEAD && pending.claim()) {
                    read(pending);
                }
            }
        } catch (InterruptedException e) {
            // Closed.
        }
    }

    /** Stops every reader and waits for each to end. */
    void close() {
        closed = true;
        for (Pending pending : queue) {
            pending.cancel();
        }
        queue.clear();
        if (readers == null) {
            return;
        }
        boolean interrupted = false;
        for (Thread reader : readers) {
            if (reader != null) {
                reader.interrupt();
            }
        }
        for (Thread reader : readers) {
            while (reader != null && reader.isAlive()) {
                try {
                    reader.join();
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
