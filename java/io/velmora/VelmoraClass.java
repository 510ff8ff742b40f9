package io.velmora;

import java.lang.invoke.MethodHandle;
import java.lang.invoke.MethodHandles;
import java.lang.invoke.MethodType;
import java.lang.reflect.Array;
import java.lang.reflect.Constructor;
import java.lang.reflect.Field;
import java.lang.reflect.UndeclaredThrowableException;
import java.util.function.Function;
import java.util.function.Predicate;
import java.util.function.ToLongFunction;

/**
 * Class Velmora of the unnamed package, which code in a named package cannot name: its native
 * method and the getters of the entries it returns. The jar's own class Velmora comes with a
 * class of the same package that hands them out as objects of the JDK's functional interfaces
 * (VelmoraAccess), which the listing calls like any other object; a class Velmora without it
 * (one built from the contract alone) is reached through method handles looked up once, whose
 * first use costs a JVM that has just started some milliseconds more. Neither way runs Velmora's
 * initialiser, which loads the library: the first listing runs it after
 * {@link NativeLibrary#load()}, so that a failed load shows as that call's error.
 */
final class VelmoraClass {
    /** The way to class Velmora, chosen once. */
    private static final Access ACCESS = access();

    private VelmoraClass() {}

    /**
     * Velmora.listFiles_native: the Velmora objects, or null when the directory cannot be
     * listed.
     */
    static Object[] listFilesNative(String directory) {
        return ACCESS.list(directory);
    }

    /** The entry a Velmora object of a listing describes. */
    static DirectoryEntry entry(Object velmora) {
        return ACCESS.entry(velmora);
    }

    /** A way to class Velmora: its native method, and an entry of each object it returns. */
    private interface Access {
        Object[] list(String directory);

        DirectoryEntry entry(Object velmora);
    }

    private static Access access() {
        Class<?> velmora = findVelmora();
        Access bridge = Bridge.of(velmora);
        return bridge != null ? bridge : new Handles();
    }

    /**
     * Velmora reached through the jar's own VelmoraAccess: each getter an object of a functional
     * interface, asked for by the getter's name.
     */
    private static final class Bridge implements Access {
        private final Function<Object, Object> listFilesNative;
        private final Function<Object, Object> getPath;
        private final Predicate<Object> canWrite;
        private final Predicate<Object> isDirectory;
        private final Predicate<Object> isHidden;
        private final ToLongFunction<Object> lastModified;
        private final ToLongFunction<Object> length;
        private final Predicate<Object> isPlain;
        private final Predicate<Object> isLink;
        private final ToLongFunction<Object> lastWriteTime;
        private final ToLongFunction<Object> lastAccessTime;
        private final ToLongFunction<Object> creationTime;

        @SuppressWarnings("unchecked")
        private Bridge(Function<Object, Object> getter) {
            listFilesNative = (Function<Object, Object>) getter.apply("listFiles_native");
            getPath = (Function<Object, Object>) getter.apply("getPath");
            canWrite = (Predicate<Object>) getter.apply("canWrite");
            isDirectory = (Predicate<Object>) getter.apply("isDirectory");
            isHidden = (Predicate<Object>) getter.apply("isHidden");
            lastModified = (ToLongFunction<Object>) getter.apply("lastModified");
            length = (ToLongFunction<Object>) getter.apply("length");
            isPlain = (Predicate<Object>) getter.apply("isPlain");
            isLink = (Predicate<Object>) getter.apply("isLink");
            lastWriteTime = (ToLongFunction<Object>) getter.apply("lastWriteTime");
            lastAccessTime = (ToLongFunction<Object>) getter.apply("lastAccessTime");
            creationTime = (ToLongFunction<Object>) getter.apply("creationTime");
        }

        /**
         * The bridge of the jar's own class Velmora (the one that builds its listings itself),
         * or null for any other, which may lack what the bridge calls.
         */
        @SuppressWarnings("unchecked")
        static Bridge of(Class<?> velmora) {
            try {
                velmora.getDeclaredMethod("buildListing", char[].class, long[].class);
                Constructor<?> access = Class.forName("VelmoraAccess", false,
                        velmora.getClassLoader()).getDeclaredConstructor();
                access.setAccessible(true);
                return new Bridge((Function<Object, Object>) access.newInstance());
            } catch (ReflectiveOperationException | RuntimeException | LinkageError e) {
                return null;
            }
        }

        @Override
        public Object[] list(String directory) {
            return (Object[]) listFilesNative.apply(directory);
        }

        @Override
        public DirectoryEntry entry(Object velmora) {
            long lastWrite = DirectoryEntry.NO_TIMES;
            long lastAccess = DirectoryEntry.NO_TIMES;
            long creation = DirectoryEntry.NO_TIMES;
            long bits = lastWriteTime.applyAsLong(velmora);
            // 0 in all three: an object made with the public constructor.
            if (bits != 0 || lastAccessTime.applyAsLong(velmora) != 0
                    || creationTime.applyAsLong(velmora) != 0) {
                lastWrite = FileTimeRule.intervalsOfBits(bits);
                lastAccess = FileTimeRule.intervalsOfBits(lastAccessTime.applyAsLong(velmora));
                creation = FileTimeRule.intervalsOfBits(creationTime.applyAsLong(velmora));
            }
            return DirectoryEntry.ofListing((String) getPath.apply(velmora), canWrite.test(velmora),
                    isDirectory.test(velmora), isHidden.test(velmora),
                    lastModified.applyAsLong(velmora), length.applyAsLong(velmora), true,
                    isPlain.test(velmora), isLink.test(velmora), lastWrite, lastAccess, creation);
        }
    }

    /**
     * Velmora reached through method handles: any class Velmora with the contract's native
     * method and getters. Apart, so that a JVM that takes the other way never starts the JDK's
     * method-handle machinery for it.
     */
    private static final class Handles implements Access {
        private static final Class<?> VELMORA = findVelmora();
        /** Velmora.listFiles_native(String), typed to return Object[]. */
        private static final MethodHandle LIST_FILES_NATIVE = listFilesNative();
        private static final MethodHandle GET_PATH = getter("getPath", String.class);
        private static final MethodHandle CAN_WRITE = getter("canWrite", boolean.class);
        private static final MethodHandle IS_DIRECTORY = getter("isDirectory", boolean.class);
        private static final MethodHandle IS_HIDDEN = getter("isHidden", boolean.class);
        private static final MethodHandle LAST_MODIFIED = getter("lastModified", long.class);
        private static final MethodHandle LENGTH = getter("length", long.class);
        /** Velmora.isPlain(), or null for a class without it (one built from the contract). */
        private static final MethodHandle IS_PLAIN = optionalGetter("isPlain", boolean.class);
        /**
         * The FILETIMEs an element of a listing keeps in private fields (no part of the class's
         * contract, so reached by reflection, which the same jar's classes are allowed): null each
         * for a class without them.
         */
        private static final MethodHandle LAST_WRITE_TIME =
                privateField("lastWriteTime", long.class);
        private static final MethodHandle LAST_ACCESS_TIME =
                privateField("lastAccessTime", long.class);
        private static final MethodHandle CREATION_TIME = privateField("creationTime", long.class);
        /**
         * Whether an element of a listing is a symbolic link, kept as privately as its times: null
         * for a class without it, whose entries that are not plain may each be one.
         */
        private static final MethodHandle LINK = privateField("link", boolean.class);


        @Override
        public Object[] list(String directory) {
            try {
                return (Object[]) LIST_FILES_NATIVE.invokeExact(directory);
            } catch (RuntimeException | Error e) {
                throw e;
            } catch (Throwable e) {
                // The native method declares no checked exception.
                throw new UndeclaredThrowableException(e);
            }
        }

        @Override
        public DirectoryEntry entry(Object velmora) {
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
                        (long) LAST_MODIFIED.invokeExact(velmora),
                        (long) LENGTH.invokeExact(velmora),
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
            return MethodHandles.publicLookup().findVirtual(VELMORA, name,
                    MethodType.methodType(type)).asType(MethodType.methodType(type, Object.class));
        }
    }

    private static Class<?> findVelmora() {
        try {
            return Class.forName("Velmora", false, VelmoraClass.class.getClassLoader());
        } catch (ClassNotFoundException e) {
            throw missing(e);
        }
    }

    private static NoClassDefFoundError missing(ReflectiveOperationException e) {
        NoClassDefFoundError error = new NoClassDefFoundError(
                "class Velmora with listFiles_native(String) and its getters, from velmora.jar");
        error.initCause(e);
        return error;
    }
}
