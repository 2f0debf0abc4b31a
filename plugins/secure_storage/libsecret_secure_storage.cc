#include <libsecret/secret.h>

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
  g_error_free(error);
  return e;
}

template <typename Callback>
struct Pending {
  Callback done;
};

class LibsecretSecureStorage final : public SecureStorage {
 public:
  void read(const std::string& key, ReadCallback done) override {
    auto* pending = new Pending<ReadCallback>{std::move(done)};
    secret_password_lookup(schema(), nullptr, &LibsecretSecureStorage::onLookup, pending, "key", key.c_str(), nullptr);
  }

  void write(const std::string& key, const std::string& value, DoneCallback done) override {
    auto* pending = new Pending<DoneCallback>{std::move(done)};
    const std::string label = "Corvanta: " + key;
    secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
                          &LibsecretSecureStorage::onStore, pending, "key", key.c_str(), nullptr);
  }

  void remove(const std::string& key, DoneCallback done) override {
    auto* pending = new Pending<DoneCallback>{std::move(done)};
    secret_password_clear(schema(), nullptr, &LibsecretSecureStorage::onClear, pending, "key", key.c_str(), nullptr);
  }

 private:
  static void onLookup(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending<ReadCallback>> pending(static_cast<Pending<ReadCallback>*>(data));
    GError* error = nullptr;
    gchar* value = secret_password_lookup_finish(result, &error);
    if (error) {
      pending->done(std::nullopt, errorFrom(error));
      return;
    }
    std::optional<std::string> text;
    if (value) {
      text = value;
      secret_password_free(value);  // wipes the secret's memory
    }
    pending->done(std::move(text), std::nullopt);
  }

  static void onStore(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending<DoneCallback>> pending(static_cast<Pending<DoneCallback>*>(data));
    GError* error = nullptr;
    secret_password_store_finish(result, &error);
    pending->done(error ? std::optional(errorFrom(error)) : std::nullopt);
  }

  static void onClear(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending<DoneCallback>> pending(static_cast<Pending<DoneCallback>*>(data));
    GError* error = nullptr;
    // False without an error only means there was nothing to delete.
    secret_password_clear_finish(result, &error);
    pending->done(error ? std::optional(errorFrom(error)) : std::nullopt);
  }
};

}  // namespace

std::shared_ptr<SecureStorage> makeLibsecretSecureStorage() { return std::make_shared<LibsecretSecureStorage>(); }

void registerSecureStoragePlugin(engine::PluginRegistry& registry) {
  registry.registerPlugin(kSecureStoragePluginName, makeLibsecretSecureStorage());
}

}  // namespace corvanta::plugins
