/**
 * Test controls of the library's process heap and find functions, and of where its searches
 * report "." and ".." (see support/heap_faults.cpp). They exist only in the test build of the
 * library, which the tests load through -Dvelmora.library.path.
 */
final class HeapFaults {
    static {
        try {
            Class.forName("Velmora");  // its initialiser loads the library the support links to
        } catch (ClassNotFoundException e) {
            throw new NoClassDefFoundError(e.toString());
        }
        System.loadLibrary("VelmoraTestSupport");
    }

    private HeapFaults() {}

    /** Makes the n-th heap request from now on this thread fail once; 0 disarms. */
    static native void failHeapRequest(int n);

    /**
     * Makes the n-th find request (FindFirstFile or FindNextFile) from now on this thread fail
     * once with the given Win32 error; 0 disarms.
     */
    static native void failFindRequest(int n, int error);

    /**
     * Makes every search this thread opens report "." once dotAfter of the directory's other
     * entries have been reported and ".." once dotDotAfter have (at the end when there are
     * fewer), instead of both first; a negative count disarms.
     */
    static native void moveDots(int dotAfter, int dotDotAfter);

    /** How many "." and ".." records this thread's searches reported where moveDots put them. */
    static native long movedDotsReported();

    /** Heap blocks allocated by this thread and not yet freed. */
    static native long heapBlocksInUse();
}
