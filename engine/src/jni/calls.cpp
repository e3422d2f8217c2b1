/*
 * Calls Java methods from C++ and turns failures into a Status. A static call goes through
 * callStaticTyped, which finds the class and method, matches the arguments against the parsed
 * signature, and picks the JNI function by the expected result type; typed then unwraps the value.
 * Calls on a new object construct it first and accept void methods only. A Java exception is
 * cleared before control returns, and each finished call, failed ones included, is reported to the
 * registered observers.
 */
#include <map>
#include <mutex>
#include <vector>

#include "engine/jni.h"
#include "jni/jni_internal.h"

namespace engine::jni {

namespace {

// kOther covers types that a signature may name but that these calls cannot pass; fits rejects it
// for any argument.
enum class JavaType { kVoid, kInt, kBoolean, kString, kOther };

// valid stays false until parseSignature has read the text to its end, and prepare refuses a
// signature without it.
struct Signature {
  std::vector<JavaType> parameters;
  JavaType result = JavaType::kOther;
  bool valid = false;
};

// Reads one type at sig[i]; arrays and classes other than String count as kOther.
JavaType readType(std::string_view sig, std::size_t& i) {
  if (i >= sig.size()) return JavaType::kOther;
  char c = sig[i++];
  switch (c) {
    case 'V': return JavaType::kVoid;
    case 'I': return JavaType::kInt;
    case 'Z': return JavaType::kBoolean;
    case 'B': case 'C': case 'S': case 'J': case 'F': case 'D': return JavaType::kOther;
    case '[': {
      // The element type is read only to move i past it, so "[I" counts as one parameter.
      readType(sig, i);
      return JavaType::kOther;
    }
    case 'L': {
      std::size_t end = sig.find(';', i);
      if (end == std::string_view::npos) {
        // One past the end marks a malformed type. A well-formed one leaves i at sig.size() at
        // most, so parseSignature can tell them apart.
        i = sig.size() + 1;
        return JavaType::kOther;
      }
      std::string_view name = sig.substr(i, end - i);
      i = end + 1;
      return name == "java/lang/String" ? JavaType::kString : JavaType::kOther;
    }
    default:
      i = sig.size() + 1;
      return JavaType::kOther;
  }
}

// Splits a JNI signature into its types. For "(Ljava/lang/String;I)Z" the loop reads kString and
// kInt and stops at the closing parenthesis; the result is then read as kBoolean, which leaves i
// at the end of the text, so valid becomes true. Trailing characters leave it false.
Signature parseSignature(std::string_view sig) {
  Signature out;
  if (sig.empty() || sig[0] != '(') return out;
  std::size_t i = 1;
  while (i < sig.size() && sig[i] != ')') {
    JavaType t = readType(sig, i);
    if (i > sig.size() || t == JavaType::kVoid) return out;
    out.parameters.push_back(t);
  }
  if (i >= sig.size()) return out;
  ++i;
  out.result = readType(sig, i);
  out.valid = i == sig.size();
  return out;
}

// The C++ type must match exactly, with no conversion: a bool does not fit I, and an int32 does
// not fit Z.
bool fits(JavaType type, const Arg& arg) {
  switch (type) {
    case JavaType::kInt: return std::holds_alternative<std::int32_t>(arg.value());
    case JavaType::kBoolean: return std::holds_alternative<bool>(arg.value());
    case JavaType::kString: return std::holds_alternative<std::string>(arg.value());
    default: return false;
  }
}

// The converted arguments of one call; owns the Java strings made for it.
class Arguments {
 public:
  explicit Arguments(JNIEnv* env) : env_(env) {}
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;
  ~Arguments() {
    // A native thread may not return to Java for a long time, so local references left here would
    // pile up.
    for (jobject ref : strings_) env_->DeleteLocalRef(ref);
  }

  bool add(const Arg& arg) {
    jvalue v{};
    if (auto* i = std::get_if<std::int32_t>(&arg.value())) {
      v.i = *i;
    } else if (auto* b = std::get_if<bool>(&arg.value())) {
      v.z = *b ? JNI_TRUE : JNI_FALSE;
    } else {
      jstring s = newJavaString(env_, std::get<std::string>(arg.value()));
      // newJavaString has already cleared the exception; strings added earlier are still released
      // by the destructor.
      if (!s) return false;
      strings_.push_back(s);
      v.l = s;
    }
    values_.push_back(v);
    return true;
  }
  // The pointer holds only until the next add, which may reallocate the vector.
  const jvalue* data() const { return values_.empty() ? nullptr : values_.data(); }

 private:
  JNIEnv* env_;
  std::vector<jvalue> values_;
  std::vector<jobject> strings_;
};

using Value = std::variant<std::monostate, bool, std::int32_t, std::string>;

// value stays std::monostate for void calls and for failed ones.
struct Outcome {
  Status status = Status::kOk;
  Value value;
};

// Checks the arguments against the signature and converts them.
Status prepare(const Signature& sig, std::initializer_list<Arg> args, JavaType expected,
               Arguments& out) {
  // The count must match before the loop below may index sig.parameters with k.
  if (!sig.valid || sig.result != expected || sig.parameters.size() != args.size()) return Status::kBadArguments;
  std::size_t k = 0;
  for (const Arg& arg : args) {
    if (!fits(sig.parameters[k++], arg)) return Status::kBadArguments;
  }
  // A second pass, so that a mismatch in a later argument is found before any Java string is made.
  for (const Arg& arg : args) {
    if (!out.add(arg)) return Status::kJavaException;
  }
  return Status::kOk;
}

// Finds the class; a failed lookup leaves no exception pending.
jclass findClass(JNIEnv* env, const char* classPath) {
  jclass cls = env->FindClass(classPath);
  if (!cls) clearException(env);
  return cls;
}

// The order of the checks decides which Status is returned: VM, null names, class, method, then
// arguments. A signature that the class does not declare therefore gives kMethodNotFound, even if
// the arguments do not match it either.
Outcome callStaticTyped(const char* classPath, const char* method, const char* signature,
                        std::initializer_list<Arg> args, JavaType expected) {
  JNIEnv* env = nullptr;
  if (Status s = getEnv(&env); s != Status::kOk) return {s, {}};
  if (!classPath || !method || !signature) return {Status::kBadArguments, {}};
  Signature sig = parseSignature(signature);
  LocalRef cls(env, findClass(env, classPath));
  if (!cls) return {Status::kClassNotFound, {}};
  jmethodID id = env->GetStaticMethodID(static_cast<jclass>(cls.get()), method, signature);
  if (!id) {
    clearException(env);
    return {Status::kMethodNotFound, {}};
  }
  // Must outlive the Java call, because the jvalues refer to local strings that this object owns.
  Arguments values(env);
  if (Status s = prepare(sig, args, expected, values); s != Status::kOk) return {s, {}};

  auto c = static_cast<jclass>(cls.get());
  Value result;
  switch (expected) {
    case JavaType::kVoid:
      env->CallStaticVoidMethodA(c, id, values.data());
      break;
    case JavaType::kBoolean:
      result = env->CallStaticBooleanMethodA(c, id, values.data()) == JNI_TRUE;
      break;
    case JavaType::kInt:
      result = static_cast<std::int32_t>(env->CallStaticIntMethodA(c, id, values.data()));
      break;
    case JavaType::kString: {
      LocalRef text(env, env->CallStaticObjectMethodA(c, id, values.data()));
      // Leaves the exception pending for the check after the switch; reading the string now would
      // make JNI calls that are not allowed while one is pending.
      if (env->ExceptionCheck()) break;
      result = fromJavaString(env, static_cast<jstring>(text.get()));
      break;
    }
    case JavaType::kOther:
      return {Status::kBadArguments, {}};
  }
  // After a throw the returned value means nothing, so it is dropped here and the exception is
  // cleared before the next JNI call.
  if (clearException(env)) return {Status::kJavaException, {}};
  return {Status::kOk, std::move(result)};
}

// A new object made with the class's no-argument constructor; nullptr with the reason in `status`.
jobject newObject(JNIEnv* env, const char* classPath, Status& status) {
  LocalRef cls(env, findClass(env, classPath));
  if (!cls) {
    status = Status::kClassNotFound;
    return nullptr;
  }
  jmethodID constructor = env->GetMethodID(static_cast<jclass>(cls.get()), "<init>", "()V");
  if (!constructor) {
    clearException(env);
    status = Status::kConstructorNotFound;
    return nullptr;
  }
  jobject created = env->NewObject(static_cast<jclass>(cls.get()), constructor);
  // clearException stands first so that it also runs when created is null.
  if (clearException(env) || !created) {
    if (created) env->DeleteLocalRef(created);
    status = Status::kJavaException;
    return nullptr;
  }
  return created;
}

std::mutex g_observerMutex;
std::map<int, CallObserver> g_observers;  // guarded by g_observerMutex
// Only counts up, so removing an old handle cannot hit an observer added later.
int g_nextObserver = 0;                   // guarded by g_observerMutex

// Tells the observers of a finished call; they run outside the lock, so one may remove itself.
void report(const char* classPath, const char* method, const char* signature, std::initializer_list<Arg> args,
            Status status) {
  // Because the round works on a copy, an observer removed during it still gets this record, and
  // one added during it first hears of the next call.
  std::map<int, CallObserver> observers;
  {
    std::lock_guard lock(g_observerMutex);
    if (g_observers.empty()) return;
    observers = g_observers;
  }
  // Calls rejected for null names are reported too, so null becomes an empty string here.
  const CallRecord record{classPath ? classPath : "", method ? method : "", signature ? signature : "",
                          std::vector<Arg>(args), status};
  for (const auto& [handle, observer] : observers) observer(record);
}

Outcome reported(const char* classPath, const char* method, const char* signature, std::initializer_list<Arg> args,
                 JavaType expected) {
  Outcome outcome = callStaticTyped(classPath, method, signature, args, expected);
  report(classPath, method, signature, args, outcome.status);
  return outcome;
}

// Declared ahead because callOnNewObject uses it before its definition; both unnamed namespace
// blocks are the same namespace.
Status callOnNewObjectUnreported(const char* classPath, const char* method, const char* signature,
                                 std::initializer_list<Arg> args);

// T must be the type that belongs to the JavaType given to reported: callStaticTyped stores that
// alternative whenever it returns kOk, so std::get finds it.
template <typename T>
std::optional<T> typed(Outcome outcome, Status* status) {
  if (status) *status = outcome.status;
  if (outcome.status != Status::kOk) return std::nullopt;
  return std::get<T>(std::move(outcome.value));
}

}  // namespace

int addCallObserver(CallObserver observer) {
  std::lock_guard lock(g_observerMutex);
  const int handle = g_nextObserver++;
  g_observers.emplace(handle, std::move(observer));
  return handle;
}

void removeCallObserver(int handle) {
  std::lock_guard lock(g_observerMutex);
  // A handle that is unknown or already removed is ignored.
  g_observers.erase(handle);
}

Status callStatic(const char* classPath, const char* method, const char* signature, std::initializer_list<Arg> args) {
  return reported(classPath, method, signature, args, JavaType::kVoid).status;
}

std::optional<bool> callStaticBoolean(const char* classPath, const char* method, const char* signature,
                                      std::initializer_list<Arg> args, Status* status) {
  return typed<bool>(reported(classPath, method, signature, args, JavaType::kBoolean), status);
}

std::optional<std::int32_t> callStaticInt(const char* classPath, const char* method, const char* signature,
                                          std::initializer_list<Arg> args, Status* status) {
  return typed<std::int32_t>(reported(classPath, method, signature, args, JavaType::kInt), status);
}

std::optional<std::string> callStaticString(const char* classPath, const char* method, const char* signature,
                                            std::initializer_list<Arg> args, Status* status) {
  return typed<std::string>(reported(classPath, method, signature, args, JavaType::kString), status);
}

Status callOnNewObject(const char* classPath, const char* method, const char* signature,
                       std::initializer_list<Arg> args) {
  const Status status = callOnNewObjectUnreported(classPath, method, signature, args);
  report(classPath, method, signature, args, status);
  return status;
}

namespace {

// The constructor runs before the arguments are checked, so kBadArguments can come back after a
// Java object was created and its constructor had its effects.
Status callOnNewObjectUnreported(const char* classPath, const char* method, const char* signature,
                                 std::initializer_list<Arg> args) {
  JNIEnv* env = nullptr;
  if (Status s = getEnv(&env); s != Status::kOk) return s;
  if (!classPath || !method || !signature) return Status::kBadArguments;
  Status created = Status::kOk;
  LocalRef object(env, newObject(env, classPath, created));
  if (!object) return created;
  LocalRef objectClass(env, env->GetObjectClass(object.get()));
  jmethodID id = env->GetMethodID(static_cast<jclass>(objectClass.get()), method, signature);
  if (!id) {
    clearException(env);
    return Status::kMethodNotFound;
  }
  Arguments values(env);
  if (Status s = prepare(parseSignature(signature), args, JavaType::kVoid, values);
      s != Status::kOk)
    return s;
  env->CallVoidMethodA(object.get(), id, values.data());
  if (clearException(env)) return Status::kJavaException;
  return Status::kOk;
}

}  // namespace

}  // namespace engine::jni
