#include <libsecret/secret.h>

#include <memory>
#include <string>
#include <utility>

#include "plugins/secure_storage/secure_storage.h"

namespace corvanta::plugins {
namespace {

// Items are found by their "key" attribute; the schema name keeps them apart from other programs'.
const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      "org.corvanta.Corvanta.SecureStorage",
      SECRET_SCHEMA_NONE,
      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &kSchema;
}

SecureStorageError errorFrom(GError* error) {
  SecureStorageError e{error->code, error->message ? error->message : ""};
  // Nobody owns the service's name and the bus cannot start one.
  e.noService = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
  g_error_free(error);
  return e;
}

// The desktop's keyring asks for the password of a new keyring through this prompter (the shell's,
// or one the bus starts).
constexpr char kSystemPrompter[] = "org.gnome.keyring.SystemPrompter";

// One call to the keyring, answered once: by libsecret, or by the limit when libsecret has not
// answered in time. The limit cancels libsecret's work; libsecret still calls back once afterwards
// (with the cancellation), and that callback ends the call.
class Call {
 public:
  using Answer = std::function<void(std::optional<std::string> value, std::optional<SecureStorageError> error)>;

  // `silent` is set when the limit answers: the service is not asked again.
  Call(Answer answer, std::chrono::milliseconds limit, std::shared_ptr<bool> silent)
      : answer_(std::move(answer)), limit_(limit), silent_(std::move(silent)), cancellable_(g_cancellable_new()) {
    GMainContext* context = g_main_context_ref_thread_default();
    timer_ = g_timeout_source_new(static_cast<guint>(limit.count()));
    g_source_set_callback(timer_, &Call::onLimit, this, nullptr);
    g_source_attach(timer_, context);
    g_main_context_unref(context);
  }
  ~Call() {
    stopTimer();
    g_object_unref(cancellable_);
    if (bus_) g_object_unref(bus_);
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  GCancellable* cancellable() const { return cancellable_; }
  // The bus of the service, for a call that goes on to ask the bus itself.
  GDBusConnection* bus() const { return bus_; }
  void keepBus(GDBusConnection* bus) { bus_ = G_DBUS_CONNECTION(g_object_ref(bus)); }

  // libsecret's answer; ignored when the limit answered first.
  void finish(std::optional<std::string> value, std::optional<SecureStorageError> error) {
    stopTimer();
    if (std::exchange(answered_, true)) return;
    answer_(std::move(value), std::move(error));
  }

 private:
  static gboolean onLimit(gpointer data) {
    auto* self = static_cast<Call*>(data);
    g_source_unref(std::exchange(self->timer_, nullptr));  // removed by returning G_SOURCE_REMOVE
    self->answered_ = true;
    *self->silent_ = true;
    SecureStorageError error{G_IO_ERROR_TIMED_OUT,
                             "The secret service did not answer within " + std::to_string(self->limit_.count()) + " ms",
                             true};
    self->answer_(std::nullopt, std::move(error));
    // Last: libsecret's callback, which frees this call, may come from inside the cancel.
    g_cancellable_cancel(self->cancellable_);
    return G_SOURCE_REMOVE;
  }

  void stopTimer() {
    if (!timer_) return;
    g_source_destroy(timer_);
    g_source_unref(std::exchange(timer_, nullptr));
  }

  Answer answer_;
  std::chrono::milliseconds limit_;
  std::shared_ptr<bool> silent_;
  GCancellable* cancellable_;
  GSource* timer_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  bool answered_ = false;
};

// Gives a call up at once, on a later turn of the caller's context as libsecret would answer: the
// service let an earlier call run out its limit, and a desktop keyring that hangs once (a prompt
// nobody sees) hangs for the rest of the run; each call waiting its own limit would make a refresh
// wait three times over.
void answerSilent(Call::Answer answer, std::chrono::milliseconds limit) {
  struct Pending {
    Call::Answer answer;
    std::chrono::milliseconds limit;
  };
  GSource* idle = g_idle_source_new();
  g_source_set_callback(
      idle,
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        SecureStorageError error{G_IO_ERROR_TIMED_OUT,
                                 "The secret service did not answer an earlier call within " +
                                     std::to_string(pending->limit.count()) + " ms and is not asked again",
                                 true};
        pending->answer(std::nullopt, std::move(error));
        return G_SOURCE_REMOVE;
      },
      new Pending{std::move(answer), limit}, [](gpointer data) { delete static_cast<Pending*>(data); });
  GMainContext* context = g_main_context_ref_thread_default();
  g_source_attach(idle, context);
  g_source_unref(idle);
  g_main_context_unref(context);
}

Call::Answer doneAnswer(SecureStorage::DoneCallback done) {
  return [done = std::move(done)](std::optional<std::string>, std::optional<SecureStorageError> error) {
    done(std::move(error));
  };
}

class LibsecretSecureStorage final : public SecureStorage {
 public:
  explicit LibsecretSecureStorage(std::chrono::milliseconds callLimit) : callLimit_(callLimit) {}

  void read(const std::string& key, ReadCallback done) override {
    if (*silent_) return answerSilent(std::move(done), callLimit_);
    auto* call = new Call(std::move(done), callLimit_, silent_);
    secret_password_lookup(schema(), call->cancellable(), &LibsecretSecureStorage::onLookup, call, "key", key.c_str(),
                           nullptr);
  }

  void write(const std::string& key, const std::string& value, DoneCallback done) override {
    if (*silent_) return answerSilent(doneAnswer(std::move(done)), callLimit_);
    auto* call = new Call(doneAnswer(std::move(done)), callLimit_, silent_);
    const std::string label = "Corvanta: " + key;
    secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), call->cancellable(),
                          &LibsecretSecureStorage::onStore, call, "key", key.c_str(), nullptr);
  }

  void canStore(std::function<void(bool)> done) override {
    // A store that did not answer in time is left for the next write to find out at once.
    auto answer = [done = std::move(done)](std::optional<std::string> found, std::optional<SecureStorageError> error) {
      done(error.has_value() || found.has_value());
    };
    if (*silent_) return answerSilent(std::move(answer), callLimit_);
    auto* call = new Call(std::move(answer), callLimit_, silent_);
    secret_service_get(SECRET_SERVICE_NONE, call->cancellable(), &LibsecretSecureStorage::onService, call);
  }

  void remove(const std::string& key, DoneCallback done) override {
    if (*silent_) return answerSilent(doneAnswer(std::move(done)), callLimit_);
    auto* call = new Call(doneAnswer(std::move(done)), callLimit_, silent_);
    secret_password_clear(schema(), call->cancellable(), &LibsecretSecureStorage::onClear, call, "key", key.c_str(),
                          nullptr);
  }

 private:
  static void onLookup(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    GError* error = nullptr;
    gchar* value = secret_password_lookup_finish(result, &error);
    if (error) {
      call->finish(std::nullopt, errorFrom(error));
      return;
    }
    std::optional<std::string> text;
    if (value) {
      text = value;
      secret_password_free(value);  // wipes the secret's memory
    }
    call->finish(std::move(text), std::nullopt);
  }

  static void onStore(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    GError* error = nullptr;
    secret_password_store_finish(result, &error);
    call->finish(std::nullopt, error ? std::optional(errorFrom(error)) : std::nullopt);
  }

  static void onService(GObject*, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<Call*>(data);
    GError* error = nullptr;
    SecretService* service = secret_service_get_finish(result, &error);
    if (!service) {
      std::unique_ptr<Call> done(call);
      done->finish(std::nullopt, error ? errorFrom(error) : SecureStorageError{0, "no secret service", false});
      return;
    }
    call->keepBus(g_dbus_proxy_get_connection(G_DBUS_PROXY(service)));
    // The collection that a write to SECRET_COLLECTION_DEFAULT goes to; none when the alias is unset.
    secret_collection_for_alias(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, call->cancellable(),
                                &LibsecretSecureStorage::onDefaultCollection, call);
    g_object_unref(service);
  }

  static void onDefaultCollection(GObject*, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<Call*>(data);
    GError* error = nullptr;
    SecretCollection* collection = secret_collection_for_alias_finish(result, &error);
    if (error || collection) {
      std::unique_ptr<Call> done(call);
      if (error) return done->finish(std::nullopt, errorFrom(error));
      g_object_unref(collection);
      return done->finish(std::string("default"), std::nullopt);
    }
    // No default keyring: a write asks the user to make one, where the desktop can show that
    // prompt. The prompter is there, or the bus starts it.
    askForPrompter(call->bus(), "ListNames", call);
  }

  // Looks for the prompter among the bus's names (`method`: "ListNames", then
  // "ListActivatableNames"); answers the call.
  static void askForPrompter(GDBusConnection* bus, const char* method, Call* call) {
    const bool activatable = std::string(method) == "ListActivatableNames";
    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
                           nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, call->cancellable(),
                           activatable ? &LibsecretSecureStorage::onNames<true> : &LibsecretSecureStorage::onNames<false>,
                           call);
  }

  template <bool kActivatable>
  static void onNames(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<Call*>(data);
    auto* bus = G_DBUS_CONNECTION(source);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(bus, result, &error);
    bool found = false;
    if (reply) {
      GVariantIter* names = nullptr;
      g_variant_get(reply, "(as)", &names);
      const gchar* name = nullptr;
      while (!found && g_variant_iter_next(names, "&s", &name)) found = std::string(name) == kSystemPrompter;
      g_variant_iter_free(names);
      g_variant_unref(reply);
    }
    if (error) g_error_free(error);
    if (!found && !kActivatable && !g_cancellable_is_cancelled(call->cancellable()))
      return askForPrompter(bus, "ListActivatableNames", call);
    std::unique_ptr<Call> done(call);
    done->finish(found ? std::optional<std::string>("a prompt makes one") : std::nullopt, std::nullopt);
  }

  static void onClear(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    GError* error = nullptr;
    // False without an error only means there was nothing to delete.
    secret_password_clear_finish(result, &error);
    call->finish(std::nullopt, error ? std::optional(errorFrom(error)) : std::nullopt);
  }

  std::chrono::milliseconds callLimit_;
  // Whether a call ran out its limit; shared with the calls, which may outlive the store.
  std::shared_ptr<bool> silent_ = std::make_shared<bool>(false);
};

}  // namespace

std::shared_ptr<SecureStorage> makeLibsecretSecureStorage(std::chrono::milliseconds callLimit) {
  return std::make_shared<LibsecretSecureStorage>(callLimit);
}

void openSecretServiceEarly() {
  // libsecret keeps the service it opens for the process; later calls use it with its session.
  secret_service_get(
      SECRET_SERVICE_OPEN_SESSION, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        if (SecretService* service = secret_service_get_finish(result, &error)) g_object_unref(service);
        if (error) g_error_free(error);
      },
      nullptr);
}

void registerSecureStoragePlugin(engine::PluginRegistry& registry) {
  registry.registerPlugin(kSecureStoragePluginName, makeLibsecretSecureStorage());
}

}  // namespace corvanta::plugins
