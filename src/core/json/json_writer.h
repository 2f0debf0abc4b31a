#pragma once

// Writing JSON. Records write their fields once, through `JsonWriter`, and get two outputs:
// - JsonTextWriter: compact text, byte for byte what nlohmann-json's dump() gives for the same
//   document, but streamed without building a tree (the fast path for large lists).
// - JsonTreeWriter: an nlohmann::ordered_json value (key order kept), for callers that compose
//   documents or add keys of their own.
//
//   w.beginObject();
//   w.key("id"); w.string(id);
//   w.field("size_bytes", sizeBytes);      // std::optional<...>: absent is written as null
//   w.endObject();
//
// Texts that are not valid UTF-8 are written with U+FFFD in place of each bad sequence.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace corvanta::json {

class JsonWriter {
 public:
  virtual ~JsonWriter() = default;

  virtual void beginObject() = 0;
  virtual void endObject() = 0;
  virtual void beginArray() = 0;
  virtual void endArray() = 0;
  virtual void key(std::string_view name) = 0;
  virtual void null() = 0;
  virtual void boolean(bool value) = 0;
  virtual void integer(std::int64_t value) = 0;
  virtual void number(double value) = 0;
  virtual void string(std::string_view value) = 0;

  // key + value; absent optionals are written as null.
  void field(std::string_view name, std::string_view value) { key(name), string(value); }
  void field(std::string_view name, const std::string& value) { key(name), string(value); }
  void field(std::string_view name, const char* value) { key(name), string(value); }
  void field(std::string_view name, bool value) { key(name), boolean(value); }
  void field(std::string_view name, std::int64_t value) { key(name), integer(value); }
  void field(std::string_view name, int value) { key(name), integer(value); }
  void field(std::string_view name, const std::optional<std::string>& value);
  void field(std::string_view name, const std::optional<std::int64_t>& value);
  void field(std::string_view name, const std::optional<bool>& value);
  void field(std::string_view name, const std::vector<std::string>& values);
  void field(std::string_view name, const std::vector<std::int64_t>& values);
  void nullField(std::string_view name) { key(name), null(); }
};

class JsonTextWriter final : public JsonWriter {
 public:
  JsonTextWriter();
  // Appends to `out`.
  explicit JsonTextWriter(std::string& out);

  void beginObject() override;
  void endObject() override;
  void beginArray() override;
  void endArray() override;
  void key(std::string_view name) override;
  void null() override;
  void boolean(bool value) override;
  void integer(std::int64_t value) override;
  void number(double value) override;
  void string(std::string_view value) override;

  const std::string& text() const { return *out_; }
  std::string take() { return std::move(*out_); }

 private:
  void separate();

  std::string own_;
  std::string* out_;
  // One entry per open container: whether it holds an element yet.
  std::vector<bool> hasElement_;
  bool afterKey_ = false;
};

class JsonTreeWriter final : public JsonWriter {
 public:
  JsonTreeWriter();
  ~JsonTreeWriter() override;

  void beginObject() override;
  void endObject() override;
  void beginArray() override;
  void endArray() override;
  void key(std::string_view name) override;
  void null() override;
  void boolean(bool value) override;
  void integer(std::int64_t value) override;
  void number(double value) override;
  void string(std::string_view value) override;

  // The value written so far (the complete document once every container is closed).
  nlohmann::ordered_json take();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Appends `text` as a JSON string literal (quotes included), escaped as nlohmann-json escapes it.
void appendJsonString(std::string& out, std::string_view text);
// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view text);

}  // namespace corvanta::json
