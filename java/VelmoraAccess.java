import java.util.function.Function;
import java.util.function.Predicate;
import java.util.function.ToLongFunction;

/**
 * What io.velmora's listing reads of class Velmora, which code in a named package cannot name:
 * the native method and each getter, asked for by its name, as an object of the JDK's functional
 * interfaces. The listing then calls them as it calls any object, without the method handles
 * whose first use costs a JVM that has just started some milliseconds. One class for all of
 * them, not lambdas (which would start that machinery all the same) nor a class each: every
 * class loader that loads velmora.jar loads these classes again.
 */
final class VelmoraAccess implements Function<Object, Object>, Predicate<Object>,
        ToLongFunction<Object> {
    private static final int LOOKUP = 0;
    private static final int LIST_FILES_NATIVE = 1;
    private static final int GET_PATH = 2;
    private static final int CAN_WRITE = 3;
    private static final int IS_DIRECTORY = 4;
    private static final int IS_HIDDEN = 5;
    private static final int IS_PLAIN = 6;
    private static final int IS_LINK = 7;
    private static final int LAST_MODIFIED = 8;
    private static final int LENGTH = 9;
    private static final int LAST_WRITE_TIME = 10;
    private static final int LAST_ACCESS_TIME = 11;
    private static final int CREATION_TIME = 12;

    /** Which of them this object is. */
    private final int getter;

    /** The lookup: apply(name) gives the getter of that name. */
    VelmoraAccess() {
        this(LOOKUP);
    }

    private VelmoraAccess(int getter) {
        this.getter = getter;
    }

    /**
     * For the lookup, the getter of a name: listFiles_native (a Function from the directory's
     * String to Velmora[]), getPath (a Function from Velmora to String), canWrite, isDirectory,
     * isHidden, isPlain and isLink (Predicates of Velmora), lastModified, length and the three
     * FILETIMEs lastWriteTime, lastAccessTime and creationTime (ToLongFunctions of Velmora). For
     * listFiles_native and getPath, their result.
     *
     * @throws IllegalArgumentException for a name of none of these
     */
    @Override
    public Object apply(Object argument) {
        switch (getter) {
            case LOOKUP:
                return new VelmoraAccess(code((String) argument));
            case LIST_FILES_NATIVE:
                return Velmora.listFiles_native((String) argument);
            case GET_PATH:
                return ((Velmora) argument).getPath();
            default:
                throw new UnsupportedOperationException(String.valueOf(getter));
        }
    }

    @Override
    public boolean test(Object velmora) {
        Velmora entry = (Velmora) velmora;
        switch (getter) {
            case CAN_WRITE:
                return entry.canWrite();
            case IS_DIRECTORY:
                return entry.isDirectory();
            case IS_HIDDEN:
                return entry.isHidden();
            case IS_PLAIN:
                return entry.isPlain();
            case IS_LINK:
                return entry.isLink();
            default:
                throw new UnsupportedOperationException(String.valueOf(getter));
        }
    }

    @Override
    public long applyAsLong(Object velmora) {
        Velmora entry = (Velmora) velmora;
        switch (getter) {
            case LAST_MODIFIED:
                return entry.lastModified();
            case LENGTH:
                return entry.length();
            case LAST_WRITE_TIME:
                return entry.lastWriteTime();
            case LAST_ACCESS_TIME:
                return entry.lastAccessTime();
            case CREATION_TIME:
                return entry.creationTime();
            default:
                throw new UnsupportedOperationException(String.valueOf(getter));
        }
    }

    private static int code(String name) {
        switch (name) {
            case "listFiles_native": return LIST_FILES_NATIVE;
            case "getPath": return GET_PATH;
            case "canWrite": return CAN_WRITE;
            case "isDirectory": return IS_DIRECTORY;
            case "isHidden": return IS_HIDDEN;
            case "isPlain": return IS_PLAIN;
            case "isLink": return IS_LINK;
            case "lastModified": return LAST_MODIFIED;
            case "length": return LENGTH;
            case "lastWriteTime": return LAST_WRITE_TIME;
            case "lastAccessTime": return LAST_ACCESS_TIME;
            case "creationTime": return CREATION_TIME;
            default: throw new IllegalArgumentException("no getter " + name);
        }
    }
}
