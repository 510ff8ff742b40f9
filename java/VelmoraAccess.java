import java.util.function.Function;
import java.util.function.Predicate;
import java.util.function.ToLongFunction;

/**
 * What io.velmora's listing reads of class Velmora, which code in a named package cannot name:
 * the native method and each getter, asked for by its name, as an object of one of the JDK's
 * functional interfaces. The listing then calls them as it calls any object, without the
 * method handles whose first use costs a JVM that has just started some milliseconds. Written
 * as plain classes, not lambdas, which would start that machinery all the same.
 */
final class VelmoraAccess implements Function<String, Object> {
    VelmoraAccess() {}

    /**
     * The getter of that name.
     *
     * @param name listFiles_native, a public getter of Velmora, isLink or one of the three
     *     FILETIMEs (lastWriteTime, lastAccessTime, creationTime)
     * @return a Function from String to Velmora[] for listFiles_native; for getPath a Function
     *     from Velmora to String; a Predicate of Velmora for a boolean; a ToLongFunction of
     *     Velmora for a long
     * @throws IllegalArgumentException for any other name
     */
    @Override
    public Object apply(String name) {
        switch (name) {
            case "listFiles_native":
                return new Function<String, Object[]>() {
                    @Override
                    public Object[] apply(String directory) {
                        return Velmora.listFiles_native(directory);
                    }
                };
            case "getPath":
                return new Function<Object, String>() {
                    @Override
                    public String apply(Object velmora) {
                        return ((Velmora) velmora).getPath();
                    }
                };
            case "canWrite":
                return new Predicate<Object>() {
                    @Override
                    public boolean test(Object velmora) {
                        return ((Velmora) velmora).canWrite();
                    }
                };
            case "isDirectory":
                return new Predicate<Object>() {
                    @Override
                    public boolean test(Object velmora) {
                        return ((Velmora) velmora).isDirectory();
                    }
                };
            case "isHidden":
                return new Predicate<Object>() {
                    @Override
                    public boolean test(Object velmora) {
                        return ((Velmora) velmora).isHidden();
                    }
                };
            case "isPlain":
                return new Predicate<Object>() {
                    @Override
                    public boolean test(Object velmora) {
                        return ((Velmora) velmora).isPlain();
                    }
                };
            case "isLink":
                return new Predicate<Object>() {
                    @Override
                    public boolean test(Object velmora) {
                        return ((Velmora) velmora).isLink();
                    }
                };
            case "lastModified":
                return new ToLongFunction<Object>() {
                    @Override
                    public long applyAsLong(Object velmora) {
                        return ((Velmora) velmora).lastModified();
                    }
                };
            case "length":
                return new ToLongFunction<Object>() {
                    @Override
                    public long applyAsLong(Object velmora) {
                        return ((Velmora) velmora).length();
                    }
                };
            case "lastWriteTime":
                return new ToLongFunction<Object>() {
                    @Override
                    public long applyAsLong(Object velmora) {
                        return ((Velmora) velmora).lastWriteTime();
                    }
                };
            case "lastAccessTime":
                return new ToLongFunction<Object>() {
                    @Override
                    public long applyAsLong(Object velmora) {
                        return ((Velmora) velmora).lastAccessTime();
                    }
                };
            case "creationTime":
                return new ToLongFunction<Object>() {
                    @Override
                    public long applyAsLong(Object velmora) {
                        return ((Velmora) velmora).creationTime();
                    }
                };
            default:
                throw new IllegalArgumentException("no getter " + name);
        }
    }
}
