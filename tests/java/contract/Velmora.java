/**
 * Class Velmora as a caller builds it from the contract alone: the fields, the constructor the
 * native library calls and the native method, with no builder. Put ahead of velmora.jar on the
 * class path, it makes the library take its way for such a class: one object at a time through
 * JNI. The JVM tests run against it as well as against the library's own class.
 */
public final class Velmora {
    static {
        // As such a caller loads the library: the file named, else by its name.
        String file = System.getProperty("velmora.library.path");
        if (file != null) {
            System.load(file);
        } else {
            System.loadLibrary("Velmora");
        }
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

    public String getPath() {
        return path;
    }

    public boolean exists() {
        return exists;
    }

    public boolean canWrite() {
        return writable;
    }

    public boolean isDirectory() {
        return directory;
    }

    public boolean isFile() {
        return file;
    }

    public boolean isHidden() {
        return hidden;
    }

    public long lastModified() {
        return lastModified;
    }

    public long length() {
        return length;
    }
}
