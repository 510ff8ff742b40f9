package io.velmora;

import java.lang.invoke.MethodHandle;
import java.lang.invoke.MethodHandles;
import java.lang.invoke.MethodType;
import java.lang.reflect.Array;
import java.lang.reflect.Field;
import java.lang.reflect.UndeclaredThrowableException;

/**
 * Class Velmora of the unnamed package, which code in a named package cannot name: its native
 * method and the getters of the entries it returns, as method handles looked up once. The
 * lookup does not run Velmora's initialiser, which loads the library: the first listing runs it
 * after {@link NativeLibrary#load()}, so that a failed load shows as that call's error.
 */
final class VelmoraClass {
    private static final Class<?> VELMORA = findVelmora();
    /** Velmora.listFiles_native(String), typed to return Object[]. */
    private static final MethodHandle LIST_FILES_NATIVE = listFilesNative();
    private static final MethodHandle GET_PATH = getter("getPath", String.class);
    private static final MethodHandle CAN_WRITE = getter("canWrite", boolean.class);
    private static final MethodHandle IS_DIRECTORY = getter("isDirectory", boolean.class);
    private static final MethodHandle IS_HIDDEN = getter("isHidden", boolean.class);
    private static final MethodHandle LAST_MODIFIED = getter("lastModified", long.class);
    private static final MethodHandle LENGTH = getter("length", long.class);
    /** Velmora.isPlain(), or null for a class without it (one built from the contract alone). */
    private static final MethodHandle IS_PLAIN = optionalGetter("isPlain", boolean.class);
    /**
     * The FILETIMEs an element of a listing keeps in private fields (no part of the class's
     * contract, so reached by reflection, which the same jar's classes are allowed): null each
     * for a class without them.
     */
    private static final MethodHandle LAST_WRITE_TIME = privateField("lastWriteTime", long.class);
    private static final MethodHandle LAST_ACCESS_TIME =
            privateField("lastAccessTime", long.class);
    private static final MethodHandle CREATION_TIME = privateField("creationTime", long.class);
    /**
     * Whether an element of a listing is a symbolic link, kept as privately as its times: null
     * for a class without it, whose entries that are not plain may each be one.
     */
    private static final MethodHandle LINK = privateField("link", boolean.class);

    private VelmoraClass() {}

    /**
     * Velmora.listFiles_native: the Velmora objects, or null when the directory cannot be
     * listed.
     */
    static Object[] listFilesNative(String directory) {
        try {
            return (Object[]) LIST_FILES_NATIVE.invokeExact(directory);
        } catch (RuntimeException | Error e) {
            throw e;
        } catch (Throwable e) {
            // The native method declares no checked exception.
            throw new UndeclaredThrowableException(e);
        }
    }

    /** The entry a Velmora object of a listing describes. */
    static DirectoryEntry entry(Object velmora) {
        try {
            boolean kindListed = IS_PLAIN != null;
            long lastWrite = DirectoryEntry.NO_TIMES;
            long lastAccess = DirectoryEntry.NO_TIMES;
            long creation = DirectoryEntry.NO_TIMES;
            if (CREATION_TIME != null) {
                long bits = (long) LAST_WRITE_TIME.invokeExact(velmora);
                // 0 in all three: an object made with the public constructor.
                if (bits != 0 || (long) LAST_ACCESS_TIME.invokeExact(velmora) != 0
                        || (long) CREATION_TIME.invokeExact(velmora) != 0) {
                    lastWrite = FileTimeRule.intervalsOfBits(bits);
                    lastAccess = FileTimeRule.intervalsOfBits(
                            (long) LAST_ACCESS_TIME.invokeExact(velmora));
                    creation = FileTimeRule.intervalsOfBits(
                            (long) CREATION_TIME.invokeExact(velmora));
                }
            }
            // A listed entry exists and is a file exactly when it is not a directory: exists()
            // and isFile() tell the entry nothing more.
            return DirectoryEntry.ofListing((String) GET_PATH.invokeExact(velmora),
                    (boolean) CAN_WRITE.invokeExact(velmora),
                    (boolean) IS_DIRECTORY.invokeExact(velmora),
                    (boolean) IS_HIDDEN.invokeExact(velmora),
                    (long) LAST_MODIFIED.invokeExact(velmora), (long) LENGTH.invokeExact(velmora),
                    kindListed, kindListed && (boolean) IS_PLAIN.invokeExact(velmora),
                    LINK == null || (boolean) LINK.invokeExact(velmora), lastWrite, lastAccess,
                    creation);
        } catch (RuntimeException | Error e) {
            throw e;
        } catch (Throwable e) {
            // The getters declare no checked exception.
            throw new UndeclaredThrowableException(e);
        }
    }

    private static MethodHandle privateField(String name, Class<?> type) {
        try {
            Field field = VELMORA.getDeclaredField(name);
            if (field.getType() != type) {
                return null;
            }
            field.setAccessible(true);
            return MethodHandles.lookup().unreflectGetter(field)
                    .asType(MethodType.methodType(type, Object.class));
        } catch (ReflectiveOperationException | RuntimeException e) {
            // A class without the field, or one a security manager keeps closed: the entries
            // then have the last-write time in milliseconds only, and the API reads the kind of
            // every entry not known to be plain.
            return null;
        }
    }

    private static Class<?> findVelmora() {
        try {
            return Class.forName("Velmora", false, VelmoraClass.class.getClassLoader());
        } catch (ClassNotFoundException e) {
            throw missing(e);
        }
    }

    private static MethodHandle listFilesNative() {
        Class<?> velmoraArray = Array.newInstance(VELMORA, 0).getClass();
        try {
            return MethodHandles.publicLookup().findStatic(VELMORA, "listFiles_native",
                    MethodType.methodType(velmoraArray, String.class))
                    .asType(MethodType.methodType(Object[].class, String.class));
        } catch (ReflectiveOperationException e) {
            throw missing(e);
        }
    }

    private static MethodHandle getter(String name, Class<?> type) {
        try {
            return lookUpGetter(name, type);
        } catch (ReflectiveOperationException e) {
            throw missing(e);
        }
    }

    private static MethodHandle optionalGetter(String name, Class<?> type) {
        try {
            return lookUpGetter(name, type);
        } catch (ReflectiveOperationException e) {
            return null;
        }
    }

    private static MethodHandle lookUpGetter(String name, Class<?> type)
            throws ReflectiveOperationException {
        return MethodHandles.publicLookup().findVirtual(VELMORA, name, MethodType.methodType(type))
                .asType(MethodType.methodType(type, Object.class));
    }

    private static NoClassDefFoundError missing(ReflectiveOperationException e) {
        NoClassDefFoundError error = new NoClassDefFoundError(
                "class Velmora with listFiles_native(String) and its getters, from velmora.jar");
        error.initCause(e);
        return error;
    }
}
