import io.velmora.NativeLibrary;
import io.velmora.RawEntry;

/**
 * Class Velmora as a caller builds it from the contract alone: the fields, the constructor the
 * native library calls and the native method, with no builder. Put ahead of velmora.jar on the
 * class path, it makes the library take its way for such a class: one object at a time through
 * JNI. The JVM tests run against it as well as against the library's own class.
 */
public final class Velmora implements RawEntry {
    static {
        NativeLibrary.load();
    }

    private final String path;
    private final boolean exists;
    private final boolean writable;
    private final boolean directory;
    private final boolean file;
    private final boolean hidden;
    private final long lastModified;
    private final long length;

    public Velmora(String path, int exists, int writable, int directory, int file, int hidden,
            long lastModified, long length) {
        this.path = path;
        this.exists = exists != 0;
        this.writable = writable != 0;
        this.directory = directory != 0;
        this.file = file != 0;
        this.hidden = hidden != 0;
        this.lastModified = lastModified;
        this.length = length;
    }

    public static native Velmora[] listFiles_native(String directory);

    @Override
    public String getPath() {
        return path;
    }

    @Override
    public boolean exists() {
        return exists;
    }

    @Override
    public boolean canWrite() {
        return writable;
    }

    @Override
    public boolean isDirectory() {
        return directory;
    }

    @Override
    public boolean isFile() {
        return file;
    }

    @Override
    public boolean isHidden() {
        return hidden;
    }

    @Override
    public long lastModified() {
        return lastModified;
    }

    @Override
    public long length() {
        return length;
    }
}
