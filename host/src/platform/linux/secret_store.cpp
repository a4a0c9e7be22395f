/*
 * Keeps one session token in the desktop's Secret Service through libsecret's synchronous password
 * calls. A static schema with two string attributes is built once. get, set and clear all address
 * the same item by the same two fixed attribute values. Each call wraps the GError in GErrorPtr
 * and turns it into text through error_text, and get reports a missing item as neither token nor
 * error.
 */
#include "platform/linux/secret_store.hpp"

#include <libsecret/secret.h>

#include "app/app_info.hpp"
#include "platform/linux/gobject_ptr.hpp"

namespace velmora::host::platform::linux_gtk {

namespace {

const SecretSchema* schema() {
  // The null-named entry ends the attribute list, and the remaining fields are left zero.
  static const SecretSchema kSchema = {"com.velmora.app",
                                       SECRET_SCHEMA_NONE,
                                       {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return &kSchema;
}

constexpr const char* kService = "com.velmora.app";
constexpr const char* kAccount = "session";

std::string error_text(const GErrorPtr& error) {
  // Falls back to a fixed message when the error has no text.
  return error && error->message ? error->message : "the credential store failed";
}

}  // namespace

SecretStore::Read LibsecretStore::get() {
  GError* raw = nullptr;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &raw, "service", kService,
                                              "account", kAccount, nullptr);
  GErrorPtr error(raw);
  Read read;
  // An error wins even if a secret came back; no secret and no error leaves both fields unset,
  // meaning nothing is stored.
  if (error) {
    read.error = error_text(error);
  } else if (secret != nullptr) {
    read.token = std::string(secret);
  }
  secret_password_free(secret);  // wipes the copy before freeing it
  return read;
}

std::optional<std::string> LibsecretStore::set(const std::string& token) {
  GError* raw = nullptr;
  // Storing with matching attributes in the default collection updates the earlier item rather
  // than adding another.
  secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Velmora session", token.c_str(),
                             nullptr, &raw, "service", kService, "account", kAccount, nullptr);
  GErrorPtr error(raw);
  if (error) return error_text(error);
  return std::nullopt;
}

std::optional<std::string> LibsecretStore::clear() {
  GError* raw = nullptr;
  // FALSE without an error only means nothing was stored, which counts as cleared.
  secret_password_clear_sync(schema(), nullptr, &raw, "service", kService, "account", kAccount,
                             nullptr);
  GErrorPtr error(raw);
  if (error) return error_text(error);
  return std::nullopt;
}

}  // namespace velmora::host::platform::linux_gtk
