// The fake JNI environment: a function table of typed traps, with the entries the listing
// library calls replaced by small implementations over an object model, and the bookkeeping that
// turns each misuse into a recorded failure.
#include "fake_jni.h"

#include <Velmora.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace fakejni {
namespace {

// Every function entry of the JNI table, in table order; the four reserved slots precede them.
// clang-format off
#define FAKE_JNI_TABLE_BASE(X) \
    X(GetVersion) X(DefineClass) X(FindClass) X(FromReflectedMethod) X(FromReflectedField) \
    X(ToReflectedMethod) X(GetSuperclass) X(IsAssignableFrom) X(ToReflectedField) X(Throw) \
    X(ThrowNew) X(ExceptionOccurred) X(ExceptionDescribe) X(ExceptionClear) X(FatalError) \
    X(PushLocalFrame) X(PopLocalFrame) X(NewGlobalRef) X(DeleteGlobalRef) X(DeleteLocalRef) \
    X(IsSameObject) X(NewLocalRef) X(EnsureLocalCapacity) X(AllocObject) X(NewObject) \
    X(NewObjectV) X(NewObjectA) X(GetObjectClass) X(IsInstanceOf) X(GetMethodID) \
    X(CallObjectMethod) X(CallObjectMethodV) X(CallObjectMethodA) X(CallBooleanMethod) \
    X(CallBooleanMethodV) X(CallBooleanMethodA) X(CallByteMethod) X(CallByteMethodV) \
    X(CallByteMethodA) X(CallCharMethod) X(CallCharMethodV) X(CallCharMethodA) X(CallShortMethod) \
    X(CallShortMethodV) X(CallShortMethodA) X(CallIntMethod) X(CallIntMethodV) X(CallIntMethodA) \
    X(CallLongMethod) X(CallLongMethodV) X(CallLongMethodA) X(CallFloatMethod) \
    X(CallFloatMethodV) X(CallFloatMethodA) X(CallDoubleMethod) X(CallDoubleMethodV) \
    X(CallDoubleMethodA) X(CallVoidMethod) X(CallVoidMethodV) X(CallVoidMethodA) \
    X(CallNonvirtualObjectMethod) X(CallNonvirtualObjectMethodV) X(CallNonvirtualObjectMethodA) \
    X(CallNonvirtualBooleanMethod) X(CallNonvirtualBooleanMethodV) \
    X(CallNonvirtualBooleanMethodA) X(CallNonvirtualByteMethod) X(CallNonvirtualByteMethodV) \
    X(CallNonvirtualByteMethodA) X(CallNonvirtualCharMethod) X(CallNonvirtualCharMethodV) \
    X(CallNonvirtualCharMethodA) X(CallNonvirtualShortMethod) X(CallNonvirtualShortMethodV) \
    X(CallNonvirtualShortMethodA) X(CallNonvirtualIntMethod) X(CallNonvirtualIntMethodV) \
    X(CallNonvirtualIntMethodA) X(CallNonvirtualLongMethod) X(CallNonvirtualLongMethodV) \
    X(CallNonvirtualLongMethodA) X(CallNonvirtualFloatMethod) X(CallNonvirtualFloatMethodV) \
    X(CallNonvirtualFloatMethodA) X(CallNonvirtualDoubleMethod) X(CallNonvirtualDoubleMethodV) \
    X(CallNonvirtualDoubleMethodA) X(CallNonvirtualVoidMethod) X(CallNonvirtualVoidMethodV) \
    X(CallNonvirtualVoidMethodA) X(GetFieldID) X(GetObjectField) X(GetBooleanField) \
    X(GetByteField) X(GetCharField) X(GetShortField) X(GetIntField) X(GetLongField) \
    X(GetFloatField) X(GetDoubleField) X(SetObjectField) X(SetBooleanField) X(SetByteField) \
    X(SetCharField) X(SetShortField) X(SetIntField) X(SetLongField) X(SetFloatField) \
    X(SetDoubleField) X(GetStaticMethodID) X(CallStaticObjectMethod) X(CallStaticObjectMethodV) \
    X(CallStaticObjectMethodA) X(CallStaticBooleanMethod) X(CallStaticBooleanMethodV) \
    X(CallStaticBooleanMethodA) X(CallStaticByteMethod) X(CallStaticByteMethodV) \
    X(CallStaticByteMethodA) X(CallStaticCharMethod) X(CallStaticCharMethodV) \
    X(CallStaticCharMethodA) X(CallStaticShortMethod) X(CallStaticShortMethodV) \
    X(CallStaticShortMethodA) X(CallStaticIntMethod) X(CallStaticIntMethodV) \
    X(CallStaticIntMethodA) X(CallStaticLongMethod) X(CallStaticLongMethodV) \
    X(CallStaticLongMethodA) X(CallStaticFloatMethod) X(CallStaticFloatMethodV) \
    X(CallStaticFloatMethodA) X(CallStaticDoubleMethod) X(CallStaticDoubleMethodV) \
    X(CallStaticDoubleMethodA) X(CallStaticVoidMethod) X(CallStaticVoidMethodV) \
    X(CallStaticVoidMethodA) X(GetStaticFieldID) X(GetStaticObjectField) X(GetStaticBooleanField) \
    X(GetStaticByteField) X(GetStaticCharField) X(GetStaticShortField) X(GetStaticIntField) \
    X(GetStaticLongField) X(GetStaticFloatField) X(GetStaticDoubleField) X(SetStaticObjectField) \
    X(SetStaticBooleanField) X(SetStaticByteField) X(SetStaticCharField) X(SetStaticShortField) \
    X(SetStaticIntField) X(SetStaticLongField) X(SetStaticFloatField) X(SetStaticDoubleField) \
    X(NewString) X(GetStringLength) X(GetStringChars) X(ReleaseStringChars) X(NewStringUTF) \
    X(GetStringUTFLength) X(GetStringUTFChars) X(ReleaseStringUTFChars) X(GetArrayLength) \
    X(NewObjectArray) X(GetObjectArrayElement) X(SetObjectArrayElement) X(NewBooleanArray) \
    X(NewByteArray) X(NewCharArray) X(NewShortArray) X(NewIntArray) X(NewLongArray) \
    X(NewFloatArray) X(NewDoubleArray) X(GetBooleanArrayElements) X(GetByteArrayElements) \
    X(GetCharArrayElements) X(GetShortArrayElements) X(GetIntArrayElements) \
    X(GetLongArrayElements) X(GetFloatArrayElements) X(GetDoubleArrayElements) \
    X(ReleaseBooleanArrayElements) X(ReleaseByteArrayElements) X(ReleaseCharArrayElements) \
    X(ReleaseShortArrayElements) X(ReleaseIntArrayElements) X(ReleaseLongArrayElements) \
    X(ReleaseFloatArrayElements) X(ReleaseDoubleArrayElements) X(GetBooleanArrayRegion) \
    X(GetByteArrayRegion) X(GetCharArrayRegion) X(GetShortArrayRegion) X(GetIntArrayRegion) \
    X(GetLongArrayRegion) X(GetFloatArrayRegion) X(GetDoubleArrayRegion) X(SetBooleanArrayRegion) \
    X(SetByteArrayRegion) X(SetCharArrayRegion) X(SetShortArrayRegion) X(SetIntArrayRegion) \
    X(SetLongArrayRegion) X(SetFloatArrayRegion) X(SetDoubleArrayRegion) X(RegisterNatives) \
    X(UnregisterNatives) X(MonitorEnter) X(MonitorExit) X(GetJavaVM) X(GetStringRegion) \
    X(GetStringUTFRegion) X(GetPrimitiveArrayCritical) X(ReleasePrimitiveArrayCritical) \
    X(GetStringCritical) X(ReleaseStringCritical) X(NewWeakGlobalRef) X(DeleteWeakGlobalRef) \
    X(ExceptionCheck) X(NewDirectByteBuffer) X(GetDirectBufferAddress) X(GetDirectBufferCapacity) \
    X(GetObjectRefType)
// clang-format on

// Entries of later JNI versions, present only where this jni.h declares them.
#ifdef JNI_VERSION_9
#define FAKE_JNI_TABLE_9(X) X(GetModule)
#else
// Without JNI_VERSION_9 this list adds nothing, so the slot enum, the name table and the size
// check below all describe the shorter table that this jni.h declares.
#define FAKE_JNI_TABLE_9(X)
#endif
#ifdef JNI_VERSION_19
// Comes after GetModule in the expansion below, so each entry's slot number is its position in the
// real table; a later entry listed earlier would shift every slot after it.
#define FAKE_JNI_TABLE_19(X) X(IsVirtualThread)
#else
#define FAKE_JNI_TABLE_19(X)
#endif
#ifdef JNI_VERSION_24
// Only a jni.h that defines JNI_VERSION_24 gets this slot; it must stay last, since the table ends
// with it there.
#define FAKE_JNI_TABLE_24(X) X(GetStringUTFLengthAsLong)
#else
#define FAKE_JNI_TABLE_24(X)
#endif

// The order of this concatenation is the table order. The size check below counts entries but
// cannot see two entries swapped, and a swap would give a trap the wrong slot name.
#define FAKE_JNI_TABLE(X) \
    FAKE_JNI_TABLE_BASE(X) FAKE_JNI_TABLE_9(X) FAKE_JNI_TABLE_19(X) FAKE_JNI_TABLE_24(X)

// Each entry's position in the list. It is passed to Trap as a template argument, so each trap can
// name its own entry when it records a failure.
enum Slot : size_t {
#define FAKE_JNI_SLOT(name) kSlot##name,
    FAKE_JNI_TABLE(FAKE_JNI_SLOT)
#undef FAKE_JNI_SLOT
};

// Built from the same list in the same order, so kSlotNames[kSlotFindClass] is "FindClass" and so
// on for every slot.
constexpr const char* kSlotNames[] = {
#define FAKE_JNI_SLOT_NAME(name) #name,
    FAKE_JNI_TABLE(FAKE_JNI_SLOT_NAME)
#undef FAKE_JNI_SLOT_NAME
};
// Derived from the names rather than written by hand, so adding an entry to the list updates it.
constexpr size_t kSlotCount = sizeof kSlotNames / sizeof kSlotNames[0];

constexpr size_t kReservedSlots = 4;
// The function table is the reserved pointers followed by one pointer per entry. A jni.h with an
// entry this list lacks, or without one it has, changes the size and stops the build rather than
// leaving a slot without a trap.
static_assert(sizeof(JNINativeInterface_) == (kReservedSlots + kSlotCount) * sizeof(void*),
              "the trap list must cover every entry of this jni.h");

// The only classes findClass will answer; any other name raises NoClassDefFoundError.
constexpr char kStringClass[] = "java/lang/String";
constexpr char kOutOfMemoryClass[] = "java/lang/OutOfMemoryError";
constexpr char kEntryClass[] = "Velmora";
// A String and then five ints and two longs: newObjectA reads args[0].l, args[1] to args[5].i and
// args[6].j and args[7].j in exactly that layout.
constexpr char kEntryConstructorSignature[] = "(Ljava/lang/String;IIIIIJJ)V";
constexpr char kEntryBuilderName[] = "buildListing";
// The builder's facts as class Velmora declares them (javac -h writes its constants to Velmora.h).
constexpr size_t kFactsPerElement = Velmora_FACTS_PER_ENTRY;
// The flag order is the order of entry.flags: element i of an entry built by
// callStaticObjectMethodA is 1 when head holds kFlagBits[i].
constexpr jlong kFlagBits[5] = {Velmora_FLAG_EXISTS, Velmora_FLAG_WRITABLE, Velmora_FLAG_DIRECTORY,
                                Velmora_FLAG_FILE, Velmora_FLAG_HIDDEN};
// A char[] and a long[] in, a Velmora[] out; callStaticObjectMethodA checks args[0] and args[1]
// against those kinds.
constexpr char kEntryBuilderSignature[] = "([C[J)[LVelmora;";
// The message of every OutOfMemoryError that an injected fault raises, so a test can match it.
constexpr char kHeapExhausted[] = "Java heap space";

// Marks an absent object: a null reference, a null array element, no pending exception or no lean
// array yet. As the largest size_t it is never a real index into objects.
constexpr size_t kNull = static_cast<size_t>(-1);

// Only these kinds exist; any reference a trap expects to be of another kind is recorded as a
// failure by expect.
enum class Kind { Class, String, ByteArray, CharArray, LongArray, ObjectArray, Entry, Throwable };

// One record per Java object, with only the fields of its kind in use. Objects are never removed,
// so an object's index in State::objects is its identity for the life of the environment.
struct Object {
    Kind kind;
    // For ByteArray, CharArray and LongArray this is the primitive name ("byte", "char", "long");
    // the store checks of Object arrays compare these names exactly, with no notion of subclasses.
    std::string className;         // a Class: itself; an array: its element class
    std::u16string text;           // String
    std::string bytes;             // byte[]
    std::u16string chars;          // char[]
    std::vector<jlong> longs;      // long[]
    // Object indices, not references, so an element stays valid after the reference it was stored
    // from is deleted or its frame popped.
    std::vector<size_t> elements;  // Object[], kNull for a null element
    EntryObject entry;             // Velmora
    bool hasMessage = false;       // Throwable
    std::string message;
    // Set when the throwable came from a fault asked for by failCall, which lets a test tell its
    // own fault from one the library caused.
    bool injected = false;
};

// One handed-out local reference. The handle given to the library is the address of this record.
struct Ref {
    size_t object;
    // Cleared by DeleteLocalRef and PopLocalFrame; the record itself stays, so a later use of the
    // handle is found and reported as use after delete.
    bool live;
    // The number of frames open when the reference was made; releaseRef uses it to decrement
    // frames[depth - 1] or, at 0, callFrameRefs.
    size_t depth;  // 0 in the native call's own frame, k in the k-th pushed frame
};

// A frame of PushLocalFrame: the first reference made in it, the references it was given room
// for, and how many of its references are live.
struct Frame {
    // refs.size() when the frame was pushed: every reference made from here on belongs to this
    // frame or one inside it, which is what popLocalFrame releases.
    size_t firstRef;
    // Room asked for in PushLocalFrame; newLocalRef records a failure once live passes it, for
    // example the third reference in a frame pushed with 2.
    jint capacity;
    long live;
};

// Everything one fake environment knows, reached from the JNIEnv pointer through FakeEnv::state.
struct State {
    // Turns a String's UTF-16 text into the bytes String.getBytes() returns in callObjectMethodV.
    Charset charset;
    // Only EntryClass::WithBuilder lets getStaticMethodID find buildListing; otherwise it raises
    // NoSuchMethodError.
    EntryClass entryClass;
    // Grows only. Because push_back may move the whole vector, no reference into it may be held
    // across addObject.
    std::vector<Object> objects;
    // One Class object per name, so two FindClass calls for the same name return references to the
    // same object.
    std::map<std::string, size_t> classes;
    // A reference is the address of its Ref; deleted ones stay, so later use is recognised.
    std::deque<Ref> refs;
    // Handle to index in refs; a pointer not found here was never handed out by this environment.
    std::unordered_map<const void*, size_t> refByHandle;
    // Live references over every frame; unlike callFrameRefs it also counts those in pushed
    // frames.
    long liveLocalRefs = 0;
    // Live references of the native call's own frame, and the most there were at once.
    long callFrameRefs = 0;
    // Tracks only the native call's own frame, the references a library makes outside any
    // PushLocalFrame.
    long peakLocalRefs = 0;
    std::vector<Frame> frames;
    // At most one pending throwable; raise overwrites any earlier one.
    size_t pending = kNull;
    // Every implemented entry increments its count in enter, before any check, so failing and
    // misused calls count too.
    int calls[static_cast<size_t>(Function::Count)] = {};
    // The absolute call number at which the entry must fail, 0 for none; set by failCall and
    // cleared by injectedFault once it fires.
    int failAt[static_cast<size_t>(Function::Count)] = {};
    int injectedFaults = 0;
    std::vector<std::string> failures;
    // Their addresses are this environment's method identifiers.
    char getBytesMethod = 0;
    char entryConstructor = 0;
    char entryBuilder = 0;
    // Set by answerBuilderLean; callStaticObjectMethodA then runs buildLean instead of building
    // entries.
    bool leanBuilder = false;
    // The tallies of the most recent lean build, read back through leanListing.
    LeanListing leanListing = {};
    // With answerBuilderLean(env, storage): where the arrays come from, and the objects that
    // took its memory (kNull while it is still there).
    LeanStorage* leanStorage = nullptr;
    // Index of the char[] that took leanStorage->chars; reclaimLeanStorage moves the vector back
    // from it and resets this to kNull.
    size_t leanChars = kNull;
    size_t leanLongs = kNull;
    size_t leanElements = kNull;
};

// The JNIEnv comes first, so the pointer the library is given also finds the state.
struct FakeEnv {
    // Must stay the first member: a FakeEnv is standard layout, so its address equals the address
    // of env, and the JNIEnv* the library holds converts back to the FakeEnv in stateOf.
    JNIEnv env;
    // The table env.functions points at; filled with traps, then the implemented entries, in
    // createEnv.
    JNINativeInterface_ table;
    State* state;
};
// Without standard layout the cast in stateOf and destroyEnv from the first member to the whole
// struct would not be valid.
static_assert(std::is_standard_layout<FakeEnv>::value, "JNIEnv* must convert to FakeEnv*");

// Valid only for a pointer that createEnv returned; any other JNIEnv* is read as if it were a
// FakeEnv.
State& stateOf(JNIEnv* env) { return *reinterpret_cast<FakeEnv*>(env)->state; }

size_t index(Function function) { return static_cast<size_t>(function); }

// Records and goes on: the caller returns a harmless value, and the test inspects failures
// afterwards instead of the process stopping.
void fail(State& s, const char* where, const std::string& what) {
    s.failures.push_back(std::string(where) + ": " + what);
}

// Returns the new object's index. The push_back may reallocate objects, so references taken into
// it earlier are no longer valid.
size_t addObject(State& s, Object object) {
    s.objects.push_back(std::move(object));
    return s.objects.size() - 1;
}

// Cached by name in classes, so the same class is one object however many times it is asked for.
size_t classObject(State& s, const std::string& name) {
    const auto found = s.classes.find(name);
    if (found != s.classes.end()) return found->second;
    Object cls{};
    cls.kind = Kind::Class;
    cls.className = name;
    const size_t object = addObject(s, std::move(cls));
    s.classes.emplace(name, object);
    return object;
}

// The Ref is appended to a deque, whose push_back never moves existing elements, so the address
// used as the handle stays valid. Depth is the number of open frames. In the call frame it raises
// the peak; in a pushed frame it checks the frame's capacity.
jobject newLocalRef(State& s, size_t object) {
    s.refs.push_back(Ref{object, true, s.frames.size()});
    void* handle = &s.refs.back();
    s.refByHandle.emplace(handle, s.refs.size() - 1);
    ++s.liveLocalRefs;
    if (s.frames.empty()) {
        if (++s.callFrameRefs > s.peakLocalRefs) s.peakLocalRefs = s.callFrameRefs;
    } else if (++s.frames.back().live > s.frames.back().capacity) {
        fail(s, "a local reference", "more than its frame was pushed with room for");
    }
    return static_cast<jobject>(handle);
}

// The caller must pass a live Ref. A reference of depth k belongs to the k-th pushed frame,
// frames[k - 1], whose live count drops; depth 0 drops callFrameRefs instead.
void releaseRef(State& s, Ref* ref) {
    ref->live = false;
    --s.liveLocalRefs;
    if (ref->depth == 0) {
        --s.callFrameRefs;
    } else {
        --s.frames[ref->depth - 1].live;
    }
}

// The live Ref behind a non-null reference; null, recorded, for any other pointer.
Ref* liveRef(State& s, const char* where, const void* handle) {
    // Not found means the pointer is not a handle of this environment, including a null handle
    // when a caller reaches here without a null check.
    const auto found = s.refByHandle.find(handle);
    if (found == s.refByHandle.end()) {
        fail(s, where, "a reference this environment never handed out");
        return nullptr;
    }
    Ref& ref = s.refs[found->second];
    if (!ref.live) {
        fail(s, where, "a reference used after DeleteLocalRef");
        return nullptr;
    }
    return &ref;
}

// Only for failure messages; the final return is reached only with a value outside the
// enumeration.
const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::Class:
        return "a class";
    case Kind::String:
        return "a String";
    case Kind::ByteArray:
        return "a byte[]";
    case Kind::CharArray:
        return "a char[]";
    case Kind::LongArray:
        return "a long[]";
    case Kind::ObjectArray:
        return "an Object[]";
    case Kind::Entry:
        return "a Velmora";
    case Kind::Throwable:
        return "a Throwable";
    }
    return "?";
}

// The object behind a reference that must be live and non-null; kNull, recorded, otherwise.
size_t expectObject(State& s, const char* where, const void* handle, const char* role) {
    // A null reference is recorded with the role, for example "null receiver", so the message
    // tells which argument was wrong.
    if (handle == nullptr) {
        fail(s, where, std::string("null ") + role);
        return kNull;
    }
    const Ref* ref = liveRef(s, where, handle);
    return ref == nullptr ? kNull : ref->object;
}

// As expectObject, and the object must be of the given kind.
size_t expect(State& s, const char* where, const void* handle, Kind kind, const char* role) {
    // A kind mismatch is recorded and gives kNull, so callers need only one check before indexing
    // objects.
    const size_t object = expectObject(s, where, handle, role);
    if (object != kNull && s.objects[object].kind != kind) {
        fail(s, where, std::string(role) + " that is not " + kindName(kind));
        return kNull;
    }
    return object;
}

// A reference that may be null: false, recorded, when it is neither null nor live.
bool nullable(State& s, const char* where, const void* handle, size_t* object) {
    *object = kNull;
    // Null is valid here: *object stays kNull and the call succeeds, as JNI allows null for these
    // arguments.
    if (handle == nullptr) return true;
    const Ref* ref = liveRef(s, where, handle);
    if (ref == nullptr) return false;
    *object = ref->object;
    return true;
}

// Replaces any pending throwable rather than stacking them. A null message leaves hasMessage
// false, so pendingException can tell no message from an empty one.
void raise(State& s, const std::string& className, const char* message, bool injected) {
    Object throwable{};
    throwable.kind = Kind::Throwable;
    throwable.className = className;
    throwable.hasMessage = message != nullptr;
    if (message != nullptr) throwable.message = message;
    throwable.injected = injected;
    s.pending = addObject(s, std::move(throwable));
}

// Counts the call and checks the rule that only a few entries may run with an exception pending.
State& enter(JNIEnv* env, Function function) {
    // Each implemented entry calls this first. Only ExceptionCheck, ExceptionClear,
    // DeleteLocalRef, PushLocalFrame and PopLocalFrame may run with an exception pending; any
    // other call then is recorded, but still runs.
    State& s = stateOf(env);
    ++s.calls[index(function)];
    if (s.pending != kNull && function != Function::ExceptionCheck &&
        function != Function::DeleteLocalRef && function != Function::PushLocalFrame &&
        function != Function::PopLocalFrame && function != Function::ExceptionClear) {
        fail(s, functionName(function),
             "called while " + s.objects[s.pending].className + " is pending");
    }
    return s;
}

// True when this call is the one failCall asked to fail.
bool injectedFault(State& s, Function function) {
    // Since enter already counted this call, calls equals at exactly on the chosen call. Example:
    // calls at 3 and failCall with n = 2 sets at to 5, so the fifth call fails. One shot: at
    // returns to 0.
    int& at = s.failAt[index(function)];
    if (at == 0 || s.calls[index(function)] != at) return false;
    at = 0;
    ++s.injectedFaults;
    return true;
}

// Judged by name alone, a name ending in "Error" or "Exception"; ThrowNew accepts any such class.
bool isThrowableClass(const std::string& name) {
    auto endsWith = [&name](const std::string& suffix) {
        return name.size() >= suffix.size() &&
               name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return endsWith("Error") || endsWith("Exception");
}

// The traps: one typed function per table entry, so that even a stdcall caller gets its
// arguments popped and execution can go on after the failure is recorded.
template <size_t Slot, typename Entry>
struct Trap;

// Catches every entry the fake does not implement: records its slot name and returns a
// value-initialised result (null, 0 or false), or nothing for void.
template <size_t Slot, typename R, typename... A>
struct Trap<Slot, R(JNICALL*)(JNIEnv*, A...)> {
    static R JNICALL call(JNIEnv* env, A...) {
        fail(stateOf(env), kSlotNames[Slot],
             "not provided by the fake: the library must not call it");
        return R();
    }
};

// The same for the C-style variadic entries; the trailing ... matches their declared type so the
// table assignment compiles.
template <size_t Slot, typename R, typename... A>
struct Trap<Slot, R(JNICALL*)(JNIEnv*, A..., ...)> {
    static R JNICALL call(JNIEnv* env, A..., ...) {
        fail(stateOf(env), kSlotNames[Slot],
             "not provided by the fake: the library must not call it");
        return R();
    }
};

// The implemented entries.

jclass JNICALL findClass(JNIEnv* env, const char* name) {
    // Only the three known classes are found. An injected fault is checked before the name, so
    // even a known class can be made to fail; a null name returns before the fault is taken,
    // leaving it armed.
    State& s = enter(env, Function::FindClass);
    const char* where = functionName(Function::FindClass);
    if (name == nullptr) {
        fail(s, where, "null class name");
        return nullptr;
    }
    const std::string wanted = name;
    const bool injected = injectedFault(s, Function::FindClass);
    if (injected ||
        (wanted != kStringClass && wanted != kOutOfMemoryClass && wanted != kEntryClass)) {
        raise(s, "java/lang/NoClassDefFoundError", name, injected);
        return nullptr;
    }
    return static_cast<jclass>(newLocalRef(s, classObject(s, wanted)));
}

// Only String.getBytes() and the Velmora constructor are known. The identifier returned is the
// address of a char in this State, which callObjectMethodV and newObjectA compare against.
jmethodID JNICALL getMethodID(JNIEnv* env, jclass clazz, const char* name, const char* signature) {
    State& s = enter(env, Function::GetMethodID);
    const char* where = functionName(Function::GetMethodID);
    const size_t cls = expect(s, where, clazz, Kind::Class, "class");
    if (cls == kNull) return nullptr;
    if (name == nullptr || signature == nullptr) {
        fail(s, where, "null name or signature");
        return nullptr;
    }
    const std::string& owner = s.objects[cls].className;
    const std::string method = name;
    const std::string descriptor = signature;
    char* id = nullptr;
    if (owner == kStringClass && method == "getBytes" && descriptor == "()[B") {
        id = &s.getBytesMethod;
    } else if (owner == kEntryClass && method == "<init>" &&
               descriptor == kEntryConstructorSignature) {
        id = &s.entryConstructor;
    }
    const bool injected = injectedFault(s, Function::GetMethodID);
    if (injected || id == nullptr) {
        raise(s, "java/lang/NoSuchMethodError", name, injected);
        return nullptr;
    }
    return reinterpret_cast<jmethodID>(id);
}

// The va_list is ignored since getBytes takes no arguments. The receiver is checked first, so a
// wrong receiver and a wrong method are both recorded; the bytes come from the environment's
// charset.
jobject JNICALL callObjectMethodV(JNIEnv* env, jobject receiver, jmethodID method, va_list) {
    State& s = enter(env, Function::CallObjectMethodV);
    const char* where = functionName(Function::CallObjectMethodV);
    const size_t string = expect(s, where, receiver, Kind::String, "receiver");
    if (reinterpret_cast<char*>(method) != &s.getBytesMethod) {
        fail(s, where, "a method identifier other than String.getBytes()");
        return nullptr;
    }
    if (string == kNull) return nullptr;
    if (injectedFault(s, Function::CallObjectMethodV)) {
        raise(s, kOutOfMemoryClass, kHeapExhausted, true);
        return nullptr;
    }
    Object bytes{};
    bytes.kind = Kind::ByteArray;
    bytes.className = "byte";
    bytes.bytes = s.charset(s.objects[string].text);
    return newLocalRef(s, addObject(s, std::move(bytes)));
}

// Allowed while an exception is pending, and changes nothing.
jboolean JNICALL exceptionCheck(JNIEnv* env) {
    const State& s = enter(env, Function::ExceptionCheck);
    return s.pending != kNull ? JNI_TRUE : JNI_FALSE;
}

// Answers only byte[] and Object[]; a reference of any other kind is recorded and gives 0.
jsize JNICALL getArrayLength(JNIEnv* env, jarray array) {
    State& s = enter(env, Function::GetArrayLength);
    const char* where = functionName(Function::GetArrayLength);
    const size_t object = expectObject(s, where, array, "array");
    if (object == kNull) return 0;
    const Object& a = s.objects[object];
    if (a.kind == Kind::ByteArray) return static_cast<jsize>(a.bytes.size());
    if (a.kind == Kind::ObjectArray) return static_cast<jsize>(a.elements.size());
    fail(s, where, "a reference that is not an array");
    return 0;
}

// Whether [start, start + length) lies in an array of size elements and the buffer is there to
// copy it; an ArrayIndexOutOfBoundsException is raised, or a null buffer recorded, otherwise.
bool usableRegion(State& s, const char* where, jsize start, jsize length, size_t size,
                  const void* buffer) {
    // Adding in size_t rather than jsize means start + length cannot overflow: start 2147483647
    // with length 1 gives 2147483648, which is past any size instead of wrapping negative.
    if (start < 0 || length < 0 ||
        static_cast<size_t>(start) + static_cast<size_t>(length) > size) {
        raise(s, "java/lang/ArrayIndexOutOfBoundsException", nullptr, false);
        return false;
    }
    if (length > 0 && buffer == nullptr) {
        fail(s, where, "null buffer");
        return false;
    }
    return true;
}

// Copies only after the region is checked; on any failure the buffer is left as it was.
void JNICALL getByteArrayRegion(JNIEnv* env, jbyteArray array, jsize start, jsize length,
                                jbyte* buffer) {
    State& s = enter(env, Function::GetByteArrayRegion);
    const char* where = functionName(Function::GetByteArrayRegion);
    const size_t object = expect(s, where, array, Kind::ByteArray, "array");
    if (object == kNull) return;
    const std::string& bytes = s.objects[object].bytes;
    if (!usableRegion(s, where, start, length, bytes.size(), buffer)) return;
    for (jsize i = 0; i < length; ++i) {
        buffer[i] = static_cast<jbyte>(bytes[static_cast<size_t>(start + i)]);
    }
}

// A null handle is allowed and ignored. Deleting the same handle twice fails in liveRef as use
// after delete.
void JNICALL deleteLocalRef(JNIEnv* env, jobject handle) {
    State& s = enter(env, Function::DeleteLocalRef);
    if (handle == nullptr) return;
    Ref* ref = liveRef(s, functionName(Function::DeleteLocalRef), handle);
    if (ref == nullptr) return;
    releaseRef(s, ref);
}

// A capacity of 0 or less is a recorded failure returning JNI_ERR with nothing pending, while an
// injected fault returns JNI_ENOMEM with an OutOfMemoryError pending. The new frame starts at the
// current end of refs.
jint JNICALL pushLocalFrame(JNIEnv* env, jint capacity) {
    State& s = enter(env, Function::PushLocalFrame);
    if (capacity <= 0) {
        fail(s, functionName(Function::PushLocalFrame), "a capacity that is not positive");
        return JNI_ERR;
    }
    if (injectedFault(s, Function::PushLocalFrame)) {
        raise(s, kOutOfMemoryClass, nullptr, true);
        return JNI_ENOMEM;
    }
    s.frames.push_back(Frame{s.refs.size(), capacity, 0});
    return JNI_OK;
}

// Releases every reference of the innermost frame; the result, if any, comes back as a new
// reference in the frame around it.
jobject JNICALL popLocalFrame(JNIEnv* env, jobject result) {
    // The result is resolved before the frame is released, since it usually belongs to that frame.
    // The new reference is made after pop_back, so its depth is that of the outer frame; a result
    // already deleted makes the pop return null without releasing anything.
    State& s = enter(env, Function::PopLocalFrame);
    const char* where = functionName(Function::PopLocalFrame);
    if (s.frames.empty()) {
        fail(s, where, "no frame was pushed");
        return nullptr;
    }
    size_t kept = kNull;
    if (!nullable(s, where, result, &kept)) return nullptr;
    for (size_t i = s.frames.back().firstRef; i < s.refs.size(); ++i) {
        if (s.refs[i].live) releaseRef(s, &s.refs[i]);
    }
    s.frames.pop_back();
    return kept == kNull ? nullptr : newLocalRef(s, kept);
}

// The checks run in order: references, then negative length, then an injected fault, then the
// initial element's class. The class name is copied because addObject below may move objects.
jobjectArray JNICALL newObjectArray(JNIEnv* env, jsize length, jclass elementClass,
                                    jobject initial) {
    State& s = enter(env, Function::NewObjectArray);
    const char* where = functionName(Function::NewObjectArray);
    const size_t cls = expect(s, where, elementClass, Kind::Class, "element class");
    size_t init = kNull;
    if (cls == kNull || !nullable(s, where, initial, &init)) return nullptr;
    if (length < 0) {
        raise(s, "java/lang/NegativeArraySizeException", nullptr, false);
        return nullptr;
    }
    if (injectedFault(s, Function::NewObjectArray)) {
        raise(s, kOutOfMemoryClass, kHeapExhausted, true);
        return nullptr;
    }
    const std::string elementName = s.objects[cls].className;
    if (init != kNull && s.objects[init].className != elementName) {
        raise(s, "java/lang/ArrayStoreException", nullptr, false);
        return nullptr;
    }
    Object array{};
    array.kind = Kind::ObjectArray;
    array.className = elementName;
    array.elements.assign(static_cast<size_t>(length), init);
    return static_cast<jobjectArray>(newLocalRef(s, addObject(s, std::move(array))));
}

// Copies exactly length units, so text may hold NUL units or unpaired surrogates.
jstring JNICALL newString(JNIEnv* env, const jchar* chars, jsize length) {
    State& s = enter(env, Function::NewString);
    if (length < 0 || (length > 0 && chars == nullptr)) {
        fail(s, functionName(Function::NewString), "negative length or null characters");
        return nullptr;
    }
    if (injectedFault(s, Function::NewString)) {
        raise(s, kOutOfMemoryClass, kHeapExhausted, true);
        return nullptr;
    }
    Object string{};
    string.kind = Kind::String;
    string.className = kStringClass;
    for (jsize i = 0; i < length; ++i) string.text.push_back(static_cast<char16_t>(chars[i]));
    return static_cast<jstring>(newLocalRef(s, addObject(s, std::move(string))));
}

// Gives 0 for a bad reference, after recording it.
jsize JNICALL getStringLength(JNIEnv* env, jstring string) {
    State& s = enter(env, Function::GetStringLength);
    const size_t object =
        expect(s, functionName(Function::GetStringLength), string, Kind::String, "string");
    return object == kNull ? 0 : static_cast<jsize>(s.objects[object].text.size());
}

// An injected fault takes the same form as an out-of-range region, a
// StringIndexOutOfBoundsException, only marked as injected.
void JNICALL getStringRegion(JNIEnv* env, jstring string, jsize start, jsize length,
                             jchar* buffer) {
    State& s = enter(env, Function::GetStringRegion);
    const char* where = functionName(Function::GetStringRegion);
    const size_t object = expect(s, where, string, Kind::String, "string");
    if (object == kNull) return;
    const std::u16string& text = s.objects[object].text;
    const bool injected = injectedFault(s, Function::GetStringRegion);
    if (injected || start < 0 || length < 0 ||
        static_cast<size_t>(start) + static_cast<size_t>(length) > text.size()) {
        raise(s, "java/lang/StringIndexOutOfBoundsException", nullptr, injected);
        return;
    }
    if (length > 0 && buffer == nullptr) {
        fail(s, where, "null buffer");
        return;
    }
    for (jsize i = 0; i < length; ++i) {
        buffer[i] = static_cast<jchar>(text[static_cast<size_t>(start + i)]);
    }
}

// The path may be null, giving an entry without a path; the five flags and two longs are taken as
// given. The fault is taken only after every argument is read, so a misused call is reported
// rather than hidden by it.
jobject JNICALL newObjectA(JNIEnv* env, jclass clazz, jmethodID constructor, const jvalue* args) {
    State& s = enter(env, Function::NewObjectA);
    const char* where = functionName(Function::NewObjectA);
    const size_t cls = expect(s, where, clazz, Kind::Class, "class");
    if (cls == kNull) return nullptr;
    if (s.objects[cls].className != kEntryClass ||
        reinterpret_cast<char*>(constructor) != &s.entryConstructor) {
        fail(s, where, "not the Velmora constructor of this environment");
        return nullptr;
    }
    if (args == nullptr) {
        fail(s, where, "null arguments");
        return nullptr;
    }
    EntryObject entry{};
    entry.present = true;
    size_t path = kNull;
    if (!nullable(s, where, args[0].l, &path)) return nullptr;
    if (path != kNull && s.objects[path].kind != Kind::String) {
        fail(s, where, "a path argument that is not a String");
        return nullptr;
    }
    entry.pathPresent = path != kNull;
    if (entry.pathPresent) entry.path = s.objects[path].text;
    for (size_t i = 0; i < 5; ++i) entry.flags[i] = args[1 + i].i;
    entry.lastWriteMillis = args[6].j;
    entry.size = args[7].j;
    if (injectedFault(s, Function::NewObjectA)) {
        raise(s, "java/lang/RuntimeException", "thrown by the Velmora constructor", true);
        return nullptr;
    }
    Object object{};
    object.kind = Kind::Entry;
    object.className = kEntryClass;
    object.entry = entry;
    return newLocalRef(s, addObject(s, std::move(object)));
}

// Range is checked before the store check, both raising as the JVM would. The element's class must
// equal the array's element class exactly.
void JNICALL setObjectArrayElement(JNIEnv* env, jobjectArray array, jsize at, jobject value) {
    State& s = enter(env, Function::SetObjectArrayElement);
    const char* where = functionName(Function::SetObjectArrayElement);
    const size_t object = expect(s, where, array, Kind::ObjectArray, "array");
    size_t element = kNull;
    if (object == kNull || !nullable(s, where, value, &element)) return;
    std::vector<size_t>& elements = s.objects[object].elements;
    if (at < 0 || static_cast<size_t>(at) >= elements.size()) {
        raise(s, "java/lang/ArrayIndexOutOfBoundsException", nullptr, false);
        return;
    }
    if (element != kNull && s.objects[element].className != s.objects[object].className) {
        raise(s, "java/lang/ArrayStoreException", nullptr, false);
        return;
    }
    elements[static_cast<size_t>(at)] = element;
}

// Returns 0 with the new throwable pending. An injected fault leaves an OutOfMemoryError pending
// instead and returns -1.
jint JNICALL throwNew(JNIEnv* env, jclass clazz, const char* message) {
    State& s = enter(env, Function::ThrowNew);
    const char* where = functionName(Function::ThrowNew);
    const size_t cls = expect(s, where, clazz, Kind::Class, "class");
    if (cls == kNull) return -1;
    if (!isThrowableClass(s.objects[cls].className)) {
        fail(s, where, "a class that is not a Throwable");
        return -1;
    }
    if (injectedFault(s, Function::ThrowNew)) {
        raise(s, kOutOfMemoryClass, kHeapExhausted, true);
        return -1;
    }
    raise(s, s.objects[cls].className, message, false);
    return 0;
}

// Allowed while pending; clears without recording anything.
void JNICALL exceptionClear(JNIEnv* env) { enter(env, Function::ExceptionClear).pending = kNull; }

// Unlike getMethodID, the identifier's address is shared with nothing else, and the method exists
// only when the environment was created WithBuilder.
jmethodID JNICALL getStaticMethodID(JNIEnv* env, jclass clazz, const char* name,
                                    const char* signature) {
    State& s = enter(env, Function::GetStaticMethodID);
    const char* where = functionName(Function::GetStaticMethodID);
    const size_t cls = expect(s, where, clazz, Kind::Class, "class");
    if (cls == kNull) return nullptr;
    if (name == nullptr || signature == nullptr) {
        fail(s, where, "null name or signature");
        return nullptr;
    }
    const bool found =
        s.entryClass == EntryClass::WithBuilder && s.objects[cls].className == kEntryClass &&
        std::string(name) == kEntryBuilderName && std::string(signature) == kEntryBuilderSignature;
    const bool injected = injectedFault(s, Function::GetStaticMethodID);
    if (injected || !found) {
        raise(s, "java/lang/NoSuchMethodError", name, injected);
        return nullptr;
    }
    return reinterpret_cast<jmethodID>(&s.entryBuilder);
}

// The lean builder: the same walk over the facts and the same check of each path's length, every
// char read, no element made. The arrays are not copied: nothing is added to the object table
// until the walk is over.
jobject buildLean(State& s, const std::u16string& paths, const std::vector<jlong>& facts) {
    // Counts elements, null elements, path chars and the sum of those chars, so a test can see
    // every char was read without Entry objects being made.
    LeanListing read{};
    size_t offset = 0;
    // Only whole groups of kFactsPerElement count; a trailing partial group is ignored here as in
    // the full builder.
    for (size_t f = 0; f + kFactsPerElement <= facts.size(); f += kFactsPerElement) {
        ++read.elements;
        const jlong head = facts[f + Velmora_FACT_HEAD];
        if (head == Velmora_NULL_ENTRY) {
            ++read.nullElements;
            continue;
        }
        // Shifted as unsigned so a head with its top bit set gives a large length rather than a
        // sign-extended one.
        const auto length =
            static_cast<size_t>(static_cast<uint64_t>(head) >> Velmora_PATH_UNITS_SHIFT);
        // offset never exceeds paths.size(), so the subtraction cannot wrap, and comparing this
        // way avoids overflowing offset + length.
        if (length > paths.size() - offset) {
            raise(s, "java/lang/StringIndexOutOfBoundsException", nullptr, false);
            return nullptr;
        }
        for (size_t c = offset; c < offset + length; ++c) read.charSum += paths[c];
        read.pathChars += length;
        offset += length;
    }
    s.leanListing = read;
    Object array{};
    array.kind = Kind::ObjectArray;
    array.className = kEntryClass;
    // Only the first lean array after answerBuilderLean(env, storage) takes the storage's element
    // vector; it is moved in so assign below can reuse its buffer, and its index is kept so
    // reclaimLeanStorage can return it.
    const bool stored = s.leanStorage != nullptr && s.leanElements == kNull;
    if (stored) array.elements = std::move(s.leanStorage->elements);
    array.elements.assign(static_cast<size_t>(read.elements), kNull);
    const size_t object = addObject(s, std::move(array));
    if (stored) s.leanElements = object;
    return newLocalRef(s, object);
}

// Velmora.buildListing as the Java method runs it: one element per kFactsPerElement facts (head,
// last-write FILETIME, size, last-access and creation FILETIMEs), a null element for the null
// head, else the path's chars from where the previous one ended; the milliseconds from the
// last-write FILETIME read unsigned, as Long.divideUnsigned does.
jobject JNICALL callStaticObjectMethodA(JNIEnv* env, jclass clazz, jmethodID method,
                                        const jvalue* args) {
    // Checks class, identifier and arguments, then the two arrays, then an injected fault, all
    // before building anything.
    State& s = enter(env, Function::CallStaticObjectMethodA);
    const char* where = functionName(Function::CallStaticObjectMethodA);
    const size_t cls = expect(s, where, clazz, Kind::Class, "class");
    if (cls == kNull) return nullptr;
    if (s.objects[cls].className != kEntryClass ||
        reinterpret_cast<char*>(method) != &s.entryBuilder || args == nullptr) {
        fail(s, where, "not the Velmora builder of this environment, or no arguments");
        return nullptr;
    }
    const size_t pathsObject = expect(s, where, args[0].l, Kind::CharArray, "paths");
    const size_t factsObject = expect(s, where, args[1].l, Kind::LongArray, "facts");
    if (pathsObject == kNull || factsObject == kNull) return nullptr;
    if (injectedFault(s, Function::CallStaticObjectMethodA)) {
        raise(s, kOutOfMemoryClass, kHeapExhausted, true);
        return nullptr;
    }
    if (s.leanBuilder) {
        return buildLean(s, s.objects[pathsObject].chars, s.objects[factsObject].longs);
    }
    // Copies, because addObject in the loop may reallocate objects and leave references to these
    // arrays dangling.
    const std::u16string paths = s.objects[pathsObject].chars;
    const std::vector<jlong> facts = s.objects[factsObject].longs;
    Object array{};
    array.kind = Kind::ObjectArray;
    array.className = kEntryClass;
    size_t offset = 0;
    for (size_t f = 0; f + kFactsPerElement <= facts.size(); f += kFactsPerElement) {
        const jlong head = facts[f + Velmora_FACT_HEAD];
        if (head == Velmora_NULL_ENTRY) {
            array.elements.push_back(kNull);
            continue;
        }
        const auto length =
            static_cast<size_t>(static_cast<uint64_t>(head) >> Velmora_PATH_UNITS_SHIFT);
        if (length > paths.size() - offset) {
            raise(s, "java/lang/StringIndexOutOfBoundsException", nullptr, false);
            return nullptr;
        }
        Object object{};
        object.kind = Kind::Entry;
        object.className = kEntryClass;
        object.entry.present = true;
        object.entry.pathPresent = true;
        object.entry.path = paths.substr(offset, length);
        for (size_t i = 0; i < 5; ++i) {
            object.entry.flags[i] = (head & kFlagBits[i]) != 0 ? 1 : 0;
        }
        const jlong lastWrite = facts[f + Velmora_FACT_LAST_WRITE];
        // A FILETIME counts 100-ns ticks from 1601; dividing by 10,000 gives milliseconds and
        // subtracting the milliseconds from 1601 to 1970 moves to the Unix epoch. Example:
        // 116444736000000000 becomes 11644473600000, then 0.
        object.entry.lastWriteMillis =
            static_cast<jlong>(static_cast<uint64_t>(lastWrite) / 10'000) - 11'644'473'600'000;
        object.entry.size = facts[f + Velmora_FACT_SIZE];
        object.entry.lastWriteTime = lastWrite;
        object.entry.lastAccessTime = facts[f + Velmora_FACT_LAST_ACCESS];
        object.entry.creationTime = facts[f + Velmora_FACT_CREATION];
        offset += length;
        array.elements.push_back(addObject(s, std::move(object)));
    }
    // An out-of-range path returns null before this point, leaving the entries made so far in
    // objects but unreferenced.
    return newLocalRef(s, addObject(s, std::move(array)));
}

// NewCharArray and NewLongArray.
jarray newPrimitiveArray(JNIEnv* env, Function function, Kind kind, jsize length) {
    // Negative length, then an injected fault, then storage. Only the first char[] and the first
    // long[] after answerBuilderLean(env, storage) take the storage's vectors; later arrays get
    // fresh ones because stored is reset to null.
    State& s = enter(env, function);
    if (length < 0) {
        raise(s, "java/lang/NegativeArraySizeException", nullptr, false);
        return nullptr;
    }
    if (injectedFault(s, function)) {
        raise(s, kOutOfMemoryClass, kHeapExhausted, true);
        return nullptr;
    }
    Object array{};
    array.kind = kind;
    array.className = kind == Kind::CharArray ? "char" : "long";
    size_t* stored = nullptr;
    if (s.leanStorage != nullptr) {
        stored = kind == Kind::CharArray ? &s.leanChars : &s.leanLongs;
        if (*stored != kNull) {
            stored = nullptr;
        } else if (kind == Kind::CharArray) {
            array.chars = std::move(s.leanStorage->chars);
        } else {
            array.longs = std::move(s.leanStorage->longs);
        }
    }
    // Fills to the length asked for whether or not the vector came from storage, so a stored
    // vector's old contents never show through.
    if (kind == Kind::CharArray) array.chars.assign(static_cast<size_t>(length), u'\0');
    if (kind == Kind::LongArray) array.longs.assign(static_cast<size_t>(length), 0);
    const size_t object = addObject(s, std::move(array));
    if (stored != nullptr) *stored = object;
    return static_cast<jarray>(newLocalRef(s, object));
}

// Thin typed entries over newPrimitiveArray, which does the counting, checks and storage.
jcharArray JNICALL newCharArray(JNIEnv* env, jsize length) {
    return static_cast<jcharArray>(
        newPrimitiveArray(env, Function::NewCharArray, Kind::CharArray, length));
}

jlongArray JNICALL newLongArray(JNIEnv* env, jsize length) {
    return static_cast<jlongArray>(
        newPrimitiveArray(env, Function::NewLongArray, Kind::LongArray, length));
}

// SetCharArrayRegion and SetLongArrayRegion over the array's elements.
template <typename Element, typename Elements>
void setRegion(JNIEnv* env, Function function, Kind kind, jarray array, jsize start, jsize length,
               const Element* buffer, Elements Object::*elements) {
    // Range and buffer are checked before the fault, so an injected failure only lands on a call
    // that would otherwise have succeeded; it raises ArrayIndexOutOfBoundsException marked as
    // injected.
    State& s = enter(env, function);
    const char* where = functionName(function);
    const size_t object = expect(s, where, array, kind, "array");
    if (object == kNull) return;
    Elements& target = s.objects[object].*elements;
    if (!usableRegion(s, where, start, length, target.size(), buffer)) return;
    if (injectedFault(s, function)) {
        raise(s, "java/lang/ArrayIndexOutOfBoundsException", nullptr, true);
        return;
    }
    for (jsize i = 0; i < length; ++i) {
        target[static_cast<size_t>(start + i)] =
            static_cast<typename Elements::value_type>(buffer[i]);
    }
}

void JNICALL setCharArrayRegion(JNIEnv* env, jcharArray array, jsize start, jsize length,
                                const jchar* buffer) {
    setRegion(env, Function::SetCharArrayRegion, Kind::CharArray, array, start, length, buffer,
              &Object::chars);
}

void JNICALL setLongArrayRegion(JNIEnv* env, jlongArray array, jsize start, jsize length,
                                const jlong* buffer) {
    setRegion(env, Function::SetLongArrayRegion, Kind::LongArray, array, start, length, buffer,
              &Object::longs);
}

// Standard UTF-8 by size of code point, 1 to 4 bytes. Example: 0xE9 becomes 0xC3 0xA9, from 0xC0 |
// (0xE9 >> 6) and 0x80 | (0xE9 & 0x3F).
void appendUtf8(std::string* out, char32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// Walks the code points of UTF-16 text; an unpaired surrogate is reported as itself.
template <typename Visit>
void forEachCodePoint(const std::u16string& text, Visit visit) {
    // A high surrogate followed by a low one is one code point: 0xD83D 0xDE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600. Any other surrogate unit is passed on alone.
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            visit(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                  (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else {
            visit(static_cast<char32_t>(unit));
        }
    }
}

// The characters of Windows-1252 at bytes 0x80..0x9F; 0 where the code page has none.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

// Names only the implemented entries; every other value, including Count, gives "?".
const char* functionName(Function function) {
    switch (function) {
    case Function::FindClass:
        return "FindClass";
    case Function::GetMethodID:
        return "GetMethodID";
    case Function::CallObjectMethodV:
        return "CallObjectMethodV";
    case Function::ExceptionCheck:
        return "ExceptionCheck";
    case Function::GetArrayLength:
        return "GetArrayLength";
    case Function::GetByteArrayRegion:
        return "GetByteArrayRegion";
    case Function::DeleteLocalRef:
        return "DeleteLocalRef";
    case Function::NewObjectArray:
        return "NewObjectArray";
    case Function::NewString:
        return "NewString";
    case Function::NewObjectA:
        return "NewObjectA";
    case Function::SetObjectArrayElement:
        return "SetObjectArrayElement";
    case Function::ThrowNew:
        return "ThrowNew";
    case Function::GetStringLength:
        return "GetStringLength";
    case Function::GetStringRegion:
        return "GetStringRegion";
    case Function::PushLocalFrame:
        return "PushLocalFrame";
    case Function::PopLocalFrame:
        return "PopLocalFrame";
    case Function::ExceptionClear:
        return "ExceptionClear";
    case Function::GetStaticMethodID:
        return "GetStaticMethodID";
    case Function::CallStaticObjectMethodA:
        return "CallStaticObjectMethodA";
    case Function::NewCharArray:
        return "NewCharArray";
    case Function::NewLongArray:
        return "NewLongArray";
    case Function::SetCharArrayRegion:
        return "SetCharArrayRegion";
    case Function::SetLongArrayRegion:
        return "SetLongArrayRegion";
    case Function::Count:
        break;
    }
    return "?";
}

// A surrogate that reaches the visitor is one left unpaired, and it becomes a single '?' instead
// of being encoded.
std::string encodeUtf8(const std::u16string& text) {
    std::string bytes;
    forEachCodePoint(text, [&bytes](char32_t c) {
        if (c >= 0xD800 && c < 0xE000) {
            bytes.push_back('?');
        } else {
            appendUtf8(&bytes, c);
        }
    });
    return bytes;
}

// Code points below 0x80 and from 0xA0 to 0xFF are their own byte. Others are searched in the
// table, where index i stands for byte 0x80 + i and zero entries are skipped; anything not found,
// unpaired surrogates included, becomes '?'.
std::string encodeWindows1252(const std::u16string& text) {
    std::string bytes;
    forEachCodePoint(text, [&bytes](char32_t c) {
        if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
            bytes.push_back(static_cast<char>(c));
            return;
        }
        for (size_t i = 0; i < 32; ++i) {
            if (kWindows1252High[i] != 0 && kWindows1252High[i] == c) {
                bytes.push_back(static_cast<char>(0x80 + i));
                return;
            }
        }
        bytes.push_back('?');
    });
    return bytes;
}

// The caller owns the result and must free it with destroyEnv. Every slot gets a trap first and
// the implemented entries then overwrite theirs, so no slot is ever left null.
JNIEnv* createEnv(Charset defaultCharset, EntryClass entryClass) {
    auto* fake = new FakeEnv{};
    fake->state = new State{};
    fake->state->charset = defaultCharset;
    fake->state->entryClass = entryClass;
    JNINativeInterface_& table = fake->table;
// Where va_list carries a calling-convention attribute (x86_64 Windows), the template drops it
// from the argument type; the entry's own type still checks the assignment.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
#define FAKE_JNI_TRAP(name) table.name = &Trap<kSlot##name, decltype(table.name)>::call;
    // One assignment per slot from the same list, each trap typed by the entry's declared type.
    FAKE_JNI_TABLE(FAKE_JNI_TRAP)
#undef FAKE_JNI_TRAP
#pragma GCC diagnostic pop
    table.FindClass = findClass;
    table.GetMethodID = getMethodID;
    table.CallObjectMethodV = callObjectMethodV;
    table.ExceptionCheck = exceptionCheck;
    table.GetArrayLength = getArrayLength;
    table.GetByteArrayRegion = getByteArrayRegion;
    table.DeleteLocalRef = deleteLocalRef;
    table.NewObjectArray = newObjectArray;
    table.NewString = newString;
    table.NewObjectA = newObjectA;
    table.SetObjectArrayElement = setObjectArrayElement;
    table.ThrowNew = throwNew;
    table.GetStringLength = getStringLength;
    table.GetStringRegion = getStringRegion;
    table.PushLocalFrame = pushLocalFrame;
    table.PopLocalFrame = popLocalFrame;
    table.ExceptionClear = exceptionClear;
    table.GetStaticMethodID = getStaticMethodID;
    table.CallStaticObjectMethodA = callStaticObjectMethodA;
    table.NewCharArray = newCharArray;
    table.NewLongArray = newLongArray;
    table.SetCharArrayRegion = setCharArrayRegion;
    table.SetLongArrayRegion = setLongArrayRegion;
    // Points the JNIEnv at this environment's own table, so each environment is independent.
    fake->env.functions = &fake->table;
    return &fake->env;
}

// A null env is ignored. The state is a separate allocation and is deleted before the FakeEnv that
// points to it.
void destroyEnv(JNIEnv* env) {
    if (env == nullptr) return;
    auto* fake = reinterpret_cast<FakeEnv*>(env);
    delete fake->state;
    delete fake;
}

// Does not go through enter, so it is not counted and is allowed while an exception is pending.
jclass entryClass(JNIEnv* env) {
    State& s = stateOf(env);
    return static_cast<jclass>(newLocalRef(s, classObject(s, kEntryClass)));
}

// Also bypasses enter and any injected fault, so a test can make its input string whatever it has
// armed.
jstring newJavaString(JNIEnv* env, const std::u16string& text) {
    State& s = stateOf(env);
    Object string{};
    string.kind = Kind::String;
    string.className = kStringClass;
    string.text = text;
    return static_cast<jstring>(newLocalRef(s, addObject(s, std::move(string))));
}

// Exactly the functions whose implementations call injectedFault; arming any other would never
// fire, so failCall refuses it.
bool canFail(Function function) {
    switch (function) {
    case Function::FindClass:
    case Function::GetMethodID:
    case Function::CallObjectMethodV:
    case Function::NewObjectArray:
    case Function::NewString:
    case Function::NewObjectA:
    case Function::ThrowNew:
    case Function::GetStringRegion:
    case Function::PushLocalFrame:
    case Function::GetStaticMethodID:
    case Function::CallStaticObjectMethodA:
    case Function::NewCharArray:
    case Function::NewLongArray:
    case Function::SetCharArrayRegion:
    case Function::SetLongArrayRegion:
        return true;
    default:
        return false;
    }
}

// n counts from the calls already made: n = 1 fails the next call. n of 0 or less disarms the
// function.
void failCall(JNIEnv* env, Function function, int n) {
    State& s = stateOf(env);
    if (!canFail(function)) {
        fail(s, "failCall", std::string(functionName(function)) + " cannot be made to fail");
        return;
    }
    s.failAt[index(function)] = n > 0 ? s.calls[index(function)] + n : 0;
}

int callCount(JNIEnv* env, Function function) { return stateOf(env).calls[index(function)]; }

int injectedFaults(JNIEnv* env) { return stateOf(env).injectedFaults; }

PendingException pendingException(JNIEnv* env) {
    const State& s = stateOf(env);
    // With nothing pending, every field is empty or false.
    if (s.pending == kNull) return PendingException{false, "", false, "", false};
    const Object& t = s.objects[s.pending];
    return PendingException{true, t.className, t.hasMessage, t.message, t.injected};
}

void clearPendingException(JNIEnv* env) { stateOf(env).pending = kNull; }

const std::vector<std::string>& failures(JNIEnv* env) { return stateOf(env).failures; }

// One failure per line, each ending with a newline, for printing with a test's assertion.
std::string failureReport(JNIEnv* env) {
    std::string report;
    for (const std::string& line : stateOf(env).failures) report += line + "\n";
    return report;
}

long liveLocalRefs(JNIEnv* env) { return stateOf(env).liveLocalRefs; }

long peakLocalRefs(JNIEnv* env) { return stateOf(env).peakLocalRefs; }

size_t openLocalFrames(JNIEnv* env) { return stateOf(env).frames.size(); }

// Lean mode with fresh arrays: no storage is taken or returned.
void answerBuilderLean(JNIEnv* env) { stateOf(env).leanBuilder = true; }

// The storage's vectors are moved into the next arrays made, so it must stay alive until
// reclaimLeanStorage gives them back.
void answerBuilderLean(JNIEnv* env, LeanStorage* storage) {
    State& s = stateOf(env);
    s.leanBuilder = true;
    s.leanStorage = storage;
}

// Moves each taken vector back from its object and resets the indices, so the next arrays can take
// the storage again.
void reclaimLeanStorage(JNIEnv* env) {
    State& s = stateOf(env);
    if (s.leanStorage == nullptr) return;
    if (s.leanChars != kNull) s.leanStorage->chars = std::move(s.objects[s.leanChars].chars);
    if (s.leanLongs != kNull) s.leanStorage->longs = std::move(s.objects[s.leanLongs].longs);
    if (s.leanElements != kNull) {
        s.leanStorage->elements = std::move(s.objects[s.leanElements].elements);
    }
    s.leanChars = s.leanLongs = s.leanElements = kNull;
}

LeanListing leanListing(JNIEnv* env) { return stateOf(env).leanListing; }

// A bad reference or a wrong element class is recorded and gives an empty list. A null element
// becomes a value-initialised EntryObject, which keeps positions aligned with the array.
std::vector<EntryObject> readEntries(JNIEnv* env, jobjectArray array) {
    State& s = stateOf(env);
    std::vector<EntryObject> entries;
    const size_t object = expect(s, "readEntries", array, Kind::ObjectArray, "result");
    if (object == kNull) return entries;
    if (s.objects[object].className != kEntryClass) {
        fail(s, "readEntries", "an array whose element class is not Velmora");
        return entries;
    }
    for (const size_t element : s.objects[object].elements) {
        entries.push_back(element == kNull ? EntryObject{} : s.objects[element].entry);
    }
    return entries;
}

}  // namespace fakejni
